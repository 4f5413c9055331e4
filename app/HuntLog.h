#pragma once
// What a bot saw of the creatures it hunted: whether each died and where, what came to lie by
// the body just after (its meat, its loot), and whether the body has since gone from this client.
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/net/NetTypes.h"

namespace gh {

class Runtime;

class HuntLog {
public:
    // Pickups within this of where a creature died count as left by it ...
    static constexpr float kLeftReach = 3;
    // ... when this client shows them there within this long of the death.
    static constexpr double kLeftSeconds = 5;

    // The hunt of script line `line` has ended, with the creature `id` (0: none was found) dead
    // at `position` or not.
    void Ended(Runtime& runtime, int line, const std::string& species, NetworkId id, bool dead,
               const Vec3& position, double seconds);
    // Each frame: the pickups by a fresh body, and the bodies gone.
    void Watch(Runtime& runtime);
    nlohmann::json Report() const;

private:
    struct Hunt {
        int line = 0;
        std::string species;
        NetworkId id = 0;
        bool dead = false;
        Vec3 position{0, 0, 0};
        double seconds = 0;
        double diedAt = 0;
        std::set<NetworkId> leftIds;
        std::vector<std::string> left;
        bool removed = false;
    };
    void LookAround(Runtime& runtime, Hunt& h);
    std::vector<Hunt> hunts_;
};

}  // namespace gh
