// Creatures walk over voxels: around obstacles, up and down one voxel, never into deep water.
#include <gtest/gtest.h>

#include "platform/voxel/NavAgent.h"
#include "tests/voxel/VoxelFixture.h"

namespace gh {
namespace {

struct Navigation : ::testing::Test {
    test::WorldHolder h;
    VoxelWorld& w = *h.world;
    // A floor (top at y 70) with a stepped hill across x 10..29 and, beside it, a pool two
    // voxels deep across x 0..9: the short way leads through the water.
    // A pig with a walking agent, standing at a voxel position.
    NavAgent& PigAt(const Vec3& voxel) {
        SceneObject& pig = h.rt.scene().CreateObject("Pig");
        pig.transform().SetPosition(w.ToScene(voxel));
        return pig.AddComponent<NavAgent>();
    }
    void SetUp() override {
        h.rt.Step(1.0f / 60);
        const VoxelType* stone = w.FindVoxelType("Stone");
        const VoxelType* water = w.FindVoxelType("Water");
        for (int z = 0; z < 30; ++z)
            for (int x = 0; x < 30; ++x) {
                bool pool = x < 10 && z >= 8 && z <= 20;
                w.PlaceVoxel(Vec3(x, pool ? 67 : 69, z), stone);
                if (pool) {
                    w.PlaceVoxel(Vec3(x, 68, z), water);
                    w.PlaceVoxel(Vec3(x, 69, z), water);
                }
                int hill = x >= 10 && z >= 10 && z <= 18 ? 4 - std::abs(z - 14) : 0;
                for (int y = 0; y < hill; ++y) w.PlaceVoxel(Vec3(x, 70 + y, z), stone);
            }
        h.rt.StepFor(0.5f);  // walkable data for the edited chunks
    }
};

TEST_F(Navigation, AnAgentCrossesTheHillAndAvoidsDeepWater) {
    NavAgent& agent = PigAt(Vec3(5.5f, 70, 3.5f));
    SceneObject& pig = agent.object();
    ASSERT_TRUE(agent.onWalkableGround());
    const Vec3 goal = w.ToScene(Vec3(5.5f, 70, 26.5f));
    ASSERT_TRUE(agent.GoTo(goal));
    float highest = 0;
    for (int frame = 0; frame < 60 * 30 && agent.moving(); ++frame) {
        h.rt.Step(1.0f / 60);
        Vec3 at = w.ToVoxel(pig.transform().position());
        ASSERT_FALSE(w.IsWater(at + Vec3(0, 0.1f, 0)) && w.IsWater(at + Vec3(0, 1.1f, 0)))
            << "in deep water at " << at.x << "," << at.z;
        highest = std::max(highest, at.y);
    }
    EXPECT_LT(glm::length(pig.transform().position() - goal), 0.3f);
    EXPECT_GE(highest, 73.0f);  // it went over the hill, one voxel at a time
}

// An agent with nothing to walk rests; given a destination it walks, also when the search for it
// takes many frames.
TEST_F(Navigation, AnAgentAtRestWalksAgainWhenGivenADestination) {
    NavAgent& agent = PigAt(Vec3(15.5f, 70, 3.5f));
    SceneObject& pig = agent.object();
    auto walk = [&](const Vec3& goal) {
        ASSERT_TRUE(agent.GoTo(goal));
        for (int frame = 0; frame < 60 * 30 && (agent.moving() || agent.planning()); ++frame)
            h.rt.Step(1.0f / 60);
        EXPECT_LT(glm::length(pig.transform().position() - goal), 0.3f);
        h.rt.StepFor(1);
        EXPECT_LT(glm::length(pig.transform().position() - goal), 0.3f) << "it stays once there";
    };
    h.rt.StepFor(1);
    walk(w.ToScene(Vec3(20.5f, 70, 3.5f)));
    w.pathCellsPerFrame = 10;
    walk(w.ToScene(Vec3(5.5f, 70, 26.5f)));
}

TEST_F(Navigation, AskingForTheSameGoalAgainKeepsTheWalkUntilItIsOld) {
    NavAgent& agent = PigAt(Vec3(15.5f, 70, 3.5f));
    const Vec3 goal = w.ToScene(Vec3(15.5f, 70, 26.5f));
    ASSERT_TRUE(agent.GoTo(goal));
    const std::vector<Vec3> first = agent.path();
    h.rt.StepFor(0.5f);
    // Same goal cell, a chaser's every tick: the walk goes on along the same path.
    ASSERT_TRUE(agent.GoTo(goal + Vec3(0.2f, 0, -0.2f)));
    EXPECT_EQ(agent.path(), first);
    EXPECT_TRUE(agent.moving());
    // Another goal cell is searched at once.
    ASSERT_TRUE(agent.GoTo(w.ToScene(Vec3(20.5f, 70, 26.5f))));
    EXPECT_NE(agent.path().back(), first.back());
    // A wall goes up across the way; once the last search is old enough the way round it is found.
    const VoxelType* stone = w.FindVoxelType("Stone");
    for (int x = 0; x < 30; ++x)
        for (int y = 70; y < 76; ++y) w.PlaceVoxel(Vec3(x, y, 24), stone);
    h.rt.StepFor(0.5f);
    ASSERT_TRUE(agent.GoTo(w.ToScene(Vec3(20.5f, 70, 26.5f))));
    EXPECT_GT(agent.path().back().z, w.ToScene(Vec3(0, 0, 24)).z);  // still the path from before the wall
    h.rt.StepFor(agent.replanSeconds);
    ASSERT_TRUE(agent.GoTo(w.ToScene(Vec3(20.5f, 70, 26.5f))));
    EXPECT_LT(agent.path().back().z, w.ToScene(Vec3(0, 0, 24)).z);
}

TEST_F(Navigation, PastItsAgeAWalkToTheSameGoalIsKeptUntilTheGroundUnderItChanges) {
    NavAgent& agent = PigAt(Vec3(15.5f, 70, 3.5f));
    const Vec3 goal = w.ToScene(Vec3(15.5f, 70, 26.5f));
    ASSERT_TRUE(agent.GoTo(goal));
    const std::vector<Vec3> first = agent.path();
    h.rt.StepFor(agent.replanSeconds + 0.5f);
    ASSERT_TRUE(agent.moving());
    // No cells to spend: a new search would stay unfinished.
    w.pathCellsPerFrame = 0;
    const VoxelType* stone = w.FindVoxelType("Stone");
    struct Case {
        const char* what;
        Vec3 voxel;
        bool searchesAgain;
    };
    const Case cases[] = {
        {"nothing changed", Vec3(0), false},
        {"a voxel in a chunk far from the way", Vec3(60, 70, 60), false},
        {"a voxel high above the way, in a chunk under it", Vec3(15, 78, 10), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.voxel != Vec3(0)) w.PlaceVoxel(c.voxel, stone);
        h.rt.StepFor(0.1f);  // walkable data for the edited chunk
        ASSERT_TRUE(agent.GoTo(goal));
        EXPECT_EQ(agent.planning(), c.searchesAgain);
        if (!c.searchesAgain) {
            EXPECT_EQ(agent.path(), first);
        }
    }
}

TEST_F(Navigation, ASearchPastTheFramesBudgetGoesOnInTheNextFramesToTheSamePath) {
    const Vec3 from(5.5f, 70, 3.5f), far(5.5f, 70, 26.5f), near(20.5f, 70, 3.5f);
    std::vector<Vec3> whole;
    ASSERT_TRUE(w.FindPath(from, far, whole));
    NavAgent& agent = PigAt(from);
    SceneObject& pig = agent.object();
    ASSERT_TRUE(agent.GoTo(w.ToScene(near)));
    ASSERT_TRUE(agent.moving());
    h.rt.Step(1.0f / 60);
    // Ten cells a frame: the way round the pool takes many frames to find, and the agent walks
    // on towards its old goal meanwhile.
    w.pathCellsPerFrame = 10;
    ASSERT_TRUE(agent.GoTo(w.ToScene(far)));
    EXPECT_TRUE(agent.planning());
    const Vec3 before = pig.transform().position();
    int frames = 0;
    for (; frames < 600 && agent.planning(); ++frames) h.rt.Step(1.0f / 60);
    EXPECT_GT(frames, 5);
    EXPECT_FALSE(agent.planning());
    EXPECT_GT(glm::length(pig.transform().position() - before), 0.2f);
    // Found from where it then stood, it ends where the search in one go ends.
    ASSERT_FALSE(agent.path().empty());
    EXPECT_EQ(agent.path().back(), w.ToScene(whole.back()));
    // The same search in one go and in steps of seven cells finds the same cells.
    std::vector<Vec3> stepped;
    PathSearch search;
    w.pathCellsPerFrame = 7;
    ASSERT_TRUE(w.BeginPath(search, from, far, 4000));
    for (int i = 0; i < 2000 && !w.ContinuePath(search); ++i) h.rt.Step(1.0f / 60);
    search.Path(stepped);
    EXPECT_EQ(stepped, whole);
}

TEST_F(Navigation, AgentsAskingAtOnceShareTheFramesBudgetAndAreServedInTheOrderTheyAsked) {
    constexpr int kBudget = 40;
    const Vec3 far(5.5f, 70, 26.5f);
    std::vector<NavAgent*> agents;
    std::vector<std::vector<Vec3>> whole;
    for (int i = 0; i < 8; ++i) {
        const Vec3 from(float(i) + 1.5f, 70, 3.5f);
        whole.emplace_back();
        ASSERT_TRUE(w.FindPath(from, far, whole.back()));
        SceneObject& pig = h.rt.scene().CreateObject("Pig");
        pig.transform().SetPosition(w.ToScene(from));
        agents.push_back(&pig.AddComponent<NavAgent>());
    }
    // One more asks first and is gone at once: its search leaves the queue with it.
    SceneObject& quitter = h.rt.scene().CreateObject("Pig");
    quitter.transform().SetPosition(w.ToScene(Vec3(1.5f, 70, 2.5f)));
    NavAgent& first = quitter.AddComponent<NavAgent>();
    h.rt.Step(1.0f / 60);
    w.pathCellsPerFrame = kBudget;
    ASSERT_TRUE(first.GoTo(w.ToScene(far)));
    h.rt.scene().Destroy(&quitter);
    for (NavAgent* a : agents) ASSERT_TRUE(a->GoTo(w.ToScene(far)));
    EXPECT_LE(w.pathCellsThisFrame(), kBudget);
    std::vector<int> doneAt(agents.size(), -1);
    for (int frame = 0; frame < 600; ++frame) {
        h.rt.Step(1.0f / 60);
        EXPECT_LE(w.pathCellsThisFrame(), kBudget);
        for (size_t i = 0; i < agents.size(); ++i)
            if (doneAt[i] < 0 && !agents[i]->planning()) doneAt[i] = frame;
    }
    for (size_t i = 0; i < agents.size(); ++i) {
        ASSERT_GE(doneAt[i], 0) << "agent " << i << " never got its path";
        if (i > 0) {
            EXPECT_GE(doneAt[i], doneAt[i - 1]) << "agent " << i << " went before one that asked first";
        }
        ASSERT_FALSE(agents[i]->path().empty());
        EXPECT_EQ(agents[i]->path().back(), w.ToScene(whole[i].back()));
    }
    EXPECT_GT(doneAt.back(), doneAt.front() + 5);  // the budget spread them over many frames
}

TEST_F(Navigation, AGoalOutOfReachEndsSoonAtTheNearestCellHoweverTheSearchIsCutIntoTurns) {
    // A pen with walls two voxels high on the open floor.
    const VoxelType* stone = w.FindVoxelType("Stone");
    for (int a = 20; a <= 24; ++a)
        for (int y = 70; y < 72; ++y)
            for (IVec3 p : {IVec3(a, y, 2), IVec3(a, y, 6), IVec3(20, y, a - 18), IVec3(24, y, a - 18)})
                w.PlaceVoxel(Vec3(p), stone);
    h.rt.StepFor(0.5f);
    const Vec3 from(25.5f, 70, 27.5f);
    struct Case {
        const char* what;
        Vec3 goal;
        float nearest;  // from the goal's cell to the nearest cell a creature can reach
    };
    for (const Case& c : {Case{"inside the pen", Vec3(22.5f, 70, 4.5f), 3},
                          // beside the pool, up on the hill's flank
                          Case{"in the deep pool", Vec3(5.5f, 69, 14.5f), std::sqrt(38.0f)}}) {
        SCOPED_TRACE(c.what);
        PathSearch once;
        ASSERT_TRUE(w.BeginPath(once, from, c.goal, 4000));
        w.pathCellsPerFrame = 4000;
        h.rt.Step(1.0f / 60);
        ASSERT_TRUE(w.ContinuePath(once));
        EXPECT_FALSE(once.reached());
        EXPECT_LT(once.expanded(), 1000);  // far below the bound
        std::vector<Vec3> path, stepped;
        once.Path(path);
        ASSERT_FALSE(path.empty());
        const Vec3 goalCell = glm::floor(c.goal);
        const float left = glm::length(Vec3(glm::floor(path.back()) - goalCell));
        EXPECT_FLOAT_EQ(left, c.nearest);
        EXPECT_FALSE(w.IsWater(path.back() + Vec3(0, 1.1f, 0)));
        PathSearch inTurns;
        w.pathCellsPerFrame = 7;
        ASSERT_TRUE(w.BeginPath(inTurns, from, c.goal, 4000));
        for (int i = 0; i < 1000 && !w.ContinuePath(inTurns); ++i) h.rt.Step(1.0f / 60);
        inTurns.Path(stepped);
        EXPECT_EQ(stepped, path);
    }
}

TEST_F(Navigation, AnAgentAtTheEndOfItsWayToAGoalItCannotReachDoesNotSearchAgainUntilItIsOld) {
    const VoxelType* stone = w.FindVoxelType("Stone");
    for (int x = 0; x < 30; ++x)
        for (int y = 70; y < 76; ++y) w.PlaceVoxel(Vec3(x, y, 24), stone);
    h.rt.StepFor(0.5f);
    NavAgent& agent = PigAt(Vec3(15.5f, 70, 20.5f));
    const Vec3 beyond = w.ToScene(Vec3(15.5f, 70, 26.5f));
    ASSERT_TRUE(agent.GoTo(beyond));
    for (int frame = 0; frame < 600 && (agent.moving() || agent.planning()); ++frame) h.rt.Step(1.0f / 60);
    ASSERT_FALSE(agent.moving());
    // No cells to spend: a new search would stay unfinished.
    w.pathCellsPerFrame = 0;
    ASSERT_TRUE(agent.GoTo(beyond));
    EXPECT_FALSE(agent.planning());
    h.rt.StepFor(agent.replanSeconds);
    ASSERT_TRUE(agent.GoTo(beyond));
    EXPECT_TRUE(agent.planning());  // old enough: the wall may have gone
}

TEST_F(Navigation, PathsGoUpAndDownOneVoxelOnly) {
    std::vector<Vec3> path;
    ASSERT_TRUE(w.FindPath(Vec3(15.5f, 70, 3.5f), Vec3(15.5f, 70, 26.5f), path));
    for (size_t i = 1; i < path.size(); ++i) EXPECT_LE(std::fabs(path[i].y - path[i - 1].y), 1.0f);
    // A two-voxel wall cannot be climbed: the nearest reachable cell is returned.
    const VoxelType* stone = w.FindVoxelType("Stone");
    for (int x = 0; x < 30; ++x)
        for (int y = 70; y < 76; ++y) w.PlaceVoxel(Vec3(x, y, 24), stone);
    ASSERT_TRUE(w.FindPath(Vec3(15.5f, 70, 3.5f), Vec3(15.5f, 70, 26.5f), path));
    EXPECT_LT(path.back().z, 24);
    // No walkable start: no path.
    EXPECT_FALSE(w.FindPath(Vec3(5.5f, 69, 12.5f), Vec3(5.5f, 70, 26.5f), path));
}

}  // namespace
}  // namespace gh
