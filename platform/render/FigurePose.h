#pragma once
// Where a look's boxes stand this frame: the walk swing from the animator's "Speed", an arm swung
// forward on an attack, a flinch and a red flash on a hit, falling over on death and lying
// until the return to life, and a swimmer laid forward paddling. Only arithmetic, so it is
// tested without a window.
#include <vector>

#include "platform/engine/Math.h"
#include "platform/render/LookBook.h"

namespace gh {

// What the animator said, as seconds since each event (below 0: not now).
struct Motion {
    double time = 0;  // seconds, for the walk's rhythm
    float speed = 0;
    float sinceAttack = -1;
    float sinceHit = -1;
    float sinceDeath = -1;  // while dead
    bool swimming = false;
};

struct PosedBox {
    glm::mat4 model{1};  // a unit cube centred on the origin to its place in the world
    Vec3 colour{1, 1, 1};
};

class FigurePose {
public:
    static constexpr float kAttackSeconds = 0.35f;
    static constexpr float kHitSeconds = 0.3f;
    static constexpr float kFallSeconds = 0.6f;

    // `root` is the object's place and turn; `body` the colour of "body" parts.
    static std::vector<PosedBox> Pose(const Look& look, const glm::mat4& root, const Vec3& body,
                                      const Motion& motion);
    // Where the holding part's far end lies (the hand), for the hand item; the root without one.
    static glm::mat4 Hand(const Look& look, const glm::mat4& root, const Motion& motion);

private:
    static glm::mat4 Body(const glm::mat4& root, const Look& look, const Motion& motion);
    static glm::mat4 Joint(const glm::mat4& body, const BoxPart& part, const Motion& motion);
};

}  // namespace gh
