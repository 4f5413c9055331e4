// Characters, bodies and ray queries meet the solid voxels.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/engine/CharacterController.h"
#include "platform/engine/Input.h"
#include "platform/engine/PhysicsBody.h"
#include "platform/engine/SphereCollider.h"
#include "platform/voxel/FirstPersonController.h"
#include "tests/voxel/VoxelFixture.h"

namespace gh {
namespace {

struct Terrain : ::testing::Test {
    test::WorldHolder h;
    VoxelWorld& w = *h.world;
    // A floor whose top is at y 70, a one-voxel step from z 8 on, and a wall at z 14.
    void SetUp() override {
        h.rt.Step(1.0f / 60);
        const VoxelType* stone = w.FindVoxelType("Stone");
        for (int z = 0; z < 20; ++z)
            for (int x = 0; x < 7; ++x) {
                w.PlaceVoxel(Vec3(x, 69, z), stone);
                if (z >= 8) w.PlaceVoxel(Vec3(x, 70, z), stone);
                if (z >= 14)
                    for (int y = 71; y < 75; ++y) w.PlaceVoxel(Vec3(x, y, z), stone);
            }
        // Grass on the floor does not hold anyone back.
        w.PlaceVoxel(Vec3(3, 70, 4), w.FindVoxelType("TallGrass"));
    }
};

TEST_F(Terrain, ACharacterWalksUpAStepAndStopsAtAWall) {
    SceneObject& player = h.rt.scene().CreateObject("Player");
    auto& cc = player.AddComponent<CharacterController>();
    cc.radius = 0.4f;
    cc.height = 1.8f;
    cc.center = Vec3(0, 0.9f, 0);
    player.transform().SetPosition(w.ToScene(Vec3(3.5f, 70.05f, 2.5f)));
    player.AddComponent<FirstPersonController>();
    h.rt.StepFor(0.5f);
    EXPECT_NEAR(w.ToVoxel(player.transform().position()).y, 70, 0.1f);  // standing on the floor
    h.rt.input().Press("W");
    h.rt.StepFor(4);
    Vec3 at = w.ToVoxel(player.transform().position());
    EXPECT_NEAR(at.y, 71, 0.15f) << "did not climb the step";
    EXPECT_GT(at.z, 12.5f);
    EXPECT_LT(at.z, 14 - 0.35f) << "went into the wall";
    EXPECT_NEAR(at.x, 3.5f, 0.1f);
}

TEST_F(Terrain, ACharacterJumpsAndLandsAgain) {
    SceneObject& player = h.rt.scene().CreateObject("Player");
    auto& cc = player.AddComponent<CharacterController>();
    cc.radius = 0.4f;
    cc.height = 1.8f;
    cc.center = Vec3(0, 0.9f, 0);
    player.transform().SetPosition(w.ToScene(Vec3(3.5f, 70.05f, 2.5f)));
    auto& fpc = player.AddComponent<FirstPersonController>();
    h.rt.StepFor(0.5f);
    ASSERT_TRUE(fpc.onGround());
    // Held while its chunk loads, it gathers no speed: released, it stays on the floor.
    cc.SetEnabled(false);
    h.rt.StepFor(3);
    cc.SetEnabled(true);
    h.rt.StepFor(0.2f);
    EXPECT_NEAR(w.ToVoxel(player.transform().position()).y, 70, 0.1f);
    ASSERT_TRUE(fpc.onGround());
    h.rt.input().Press("Space");
    float top = 0;
    for (int i = 0; i < 90; ++i) {
        h.rt.Step(1.0f / 60);
        top = std::max(top, w.ToVoxel(player.transform().position()).y);
    }
    EXPECT_GT(top, 71.2f);
    EXPECT_NEAR(w.ToVoxel(player.transform().position()).y, 70, 0.1f);
    EXPECT_TRUE(fpc.onGround());
}

TEST_F(Terrain, RaysMeetCollidersBeforeVoxelsAndCanPassPlayers) {
    // Along +z at height 72: a player's capsule at z 10.5, a hit zone at z 12.5, the wall at 14.
    SceneObject& player = h.rt.scene().CreateObject("Player");
    auto& cc = player.AddComponent<CharacterController>();
    cc.center = Vec3(0, 1, 0);
    player.transform().SetPosition(w.ToScene(Vec3(3.5f, 71, 10.5f)));
    SceneObject& zone = h.rt.scene().CreateObject("HitZone");
    zone.SetLayer(10);
    zone.AddComponent<SphereCollider>().radius = 0.3f;
    zone.transform().SetPosition(w.ToScene(Vec3(3.5f, 72, 12.5f)));
    h.rt.Step(1.0f / 60);
    const Vec3 from(3.5f, 72, 8.6f), along(0, 0, 1);
    VoxelHit hit;
    ASSERT_TRUE(w.CastRay(from, along, hit, 30, 0, RayColliders::AllColliders));
    EXPECT_EQ(hit.collider, &cc);
    ASSERT_TRUE(w.CastRay(from, along, hit, 30, 0, RayColliders::SkipPlayers));
    EXPECT_EQ(hit.collider, zone.GetComponent<SphereCollider>());
    EXPECT_LT(hit.voxelIndex, 0);
    EXPECT_NEAR(hit.point.z, 12.2f, 0.02f);  // in voxel positions
    EXPECT_NEAR(hit.point.x, 3.5f, 0.02f);
    ASSERT_TRUE(w.CastRay(from, along, hit, 30, 0, RayColliders::SkipPlayers, ~(1 << 10)));
    EXPECT_TRUE(hit.isVoxel());  // the hit zone's layer is masked out: the ray reaches stone
    EXPECT_EQ(hit.type->name, "Stone");
    ASSERT_TRUE(w.CastRay(from, along, hit, 30, 0, RayColliders::None));
    EXPECT_TRUE(hit.isVoxel());
    EXPECT_FLOAT_EQ(hit.point.z, 14);
    EXPECT_FALSE(w.CastRay(from, along, hit, 3.5f, 0, RayColliders::SkipPlayers));  // too short
}

TEST_F(Terrain, ABodyFallsAndRestsOnTheGround) {
    SceneObject& ball = h.rt.scene().CreateObject("Ball");
    ball.AddComponent<SphereCollider>().radius = 0.5f;
    ball.AddComponent<PhysicsBody>();
    ball.transform().SetPosition(w.ToScene(Vec3(2.5f, 80, 3.5f)));
    h.rt.StepFor(3);
    Vec3 at = w.ToVoxel(ball.transform().position());
    EXPECT_NEAR(at.y, 70.5f, 0.1f);
    EXPECT_NEAR(at.x, 2.5f, 0.2f);
    // Physics rays meet the terrain in scene positions.
    RayHit hit;
    ASSERT_TRUE(h.rt.physics().CastRay(w.ToScene(Vec3(5.5f, 90, 10.5f)), Vec3(0, -1, 0), 50, hit));
    EXPECT_EQ(hit.collider, nullptr);
    EXPECT_NEAR(hit.point.y, 71, 1e-3f);
    EXPECT_NEAR(hit.point.x, 5.5f + test::kTestPivot.x, 1e-2f);

    // Asleep on the floor, it still falls when the voxel under it goes.
    h.rt.StepFor(2);
    ASSERT_TRUE(ball.GetComponent<PhysicsBody>()->asleep());
    w.DestroyVoxel(Vec3(2, 69, 3));
    h.rt.StepFor(1);
    EXPECT_LT(w.ToVoxel(ball.transform().position()).y, 69.6f);
}

TEST_F(Terrain, OverlapTestSeesCollidersInTheMaskOnly) {
    SceneObject& crate = h.rt.scene().CreateObject("Crate");
    crate.SetLayer(3);
    crate.AddComponent<SphereCollider>().radius = 0.3f;
    crate.transform().SetPosition(w.ToScene(Vec3(2.5f, 71.5f, 2.5f)));
    h.rt.Step(1.0f / 60);
    const VoxelType* brick = w.FindVoxelType("Brick");
    EXPECT_TRUE(w.WouldOverlap(Vec3(2, 71, 2), brick, 1, 1 << 3));
    EXPECT_FALSE(w.WouldOverlap(Vec3(2, 71, 2), brick, 1, 1 << 0));
    EXPECT_FALSE(w.WouldOverlap(Vec3(4, 71, 2), brick, 0, 1 << 3));
    EXPECT_FALSE(w.WouldOverlap(Vec3(2, 71, 2), w.FindVoxelType("Water"), 0, 1 << 3));  // water is no solid
}

}  // namespace
}  // namespace gh
