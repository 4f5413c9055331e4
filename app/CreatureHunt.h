#pragma once
// The judgement of one bot hunting a creature: the prey it keeps to (by id, so a nearer one does
// not draw it off), where the server has the prey by now, whether a blow along the view would
// land, where to aim, and where to stand: on its heels, or round to another side of a prey
// standing where no blow reaches it; and, near one that no blow reaches from anywhere it gets
// to (up on a ledge), leaving it for another.
#include <set>

#include "platform/engine/Math.h"
#include "platform/net/NetTypes.h"

namespace gh {

class NetworkMob;

class CreatureHunt {
public:
    // What the hunter does this frame.
    struct Move {
        bool walk = false;
        Vec3 walkTo{0, 0, 0};
        bool flanking = false;  // walking round to another side of the prey
        bool sprint = false;
        Vec3 aimAt{0, 0, 0};
        bool strike = false;
    };
    // Where the hunter is and what its hand reaches: the server casts a blow from half a unit
    // ahead of the eye, `reach` long.
    struct Hunter {
        Vec3 feet{0, 0, 0};
        Vec3 eye{0, 0, 0};
        Vec3 forward{0, 0, 1};
        float reach = 0;
    };

    NetworkId preyId() const { return preyId_; }
    // A new hunt: no prey yet, none left.
    void Begin(double now);
    // Keeps to this prey from now on (null: none yet).
    void Follow(const NetworkMob* prey, double now);
    // Whether the hunter has left this one for being out of its reach.
    bool LeftAlone(NetworkId id) const { return leftAlone_.count(id) > 0; }
    Move Step(NetworkMob& prey, const Hunter& hunter, double now);

    // Just under the top of a creature's highest hit zone: a melee blow stops at the first grass or
    // flower it meets, and from above the creature stands clear of the plants around it.
    static Vec3 TopOf(NetworkMob& creature);
    // Whether a blow from `eye` along `direction` meets the prey's copy before anything else.
    static bool BlowLands(NetworkMob& prey, const Vec3& eye, const Vec3& direction, float reach);

private:
    // A point of one of the prey's hit zones that a blow from `eye` reaches before any voxel, the
    // head first; or its top when none is.
    static Vec3 Aim(NetworkMob& prey, const Vec3& eye, float reach);

    NetworkId preyId_ = 0;
    Vec3 seen_{0, 0, 0}, velocity_{0, 0, 0};
    double seenAt_ = -1;
    double lastLanding_ = 0;  // when a blow last would have landed, or the hunter was on its way
    double flankUntil_ = 0;   // walking to another side of the prey until then
    Vec3 flankPoint_{0, 0, 0};
    float unreachable_ = 0;  // seconds near the standing prey without a blow that would land
    std::set<NetworkId> leftAlone_;
};

}  // namespace gh
