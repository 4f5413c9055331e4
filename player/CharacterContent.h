#pragma once
// The settings of each selectable character's player template as data: the numbers the
// template gives its NetworkPlayer and the hit zones with their damage multipliers. Read from
// "characters.json" in the content folder.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/Math.h"

namespace gh {

struct HitZoneSettings {
    enum class Shape { Sphere, Capsule };
    std::string name;
    Shape shape = Shape::Sphere;
    Vec3 center{0, 0, 0};
    float radius = 0.25f;
    float height = 1;  // capsule
    float damageMultiplier = 1;
};

struct CharacterSettings {
    int maxHealth = 100;
    int scoreByHit = 20;
    int scoreByKill = 1000;
    std::vector<HitZoneSettings> hitZones;
};

class CharacterContent {
public:
    static constexpr const char* kFileName = "characters.json";

    // Null with `error` naming the file and the entry when the file cannot be read.
    static std::shared_ptr<CharacterContent> Load(const std::string& folder, std::string& error);
    // The content folder's characters, read once per process; null (logged) when unreadable.
    static std::shared_ptr<CharacterContent> ForFolder(const std::string& folder);

    const std::vector<CharacterSettings>& characters() const { return characters_; }

    // One hit zone of a list "hitZones"; false with `why` when it is malformed. Creatures' files
    // describe their zones the same way.
    static bool ReadHitZone(const nlohmann::json& z, HitZoneSettings& zone, std::string& why);

private:
    std::vector<CharacterSettings> characters_;
};

}  // namespace gh
