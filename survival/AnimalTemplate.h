#pragma once
// Builds the object of a local animal or roaming character from its settings: the capsule it
// moves, its animator, voice, probe origin and, for roaming characters, the name label; and
// registers every template of the content, with the blood effect of a hit.
#include <memory>
#include <vector>

namespace gh {

class AnimalContent;
class Runtime;
class SceneObject;
struct AnimalSettings;
struct Template;

class AnimalTemplate {
public:
    static void Build(SceneObject& o, const AnimalSettings& settings, const AnimalContent& content);
    // Registers the content's templates; returns them in content order.
    static std::vector<const Template*> RegisterAll(Runtime& runtime,
                                                    const std::shared_ptr<AnimalContent>& content);
};

}  // namespace gh
