#pragma once
// Builds a creature object from its settings: the species' component with those settings, its
// model with the animator the species drive, replication of position, orientation and animator,
// an audio source for its sounds, and its hit zones.
#include <string>

namespace gh {

class SceneObject;
struct CreatureSettings;

class CreatureTemplate {
public:
    // Whether a template can be built for the species' class name.
    static bool KnowsSpecies(const std::string& species);
    static void Build(SceneObject& o, const CreatureSettings& settings);
};

}  // namespace gh
