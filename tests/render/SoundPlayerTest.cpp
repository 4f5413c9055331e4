// Sound: plays heard as voices, looping clips held while their source plays, the "sound"
// setting muting everything, and the 3D blend's fall-off and panning.
#include "platform/render/SoundPlayer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/engine/AudioSource.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/StoredSettings.h"
#include "tests/support/QuietOptions.h"

namespace gh {
namespace {

TEST(SoundPlayer, SourcesAreHeardWhileTheyPlayAndNotWhenMuted) {
    // These machines have no sound card: SDL's silent device stands in for one.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string error;
    std::unique_ptr<SoundPlayer> player = SoundPlayer::Open(error);
    if (!player) GTEST_SKIP() << error;
    Runtime rt(test::QuietOptions("sound"));
    RuntimeScope scope(rt);
    AudioSource& engine = rt.scene().CreateObject("Engine").AddComponent<AudioSource>();
    engine.clip = std::make_shared<AudioClip>(AudioClip{"engine_loop", 0.5f});
    engine.loop = true;
    AudioSource& pick = rt.scene().CreateObject("Pick").AddComponent<AudioSource>();
    const AudioClip pickup{"pickup", 1.5f};
    auto frame = [&] {
        rt.Step(1.0f / 60);
        player->Hear(rt, Vec3(0), Quat(1, 0, 0, 0));
    };

    engine.Play();
    pick.PlayOnce(pickup);
    frame();
    EXPECT_EQ(player->voiceCount(), 2);
    frame();
    EXPECT_EQ(player->voiceCount(), 2) << "a play is heard once";
    engine.Stop();
    frame();
    EXPECT_EQ(player->voiceCount(), 1) << "the loop ends with its source";

    rt.settings().SetInt("sound", 0);
    pick.PlayOnce(pickup);
    frame();
    EXPECT_EQ(player->voiceCount(), 1) << "muted by the stored setting";
}

TEST(SoundPlayer, ThreeDimensionalSourcesFadeWithDistanceAndPan) {
    const Quat facing(1, 0, 0, 0);  // the listener looks along +z; +x is its right
    struct Case {
        Vec3 offset;
        float blend;
        Vec2 expected;
    } cases[] = {
        {{30, 0, 0}, 0, {1, 1}},        // flat: no fall-off, no pan
        {{0, 0, 20}, 1, {0.5f, 0.5f}},  // ahead at half the hearing distance
        {{20, 0, 0}, 1, {0, 0.5f}},     // on the right
        {{-20, 0, 0}, 1, {0.5f, 0}},    // on the left
        {{0, 0, 80}, 1, {0, 0}},        // out of hearing
    };
    for (const Case& c : cases) {
        const Vec2 g = SoundPlayer::Gains(c.offset, facing, 1, c.blend);
        EXPECT_NEAR(g.x, c.expected.x, 1e-4) << c.offset.x << "," << c.offset.z;
        EXPECT_NEAR(g.y, c.expected.y, 1e-4) << c.offset.x << "," << c.offset.z;
    }
}

TEST(SoundPlayer, GeneratedSoundsAreTheSameForANameAndStayInRange) {
    const std::vector<float> a = SoundPlayer::MakeSound("break_grass", 0.3f);
    EXPECT_EQ(a, SoundPlayer::MakeSound("break_grass", 0.3f));
    EXPECT_NE(a, SoundPlayer::MakeSound("build_grass", 0.3f));
    EXPECT_EQ(a.size(), size_t(0.3f * SoundPlayer::kRate));
    for (float v : a) ASSERT_LE(std::abs(v), 1.0f);
}

}  // namespace
}  // namespace gh
