// Arrows on the server and a client: the first hit zone met, the shooter's own body passed
// through, the pickup left in the ground, and arrows that fall out of the world.
#include <gtest/gtest.h>

#include "combat/EffectLifetime.h"
#include "combat/NetworkArrow.h"
#include "combat/NetworkItem.h"
#include "platform/net/TransformSync.h"
#include "tests/combat/ProjectileFixture.h"

namespace gh::test {
namespace {

class NetworkArrowTest : public ProjectileFixture {
protected:
    NetworkArrow* Shoot(const Vec3& from, const Vec3& direction, ILivingEntity* shooter) {
        RuntimeScope scope(game.server());
        return NetworkArrow::Shoot(nullptr, from, math::FacingRotation(direction), shooter);
    }
    bool FlightEnds(int maxFrames = 120) {
        return game.StepUntil([this] { return Count<NetworkArrow>(game.server()) == 0; }, maxFrames);
    }
};

TEST_F(NetworkArrowTest, WoundsOnlyTheFirstZoneItMeetsAndPaysTheShooter) {
    const Vec3 at = Sky();
    Dummy* target = SpawnDummy(at);
    Hover(Sky({12, 0, 0}));
    NetworkPlayer* shooter = game.OnServer(0);
    const int score = shooter->score.get();
    Shoot(at + Vec3(0, 0, -4), {0, 0, 1}, shooter);
    game.Step(3);
    EXPECT_EQ(Count<NetworkArrow>(game.client(0)), 1u);  // the client shows the flight
    ASSERT_TRUE(FlightEnds());
    EXPECT_EQ(target->hits, 1);
    EXPECT_EQ(target->health, 60);  // the front zone, twice the arrow's 20
    EXPECT_EQ(target->lastAttacker, shooter);
    EXPECT_EQ(shooter->score.get(), score + 7);
    game.Step(3);
    EXPECT_EQ(Count<NetworkArrow>(game.client(0)), 0u);
    EXPECT_EQ(Count<EffectLifetime>(game.client(0)), 1u);  // blood where it wounded
    game.StepSeconds(2.2f);
    EXPECT_EQ(Count<EffectLifetime>(game.client(0)), 0u);
}

TEST_F(NetworkArrowTest, PassesThroughItsShootersOwnZones) {
    const Vec3 at = Sky();
    Dummy* target = SpawnDummy(at);
    // The arrow leaves from inside the shooter's front zone, its back zone ahead of it.
    Dummy* shooter = SpawnDummy(at + Vec3(0, 0, -3));
    Shoot(at + Vec3(0, 0, -3.4f), {0, 0, 1}, shooter);
    ASSERT_TRUE(FlightEnds());
    EXPECT_EQ(shooter->hits, 0);
    EXPECT_EQ(target->hits, 1);
    EXPECT_EQ(target->lastAttacker, shooter);
}

TEST_F(NetworkArrowTest, StrikingTheGroundLeavesAnImpactArrowWhereItStuck) {
    for (Runtime* rt : {&game.server(), &game.client(0)})
        rt->templates().Register("Items/Arrow", [](SceneObject& o) {
            o.AddComponent<NetObject>();
            o.AddComponent<TransformSync>();
        });
    Vec3 ground = Sky(Vec3(0, -40, 0));
    NetworkArrow* arrow = Shoot(ground + Vec3(0, 3, 0), {0, -1, 0.3f}, nullptr);
    ObjectHandle flying = &arrow->object();
    Vec3 last = ground;
    for (int i = 0; i < 120 && flying; ++i) {
        last = flying->transform().position();
        game.Step(1);
    }
    ASSERT_FALSE(flying);
    RuntimeScope scope(game.server());
    SceneObject* stuck = game.server().scene().Find(NetworkItem::kImpactArrowName);
    ASSERT_TRUE(stuck);
    EXPECT_LT(glm::distance(stuck->transform().position(), last), 0.5f);  // at most one frame's flight
    EXPECT_LT(stuck->transform().position().y, ground.y + 1.5f);
    game.Step(3);
    EXPECT_EQ(Count<NetworkArrow>(game.client(0)), 0u);
    EXPECT_EQ(Count<TransformSync>(game.client(0)), Count<TransformSync>(game.server()));
}

TEST_F(NetworkArrowTest, AnArrowFallenOutOfTheWorldIsRemovedOnItsNextCheck) {
    Shoot(Vec3(0, -1200, 0), {0, 0, 1}, nullptr);
    game.StepSeconds(4.5f);
    EXPECT_EQ(Count<NetworkArrow>(game.server()), 1u);
    game.StepSeconds(1);
    EXPECT_EQ(Count<NetworkArrow>(game.server()), 0u);
    EXPECT_EQ(Count<NetworkArrow>(game.client(0)), 0u);
}

}  // namespace
}  // namespace gh::test
