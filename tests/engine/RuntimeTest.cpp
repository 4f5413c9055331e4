// Runtimes side by side in one process, and the seeded random source.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "platform/engine/PerRuntime.h"
#include "platform/engine/Random.h"
#include "platform/engine/Runtime.h"
#include "tests/support/QuietOptions.h"

namespace gh {
namespace {

// Checks that several runtimes can live in one process without sharing per-runtime values or
// random sequences, that a runtime's clock keeps scaled and real time apart, and that a seeded
// generator stays within its ranges. The statics here are read and written for whichever runtime
// the innermost RuntimeScope has made current, so a block opens a scope before touching them.
// Random draws go through a named runtime or a local generator instead and need no scope.
struct WorldFlags {
    static inline PerRuntime<bool> isDedicatedServer{false};
    static inline PerRuntime<int> selectedCharacter{0};
};

TEST(RuntimeTest, TwoRuntimesKeepSeparateStaticsAndRandomSequences) {
    Runtime server(test::QuietOptions("server", 7));
    Runtime client(test::QuietOptions("client", 7));
    Runtime other(test::QuietOptions("other", 8));
    {
        RuntimeScope s(server);
        WorldFlags::isDedicatedServer = true;
        WorldFlags::selectedCharacter = 3;
    }
    {
        RuntimeScope s(client);
        EXPECT_FALSE(WorldFlags::isDedicatedServer);  // the start value, not the server's
        EXPECT_EQ(WorldFlags::selectedCharacter.get(), 0);
        WorldFlags::selectedCharacter = 5;
        // A scope inside another restores the outer runtime when it ends.
        {
            RuntimeScope inner(server);
            EXPECT_TRUE(WorldFlags::isDedicatedServer);
            EXPECT_EQ(&Runtime::Current(), &server);
        }
        EXPECT_EQ(&Runtime::Current(), &client);
    }
    {
        RuntimeScope s(server);
        EXPECT_EQ(WorldFlags::selectedCharacter.get(), 3);
    }
    EXPECT_EQ(Runtime::CurrentOrNull(), nullptr);

    // Same seed, same sequence, however the draws of the two interleave; another seed differs.
    std::vector<float> a, b, c;
    // The server draws twice per turn, so a holds draws 0, 2, 4 up to 98 of the seed 7 sequence,
    // while b holds draws 0 to 49.
    for (int i = 0; i < 50; ++i) {
        a.push_back(server.random().Unit());
        server.random().Unit();  // the server draws more often...
        b.push_back(client.random().Unit());
        c.push_back(other.random().Unit());
    }
    std::vector<float> fresh;
    Runtime again(test::QuietOptions("again", 7));
    for (int i = 0; i < 100; ++i) fresh.push_back(again.random().Unit());
    for (int i = 0; i < 50; ++i) EXPECT_EQ(b[size_t(i)], fresh[size_t(i)]);
    EXPECT_NE(a, b);  // ...so its later draws are others
    EXPECT_NE(b, c);
}

TEST(RuntimeTest, ClockCountsFramesAndScalesGameTime) {
    Runtime rt(test::QuietOptions());
    // One second runs as 60 frames here, so the count can be exact while the summed time needs a
    // tolerance.
    rt.StepFor(1);
    EXPECT_EQ(rt.clock().frameNumber(), 60u);
    EXPECT_NEAR(rt.clock().time(), 1, 1e-5);
    rt.clock().SetTimeScale(0.5f);
    // At half scale a 0.1 s step adds 0.05 s to game time (1 to 1.05) and the full 0.1 s to real
    // time (1 to 1.1).
    rt.Step(0.1f);
    EXPECT_NEAR(rt.clock().time(), 1.05, 1e-5);
    EXPECT_NEAR(rt.clock().realTime(), 1.1, 1e-5);
    EXPECT_FLOAT_EQ(rt.clock().frameTime(), 0.05f);
    EXPECT_FLOAT_EQ(rt.clock().realFrameTime(), 0.1f);
}

TEST(RandomTest, WholeNumberRangesIncludeBothEnds) {
    Random r(42);
    struct Case {
        int a, b;
    };
    // {7, 7} leaves a single value, and {10, 2} gives its ends in reverse but must still cover 2
    // to 10, nine values. The widest case has 45 values, about 89 draws each, so a gap would not
    // be chance.
    for (Case c : {Case{0, 1}, Case{5, 49}, Case{-3, 3}, Case{7, 7}, Case{10, 2}}) {
        std::map<int, int> seen;
        for (int i = 0; i < 4000; ++i) ++seen[r.Between(c.a, c.b)];
        int lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
        EXPECT_EQ(seen.begin()->first, lo) << c.a << ".." << c.b;
        EXPECT_EQ(seen.rbegin()->first, hi) << c.a << ".." << c.b;
        EXPECT_EQ(int(seen.size()), hi - lo + 1);
    }
}

TEST(RandomTest, FloatsAndPointsStayInTheirSets) {
    Random r(3);
    float lowest = 1, highest = 0;
    double sum = 0;
    for (int i = 0; i < 20000; ++i) {
        float v = r.Unit();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
        sum += v;
        Vec3 in = r.InBall();
        ASSERT_LE(glm::length(in), 1.0f + 1e-6f);
        Vec3 on = r.OnSphere();
        ASSERT_NEAR(glm::length(on), 1.0f, 1e-5f);
        float x = r.FloatBetween(-2, 5);
        ASSERT_GE(x, -2.0f);
        ASSERT_LE(x, 5.0f);
    }
    // Of 20000 even draws about 20 fall within 0.001 of each end.
    EXPECT_LT(lowest, 0.001f);
    EXPECT_GT(highest, 0.999f);
    EXPECT_NEAR(sum / 20000, 0.5, 0.01);
}

}  // namespace
}  // namespace gh
