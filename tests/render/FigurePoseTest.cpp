// Posing a look from what its animator says: walking swings the limbs in turn with the speed,
// an attack swings the striking arm (and the hand item with it) forward, a hit flashes red, a
// death lays the figure down, a swimmer lies forward.
#include "platform/render/FigurePose.h"

#include <gtest/gtest.h>

namespace gh {
namespace {

Vec3 Centre(const PosedBox& b) {
    return Vec3(b.model[3]);
}

class FigurePoseTest : public ::testing::Test {
protected:
    void SetUp() override {
        BoxPart body;
        body.size = Vec3(0.5f, 0.7f, 0.3f);
        body.joint = Vec3(0, 1.15f, 0);
        body.bodyColour = true;
        BoxPart leg;
        leg.size = Vec3(0.2f, 0.8f, 0.2f);
        leg.at = Vec3(0, -0.4f, 0);
        leg.joint = Vec3(-0.13f, 0.8f, 0);
        leg.walk = 1;
        leg.colour = Vec3(0.2f, 0.2f, 0.3f);
        BoxPart other = leg;
        other.joint.x = 0.13f;
        other.walk = -1;
        BoxPart arm;
        arm.size = Vec3(0.15f, 0.7f, 0.15f);
        arm.at = Vec3(0, -0.32f, 0);
        arm.joint = Vec3(0.33f, 1.45f, 0);
        arm.strikes = arm.holds = true;
        figure.parts = {body, leg, other, arm};
    }
    std::vector<PosedBox> Pose(const Motion& m) const {
        return FigurePose::Pose(figure, glm::mat4(1), Vec3(0, 0, 1), m);
    }
    Look figure;
};

TEST_F(FigurePoseTest, LimbsSwingInTurnAndWiderWithSpeed) {
    Motion still;
    still.time = 0.3;
    EXPECT_FLOAT_EQ(Centre(Pose(still)[1]).z, 0) << "standing still, the legs hang";
    Motion walk = still;
    walk.speed = 0.5f;
    Motion run = still;
    run.speed = 1;
    const float walkStep = Centre(Pose(walk)[1]).z;
    EXPECT_NE(walkStep, 0);
    EXPECT_LT(walkStep * Centre(Pose(walk)[2]).z, 0) << "one leg forward, the other back";
    // Over a stride the running legs reach farther than the walking ones.
    float walkReach = 0, runReach = 0;
    for (double t = 0; t < 2; t += 0.01) {
        walk.time = run.time = t;
        walkReach = std::max(walkReach, std::abs(Centre(Pose(walk)[1]).z));
        runReach = std::max(runReach, std::abs(Centre(Pose(run)[1]).z));
    }
    EXPECT_GT(runReach, walkReach * 1.5f);
    EXPECT_NEAR(Centre(Pose(run)[1]).y, 0.4f, 0.2f) << "a leg swings about its hip";
}

TEST_F(FigurePoseTest, AnAttackSwingsTheHandForwardAndBack) {
    Motion rest;
    Motion mid;
    mid.sinceAttack = FigurePose::kAttackSeconds / 2;
    Motion after;
    after.sinceAttack = FigurePose::kAttackSeconds + 0.1f;
    const Vec3 handAtRest(FigurePose::Hand(figure, glm::mat4(1), rest)[3]);
    const Vec3 handMid(FigurePose::Hand(figure, glm::mat4(1), mid)[3]);
    EXPECT_NEAR(handAtRest.y, 1.45f - 0.64f, 1e-4f) << "the hand at the arm's far end";
    EXPECT_GT(handMid.z, handAtRest.z + 0.4f) << "the arm is forward mid-swing";
    EXPECT_GT(handMid.y, handAtRest.y);
    EXPECT_NEAR(Vec3(FigurePose::Hand(figure, glm::mat4(1), after)[3]).z, handAtRest.z, 1e-4f);
    // A body with nothing to strike with lunges instead.
    Look crab;
    crab.parts = {figure.parts[0]};
    Motion lunge = mid;
    EXPECT_GT(Centre(FigurePose::Pose(crab, glm::mat4(1), Vec3(1), lunge)[0]).z, 0.2f);
}

TEST_F(FigurePoseTest, AHitFlashesRedAndADeathLaysTheFigureDown) {
    Motion hit;
    hit.sinceHit = 0;
    EXPECT_GT(Pose(hit)[0].colour.x, 0.5f);
    hit.sinceHit = FigurePose::kHitSeconds;
    EXPECT_EQ(Pose(hit)[0].colour, Vec3(0, 0, 1)) << "the flash has passed";

    Motion dead;
    dead.sinceDeath = FigurePose::kFallSeconds * 3;
    dead.speed = 1;  // a dead figure does not walk
    dead.time = 0.4;
    for (const PosedBox& b : Pose(dead)) EXPECT_LT(Centre(b).y, 0.4f) << "lying, not 1.8 tall";
    Motion falling;
    falling.sinceDeath = FigurePose::kFallSeconds / 2;
    EXPECT_GT(Centre(Pose(falling)[0]).y, Centre(Pose(dead)[0]).y) << "it falls over, not at once";
}

TEST_F(FigurePoseTest, ASwimmerLiesForward) {
    Motion swim;
    swim.swimming = true;
    const std::vector<PosedBox> boxes = Pose(swim);
    EXPECT_GT(Centre(boxes[0]).z, Centre(boxes[1]).z + 0.5f) << "the body ahead of the legs";
}

}  // namespace
}  // namespace gh
