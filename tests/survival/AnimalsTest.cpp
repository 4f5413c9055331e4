// Local animals: the manager keeps their number under its cap, drops them only on natural
// ground near the player, a tap within reach hurts one, a dead one lies still and goes, and a
// dedicated server spawns none.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "platform/engine/Animator.h"
#include "platform/engine/Camera.h"
#include "platform/engine/CharacterController.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/voxel/VoxelWorld.h"
#include "survival/AnimalContent.h"
#include "survival/HumanManager.h"
#include "survival/Terrestrial.h"
#include "tests/support/SourceContent.h"
#include "tests/support/TempDir.h"
#include "world/GameScene.h"
#include "world/WorldState.h"

namespace gh::test {
namespace {

constexpr float kFrame = 1.0f / 60;
constexpr float kGround = 150;  // a flat layer high above the island, so only it is hit
// The layer runs from -36 to 36 on both axes, 73 by 73 voxels. That is wider than the 30.5 allowed
// around the player at 0.5, so a spawn spot does not miss the layer.
constexpr int kLayerReach = 36;

// Runs the game scene without its menu. The helpers that need a RuntimeScope open one themselves,
// so a test opens its own only when it calls into components directly.
class Animals : public ::testing::Test {
protected:
    Runtime rt;
    VoxelWorld* world = nullptr;
    HumanManager* manager = nullptr;
    SceneObject* player = nullptr;

    void SetUp() override {
        RuntimeScope scope(rt);
        GameSceneOptions options;
        options.content = SourceContent();
        options.withMenu = false;
        options.initialAreaChunks = 1;
        GameScene::Build(rt, options);
        rt.Step(kFrame);
        world = VoxelWorld::instance();
        manager = rt.scene().FindComponent<HumanManager>(true);
        ASSERT_TRUE(world && manager);
        // A bare object stands in for the player: nothing but the tests moves it, so distances to
        // it stay exact.
        player = &rt.scene().CreateObject("Player");
        player->transform().SetPosition(Vec3(0.5f, kGround + 1, 0.5f));
        world->followedObject = player;
    }
    // Laying a second type over the same cells swaps the ground in the middle of a test. Objects
    // placed at kGround + 1 stand on top of the layer.
    void Lay(const char* typeName) {
        RuntimeScope scope(rt);
        const VoxelType* type = world->FindVoxelType(typeName);
        ASSERT_TRUE(type);
        for (int x = -kLayerReach; x <= kLayerReach; ++x)
            for (int z = -kLayerReach; z <= kLayerReach; ++z)
                world->PlaceVoxel(Vec3(x, kGround, z), type, 1, 0, Vec4(1), false, false);
    }
    std::vector<SceneObject*> Tagged() {
        RuntimeScope scope(rt);
        return rt.scene().FindAllByTag(HumanManager::kTag);
    }
    void Step(float seconds) {
        RuntimeScope scope(rt);
        rt.StepFor(seconds, kFrame);
    }
    // Spawns straight from the template, without waiting for the manager's timer. The reference is
    // valid only until the object is destroyed.
    Terrestrial& Deer(const Vec3& at) {
        RuntimeScope scope(rt);
        SceneObject* o = rt.templates().Spawn("Deer", at);
        return *o->GetComponent<Terrestrial>();
    }
    // The main camera `distance` in front of the animal's body, looking at it.
    void Aim(Terrestrial& animal, float distance) {
        RuntimeScope scope(rt);
        SceneObject* camera = rt.scene().FindByTag("MainCamera");
        CharacterController* body = animal.object().GetComponent<CharacterController>();
        Vec3 centre = animal.transform().position() + body->center.get();
        // The body's radius is added, so distance counts from its near surface and not from its
        // centre. With distance 3 the camera stands 3 plus the radius away.
        camera->transform().SetPosition(centre - Vec3(0, 0, distance + body->radius));
        camera->transform().SetRotation(math::FacingRotation(Vec3(0, 0, 1)));
    }
    void Tap() {
        RuntimeScope scope(rt);
        // The screen's centre lies along the camera's forward direction, so the tap goes where Aim
        // pointed it.
        manager->TapAt(manager->screenSize * 0.5f);
    }
};

TEST_F(Animals, NoSpawnStartsOnceTheCapIsReached) {
    Lay("VoxelGrasslandTop");
    struct Case {
        int alive, expected;
    };
    // The cap is 14: with 13 alive one more appears, and with 14 the attempt adds nothing.
    for (Case c : {Case{13, 14}, Case{14, 14}}) {
        for (SceneObject* o : Tagged()) rt.scene().Destroy(o);
        // These objects carry only the tag and no animal component, which shows that the cap
        // counts tags.
        for (int i = 0; i < c.alive; ++i) rt.scene().CreateObject("Stand-in").SetTag(HumanManager::kTag);
        // The timer runs out halfway through the next second, is set to 10 and loses the remaining
        // 0.5, which gives the 9.5 checked below.
        manager->_sure = 0.5f;
        Step(1);
        EXPECT_EQ(int(Tagged().size()), c.expected) << c.alive << " alive";
        EXPECT_NEAR(manager->_sure, 9.5f, 0.05f);  // the next attempt in 10 s either way
    }
}

TEST_F(Animals, OnlyNaturalGroundNearThePlayerIsSpawnedOn) {
    Lay("Stone");
    Step(5.1f);  // the first attempt comes 5 s after start
    EXPECT_TRUE(Tagged().empty());
    // The attempt at 5 s fails on stone and sets the timer to 2; the last 0.1 s of the step brings
    // it to about 1.9.
    EXPECT_NEAR(manager->_sure, 2 - 0.1f, 0.1f);  // retried in 2 s, not 10

    Lay("MountainTop");
    // The retry falls due within these two seconds and the next attempt is 10 s later, so exactly
    // one animal is expected.
    Step(2);
    std::vector<SceneObject*> spawned = Tagged();
    ASSERT_EQ(spawned.size(), 1u);
    Vec3 at = spawned[0]->transform().position();
    EXPECT_LE(std::abs(at.x - 0.5f), 30.5f);
    EXPECT_LE(std::abs(at.z - 0.5f), 30.5f);
    EXPECT_NEAR(at.y, kGround + 1, 0.1f);
    EXPECT_TRUE(spawned[0]->GetComponent<Animal>());
}

TEST_F(Animals, ATapHurtsOnlyWithinReach) {
    Lay("VoxelGrasslandTop");
    Terrestrial& far = Deer(Vec3(10.5f, kGround + 1, 10.5f));
    // No frame runs between spawning and tapping, so the animal cannot move and the distance
    // holds. 15.5 and 14.8 bracket the limit of reach.
    Aim(far, 15.5f);
    Tap();
    EXPECT_FLOAT_EQ(far._can, 10);
    Aim(far, 14.8f);
    Tap();
    EXPECT_FLOAT_EQ(far._can, 9);
}

TEST_F(Animals, TheTenthTapKillsAndTheBodyLiesStillThenGoes) {
    Lay("VoxelGrasslandTop");
    Terrestrial& deer = Deer(Vec3(5.5f, kGround + 1, 5.5f));
    // The handle turns false once the object is gone, so it can be tested at the end, when deer
    // may no longer be used.
    ObjectHandle body = &deer.object();
    Step(0.5f);  // settles on the ground, close enough to walk
    // Each tap takes 1 from a health of 10, so nine leave 1. The camera is aimed again every time
    // because a hit lifts the deer and it may walk between taps.
    for (int i = 0; i < 9; ++i) {
        Aim(deer, 3);
        Tap();
        Step(kFrame);
    }
    EXPECT_FLOAT_EQ(deer._can, 1);
    EXPECT_TRUE(deer.isAlive);
    Aim(deer, 3);
    Tap();
    EXPECT_FALSE(deer.isAlive);
    EXPECT_TRUE(deer.anim->GetBool("isDead"));
    Step(1);  // it may have died in the air after a hop: it comes down, and no further
    Vec3 where = deer.transform().position();
    EXPECT_NEAR(where.y, kGround + 1, 0.1f);
    Step(1);
    ASSERT_TRUE(body);
    EXPECT_LT(glm::length(deer.transform().position() - where), 1e-3f);
    // The steps since death add up to 1 + 1 + 1.1 = 3.1 s, just past the 3 s the body stays.
    Step(1.1f);  // 3 s after its death
    EXPECT_FALSE(body);
}

TEST_F(Animals, AHitLiftsAGroundedAnimalAndOnlyAHealthyOneJumps) {
    Lay("VoxelGrasslandTop");
    struct Case {
        float health, after;
        bool jumps;
    };
    // The two cases sit on either side of the limit: going from 3 to 2 gives no jump, going from 4
    // to 3 does.
    for (Case c : {Case{3, 2, false}, Case{4, 3, true}}) {
        Terrestrial& deer = Deer(Vec3(-8.5f, kGround + 1, 3.5f));
        Step(0.5f);
        ASSERT_TRUE(deer.object().GetComponent<CharacterController>()->onGround());
        deer._can = c.health;
        // Walking may already have set the flag, so it is cleared to leave only what the hit does.
        deer._isJump = false;
        float y = deer.transform().position().y;
        RuntimeScope scope(rt);
        // Called directly with no frame after it, so the lift of 0.3 is read before gravity can
        // act on it.
        deer.TakeDamage();
        EXPECT_FLOAT_EQ(deer._can, c.after);
        EXPECT_EQ(deer._isJump, c.jumps) << c.health;
        EXPECT_NEAR(deer.transform().position().y, y + 0.3f, 1e-4f);
        rt.scene().Destroy(&deer.object());
    }
}

TEST_F(Animals, AWalkerTurnsAFractionADegreeAFrameMoreOnDirtAndJumpsALedge) {
    struct Case {
        const char* ground;
        bool ledge;
        float turn;
        bool jumps;
    };
    // The expected turns are sums: 0.1 degrees a frame on plain ground, 45 more on dirt, and 10
    // more in front of a ledge, where the animal also jumps.
    for (Case c :
         {Case{"VoxelGrasslandTop", false, 0.1f, false}, Case{"VoxelForestDirt", false, 45.1f, false},
          Case{"VoxelGrasslandTop", true, 10.1f, true}}) {
        Lay(c.ground);
        // Puts the player back for each case, so the new deer starts 25 away and grazes while it
        // settles.
        player->transform().SetPosition(Vec3(0.5f, kGround + 1, 0.5f));
        Terrestrial& deer = Deer(Vec3(25.5f, kGround + 1, 0.5f));
        Step(0.5f);  // grazing out of the player's way: it settles without turning
        ASSERT_TRUE(deer.object().GetComponent<CharacterController>()->onGround()) << c.ground;
        player->transform().SetPosition(Vec3(10.5f, kGround + 1, 0.5f));  // now 15 away: it walks
        // This frame lets the deer start walking, so the measured frame below holds one walking
        // turn and nothing else.
        Step(kFrame);
        RuntimeScope scope(rt);
        if (c.ledge) {
            // The stone goes just ahead of the animal's own ray point, in the direction it faces.
            Vec3 ahead = deer.rayPoint->transform().position() + deer.transform().forward() * 0.3f;
            world->PlaceVoxel(world->ToVoxel(ahead), world->FindVoxelType("Stone"));
        }
        const float before = deer.transform().angles().y;
        rt.Step(kFrame);
        // Adding 720 keeps the difference positive when the angle wraps: from 359.95 to 0.05 gives
        // 360.1, and so a turn of 0.1.
        float turned = std::fmod(deer.transform().angles().y - before + 720, 360);
        EXPECT_NEAR(turned, c.turn, 0.05f) << c.ground << (c.ledge ? " with a ledge" : "");
        EXPECT_EQ(deer._isJump, c.jumps) << c.ground;
        EXPECT_TRUE(deer.anim->GetBool("isWalking"));
        rt.scene().Destroy(&deer.object());
    }
}

TEST_F(Animals, ADedicatedServerSpawnsNone) {
    Lay("VoxelGrasslandTop");
    auto dedicated = [&](bool on) {
        RuntimeScope scope(rt);
        WorldState::isDedicatedServer = on;
    };
    dedicated(true);
    // Twelve seconds on good ground are well past the first attempt at 5 s, so an empty result
    // comes from the flag.
    Step(12);
    dedicated(false);
    EXPECT_TRUE(Tagged().empty());
    // Attempts are at most 10 s apart, so one falls due in this time wherever the timer stood.
    Step(10);  // the same process as a player's spawns them
    EXPECT_FALSE(Tagged().empty());
}

TEST(AnimalContentTest, AFaultyFileIsRefusedNamingWhatIsWrong) {
    struct Case {
        const char* text;
        const char* names;
    };
    // Each text has one fault, and the error has to name it: the unknown behaviour, the missing
    // key, the cap with a fraction, the index of the animal without a template, or input that is
    // not an object.
    for (Case c : {Case{R"({"animals": [{"template": "Cow", "behaviour": "Bird"}], "spawnGround": []})",
                        "unknown behaviour \"Bird\""},
                   Case{R"({"animals": []})", "spawnGround"},
                   Case{R"({"animals": [], "spawnGround": [], "manager": {"cap": 1.5}})", "\"cap\" must be"},
                   Case{R"({"animals": [{"behaviour": "Terrestrial"}], "spawnGround": []})", "animal 0"},
                   Case{"[1, 2", "expected an object"}}) {
        TempDir dir;
        std::ofstream(dir.File(AnimalContent::kFileName)) << c.text;
        std::string error;
        EXPECT_FALSE(AnimalContent::Load(dir.path(), error)) << c.text;
        EXPECT_NE(error.find(c.names), std::string::npos) << error;
    }
    std::string error;
    auto source = AnimalContent::Load(GH_CONTENT_DIR, error);
    ASSERT_TRUE(source) << error;
    // The count is tied to the source tree's content, so it has to change together with the spawn
    // ground list there.
    EXPECT_EQ(source->spawnGround().size(), 24u);
}

}  // namespace
}  // namespace gh::test
