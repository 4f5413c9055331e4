// The minimap camera, the per-camera fog switch and the biome ambience in one runtime.
#include <gtest/gtest.h>

#include "platform/engine/AudioSource.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/voxel/VoxelWorld.h"
#include "survival/AmbientSoundMixer.h"
#include "survival/MinimapController.h"
#include "survival/NoFogOnCamera.h"
#include "tests/support/SourceContent.h"
#include "world/GameScene.h"

namespace gh::test {
namespace {

// Checks three scene helpers, each in a single runtime without networking, by stepping time and
// comparing positions, a fog flag or loop volumes with values worked out from the frame length.
// The minimap and fog tests build their few objects by hand. The ambience test needs real biomes,
// so its fixture builds the game scene, searches the world for a spot in each biome and moves a
// listener between them.
constexpr float kFrame = 1.0f / 60.0f;

TEST(MinimapTest, WaitsForThePlayerThenFollowsItsThirdChildOutsideTheDeadZone) {
    Runtime rt;
    RuntimeScope scope(rt);
    SceneObject& cam = rt.scene().CreateObject("Minimap");
    MinimapController& follow = cam.AddComponent<MinimapController>();
    follow.AddValue = 10;
    follow.distdiff = 2;
    rt.StepFor(0.5f);
    EXPECT_EQ(cam.transform().position(), Vec3(0));
    EXPECT_FALSE(follow.isplayerspawned);

    SceneObject& player = rt.scene().CreateObject("Player");
    player.SetTag("Player");
    for (const char* n : {"a", "b", "c"}) rt.scene().CreateObject(n, &player);
    // The child is 1.5 from the camera at the origin, inside the dead zone of 2, so the camera
    // stays put although the player has been found.
    player.transform().GetChild(2)->SetLocalPosition(Vec3(0, 0, 1.5f));  // within distdiff
    rt.Step(kFrame);
    EXPECT_TRUE(follow.isplayerspawned);
    rt.StepFor(0.5f);
    EXPECT_EQ(cam.transform().position(), Vec3(0));

    player.transform().SetPosition(Vec3(0, 0, 30));
    rt.Step(kFrame);
    float d = glm::length(Vec3(0, 0, 31.5f));
    // The camera covers a share of the way that grows with the distance beyond the dead zone:
    // (31.5 - 2) / 60 is about 0.49. The distance leaves out the height of 10, but the target
    // includes it, so one frame brings the camera to about (0, 4.9, 15.5).
    float t = (d - 2) * kFrame;
    EXPECT_NEAR(glm::length(cam.transform().position() - Vec3(0, 10, 31.5f) * t), 0, 1e-3);
}

TEST(FogTest, ACameraDrawsWithItsOwnFogAndPutsTheSceneFogBack) {
    Runtime rt;
    RuntimeScope scope(rt);
    SceneObject& o = rt.scene().CreateObject("Minimap");
    Camera& camera = o.AddComponent<Camera>();
    o.AddComponent<NoFogOnCamera>().AllowFog = false;
    Camera::fogOn = true;
    // Starts as true so that the test also fails if Render never runs the callback.
    bool during = true;
    camera.Render([&] { during = Camera::fogOn; });
    EXPECT_FALSE(during);
    EXPECT_TRUE(Camera::fogOn);
}

class AmbienceTest : public ::testing::Test {
protected:
    Runtime rt;
    AmbientSoundMixer* mixer = nullptr;
    VoxelWorld* world = nullptr;
    SceneObject* listener = nullptr;

    void SetUp() override {
        RuntimeScope scope(rt);
        GameSceneOptions options;
        options.content = SourceContent();
        options.withMenu = false;
        options.initialAreaChunks = 1;
        GameScene::Build(rt, options);
        rt.Step(kFrame);
        mixer = rt.scene().FindComponent<AmbientSoundMixer>(true);
        world = VoxelWorld::instance();
        listener = &rt.scene().CreateObject("Listener");
    }
    // A scene position whose column lies in the biome, searched outward from the centre.
    bool FindBiome(const Biome* biome, Vec3& out) {
        // Tries rings 4 units apart with 32 directions each. At radius 400 neighbouring points are
        // about 79 units apart, so a small biome far out can be missed. On failure out keeps its
        // old value.
        for (int r = 0; r <= 400; r += 4)
            for (int a = 0; a < 32; ++a) {
                float angle = float(a) / 32 * 6.2831853f;
                Vec3 p(std::cos(angle) * float(r), 30, std::sin(angle) * float(r));
                if (world->GetBiome(world->ToVoxel(p)) == biome) return out = p, true;
            }
        return false;
    }
    AudioSource& Source(Ref<AudioSource>& r) { return *r.get(); }
};

TEST_F(AmbienceTest, LoopsFollowTheBiomeUnderTheListener) {
    RuntimeScope scope(rt);
    Vec3 jungle, beach, mountain;
    ASSERT_TRUE(FindBiome(mixer->jungleBiome, jungle));
    ASSERT_TRUE(FindBiome(mixer->beachBiome, beach));
    ASSERT_TRUE(FindBiome(mixer->mountainBiome, mountain));
    listener->transform().SetPosition(mountain);
    mixer->PlayAmbience(listener->transform());
    // The jungle loop runs although the listener is over the mountain, so playing alone does not
    // tell the biome; the checks below compare volumes.
    EXPECT_TRUE(Source(mixer->jungleAudioSource).isPlaying());
    rt.StepFor(2);
    EXPECT_NEAR(Source(mixer->mountainAudioSource).volume, 0.5f, 0.02f);  // 0.25 a second
    rt.StepFor(2.5f);
    // 4.5 seconds at 0.25 would give 1.125, so this also checks that the volume stops at 1.
    EXPECT_FLOAT_EQ(Source(mixer->mountainAudioSource).volume, 1);

    listener->transform().SetPosition(jungle);
    rt.Step(kFrame);
    EXPECT_FLOAT_EQ(Source(mixer->jungleAudioSource).volume, 0.01f);
    EXPECT_LT(Source(mixer->mountainAudioSource).volume, 1);
    rt.StepFor(5);
    EXPECT_NEAR(Source(mixer->mountainAudioSource).volume, 0.1f, 0.01f);  // the jungle keeps it at 0.1

    listener->transform().SetPosition(beach);
    rt.Step(kFrame);
    EXPECT_FLOAT_EQ(Source(mixer->beachAudioSource).volume, 0.1f);
    // Moving less than a unit asks for no new biome.
    const Biome* before = mixer->currentBiome;
    listener->transform().SetPosition(beach + Vec3(0.9f, 0, 0));
    rt.Step(kFrame);
    EXPECT_EQ(mixer->currentBiome, before);
    // The old position stays at the last lookup instead of following each small move, so several
    // short moves still add up to a full unit.
    EXPECT_EQ(mixer->oldPosition, beach);

    mixer->ToggleMusic(false);
    EXPECT_FALSE(Source(mixer->beachAudioSource).isPlaying());
    float kept = Source(mixer->beachAudioSource).volume;
    mixer->ToggleMusic(true);
    EXPECT_TRUE(Source(mixer->beachAudioSource).isPlaying());
    EXPECT_FLOAT_EQ(Source(mixer->beachAudioSource).volume, kept);
}

}  // namespace
}  // namespace gh::test
