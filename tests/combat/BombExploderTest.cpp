// Bombs on the server and a client: the thrown bomb's fuse, the blast on touching a being
// (once only), area damage with and without a thrower, and the unarmed bomb that lies quiet.
#include <gtest/gtest.h>

#include "combat/BombExploder.h"
#include "combat/NetworkItem.h"
#include "combat/ProjectileTemplates.h"
#include "platform/engine/SphereCollider.h"
#include "platform/net/NetworkManager.h"
#include "tests/combat/ProjectileFixture.h"

namespace gh::test {
namespace {

class BombExploderTest : public ProjectileFixture {
protected:
    // A bomb made on the server the way a thrower makes it, spawned on all clients.
    BombExploder* Drop(const Vec3& at, bool armed, ILivingEntity* owner) {
        RuntimeScope scope(game.server());
        SceneObject* o = game.server().templates().Spawn(ProjectileTemplates::kBomb, at);
        BombExploder* bomb = o->GetComponent<BombExploder>();
        bomb->isArmed = armed;
        bomb->owner = owner;
        bomb->countdown = 4;
        NetworkManager::Instance()->Spawn(o);
        return bomb;
    }
    size_t Blasts(Runtime& rt) {
        RuntimeScope scope(rt);
        size_t n = 0;
        for (const VoxelEffect& e : GameCluster::Voxels(rt)->recentEffects())
            n += e.kind == VoxelEffect::Kind::Particles && e.style == VoxelEffect::Style::Explosion;
        return n;
    }
};

TEST_F(BombExploderTest, AThrownBombExplodesWhenItsFuseRunsOut) {
    const Vec3 hover = Sky();
    Hover(hover);
    {
        // Thrown back past the thrower: it brushes the thrower's own body on the way.
        RuntimeScope scope(game.client(0));
        game.Own(0)->CmdThrowBomb(hover + Vec3(0.3f, 1.2f, 0.4f), Vec3(-1, -0.3f, -0.5f),
                                  int32_t(ItemKind::Model), "Bomb");
    }
    BombExploder* bomb = nullptr;
    ASSERT_TRUE(
        game.StepUntil([&] { return (bomb = GameCluster::Find<BombExploder>(game.server())) != nullptr; }));
    const double thrown = game.server().clock().time();
    EXPECT_TRUE(bomb->isArmed);
    EXPECT_TRUE(bomb->owner == game.OnServer(0));
    EXPECT_FLOAT_EQ(bomb->countdown, 4);  // the item's explosion delay
    EXPECT_TRUE(bomb->sparks->activeFlag());
    ObjectHandle kept = &bomb->object();
    ASSERT_TRUE(game.StepUntil([&] { return bomb->hasExploded; }, 400));
    EXPECT_NEAR(game.server().clock().time() - thrown, 4, 0.05);
    game.Step(3);
    EXPECT_EQ(Blasts(game.client(0)), 1u);
    EXPECT_FALSE(bomb->model->activeFlag());
    game.StepSeconds(0.9f);
    EXPECT_TRUE(kept);
    game.StepSeconds(0.2f);
    EXPECT_FALSE(kept);
    EXPECT_EQ(GameCluster::Find<BombExploder>(game.client(0)), nullptr);
}

TEST_F(BombExploderTest, TouchingABeingExplodesAtOnceAndOnlyOnce) {
    struct Case {
        const char* name;
        bool armed;
        bool thrower;
    };
    for (const Case& c : {Case{"thrown", true, true}, Case{"lying, bumped", false, false}}) {
        SCOPED_TRACE(c.name);
        const Vec3 at = Sky();
        Dummy* target = SpawnDummy(at);
        Hover(Sky({30, 0, 0}));  // beyond the blast
        NetworkPlayer* thrower = game.OnServer(0);
        const int score = thrower->score.get();
        const size_t blasts = Blasts(game.client(0));
        BombExploder* bomb = Drop(at + Vec3(0, 1.2f, -0.4f), c.armed, c.thrower ? thrower : nullptr);
        ASSERT_TRUE(game.StepUntil([&] { return bomb->hasExploded; }, 60));  // long before the fuse
        EXPECT_EQ(target->hits, 1);
        EXPECT_GT(target->health, 0);
        EXPECT_LT(target->health, 100 - 70);  // close to the centre: most of the 100
        EXPECT_EQ(target->lastAttacker, c.thrower ? thrower : nullptr);
        EXPECT_EQ(thrower->score.get(), score + (c.thrower ? 7 : 0));
        EXPECT_FLOAT_EQ(PlayerCluster::Health(thrower)->_can, 100);
        game.StepSeconds(0.8f);  // past the moment a pickup becomes collectable
        EXPECT_FALSE(bomb->object().GetComponent<NetworkItem>()->itemPickerTriggerCollider->isLive());
        game.StepSeconds(3.7f);  // past the fuse: nothing more
        EXPECT_EQ(target->hits, 1);
        EXPECT_EQ(Blasts(game.client(0)), blasts + 1);
        RuntimeScope scope(game.server());
        game.server().scene().Destroy(&target->object());
    }
}

TEST_F(BombExploderTest, ABombDroppedOnAPlayerExplodesAtOnce) {
    const Vec3 hover = Sky();
    Hover(hover);
    BombExploder* bomb = Drop(hover + Vec3(0, 2.6f, 0), false, nullptr);
    ASSERT_TRUE(game.StepUntil([&] { return bomb->hasExploded; }, 60));
    EXPECT_LT(PlayerCluster::Health(game.OnServer(0))->_can, 100);
}

TEST_F(BombExploderTest, AnUnarmedBombShowsNoSparksAndLiesQuietOnTheGround) {
    BombExploder* bomb = Drop(Sky({0, -38, 0}), false, nullptr);
    game.StepSeconds(8);
    EXPECT_FALSE(bomb->sparks->activeFlag());
    EXPECT_FALSE(bomb->hasExploded);
    EXPECT_EQ(Blasts(game.client(0)), 0u);
}

}  // namespace
}  // namespace gh::test
