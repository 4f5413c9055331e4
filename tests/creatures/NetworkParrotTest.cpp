// The parrot from its content template: its flight around the spawn point and its speeds, in a
// server with one client.
#include <gtest/gtest.h>

#include "creatures/NetworkParrot.h"
#include "platform/engine/Animator.h"
#include "tests/creatures/CreatureSpawn.h"

namespace gh::test {
namespace {

class NetworkParrotTest : public CreatureTest {
protected:
    NetworkParrot* parrot = nullptr;
    void SetUp() override {
        CreatureTest::SetUp();
        parrot = SpawnReady<NetworkParrot>("Parrot");
    }
    Vec3 Flat(const Vec3& v) { return Vec3(v.x, 0, v.z); }
};

TEST_F(NetworkParrotTest, ItTakesOffAndCirclesItsSpawnPointHighAboveTheGround) {
    ASSERT_TRUE(game.StepUntil([&] { return parrot->mobState == MobState::Flying; }, 2 * 60));
    game.StepSeconds(60);
    EXPECT_EQ(parrot->mobState, MobState::Flying);
    EXPECT_FLOAT_EQ(parrot->thisAnimator->GetFloat("Speed"), 1);
    // Around the circle over land and sea, well above whichever is below.
    for (int sample = 0; sample < 6; ++sample) {
        SCOPED_TRACE(sample);
        game.StepSeconds(10);
        RuntimeScope scope(game.server());
        Vec3 p = parrot->transform().position();
        float below = parrot->env->GetTerrainHeight(parrot->env->ToVoxel(p), true);
        EXPECT_GT(p.y, below + parrot->maxAltitude / 2);
        float out = glm::length(Flat(p - parrot->initialPosition));
        EXPECT_GT(out, parrot->flyRadius / 2);
        EXPECT_LT(out, parrot->flyRadius * 1.5f);
    }
}

TEST_F(NetworkParrotTest, HurtItFliesStraightOnAtItsHorizontalOrItsClimbingSpeed) {
    ASSERT_TRUE(game.StepUntil([&] { return parrot->mobState == MobState::Flying; }, 2 * 60));
    game.StepSeconds(1.05f);  // the one-second rule lets the hit change its state
    {
        RuntimeScope scope(game.server());
        parrot->ReceiveDamage(1, Player());
    }
    ASSERT_EQ(parrot->mobState, MobState::EngagingPlayerMelee);
    for (Vec3 heading : {math::Up, math::Right, Vec3(0, 0, -1)}) {
        SCOPED_TRACE(heading.x + 2 * heading.y + 4 * heading.z);
        float speed = heading.y != 0 ? parrot->ascendSpeed : parrot->flySpeed;
        parrot->flyDirection = heading;
        parrot->transform().SetRotation(math::FacingRotation(heading));
        Vec3 start = parrot->transform().position();
        game.StepSeconds(1);
        EXPECT_EQ(parrot->flyDirection, heading);  // its tick no longer steers it
        Vec3 moved = parrot->transform().position() - start;
        EXPECT_NEAR(glm::length(moved), speed, speed * 0.01f);
        EXPECT_GT(glm::dot(glm::normalize(moved), heading), 0.9999f);
    }
}

}  // namespace
}  // namespace gh::test
