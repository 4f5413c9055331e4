#pragma once
// The server side of a player's shots and throws: an arrow from the bow, an armed bomb from the
// hand. Each claim is judged against what the server
// knows before anything is made: launched near the player, along a usable direction, at most kPerSecond a
// second, with an item the world knows (for arrows, with the bow the server saw taken in hand).
#include <string>

#include "platform/engine/Math.h"
#include "platform/engine/TokenBucket.h"

namespace gh {

class NetworkPlayer;

class PlayerProjectiles {
public:
    static constexpr int kPerSecond = 10;
    // How far from the server copy's middle a launch point may lie: the hand's reach and the
    // distance the server copy trails a moving owner by.
    static constexpr float kLaunchReach = 4;
    static constexpr float kThrowSpeed = 15;

    explicit PlayerProjectiles(NetworkPlayer& player) : player_(player) {}

    void SpawnArrow(const Vec3& pos, const Quat& rot, const std::string& itemName);
    void ThrowBomb(const Vec3& position, const Vec3& direction, int category, const std::string& objName);

private:
    // Takes a launch from the budget and checks its point; false (with the warning) when refused.
    bool Admit(const char* command, const Vec3& position);
    // One warning a second at most for this player; the client's own text is never repeated.
    void Refuse(const char* command, const std::string& why);

    NetworkPlayer& player_;
    TokenBucket launches_{kPerSecond, kPerSecond};
};

}  // namespace gh
