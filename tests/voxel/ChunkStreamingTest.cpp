// Chunks around anchors are generated nearest first, each once however many anchors and frames
// ask for it, and chunks an anchor left behind before they were made are not made.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/voxel/ChunkAnchor.h"
#include "platform/voxel/GenerationPool.h"
#include "tests/voxel/VoxelFixture.h"

namespace gh {
namespace {

int ChunkDistance(const IVec3& a, const IVec3& b) {
    const IVec3 d = glm::abs(a - b);
    return std::max({d.x, d.y, d.z});
}

// Loaded chunks within reach (2, 1, 2) of centre, by distance: how many at 0, 1 and 2.
std::array<int, 3> LoadedByDistance(VoxelWorld& w, const IVec3& centre) {
    std::array<int, 3> n{};
    for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -2; dz <= 2; ++dz)
            for (int dx = -2; dx <= 2; ++dx)
                if (w.GetChunkAt(centre + IVec3(dx, dy, dz)))
                    ++n[size_t(ChunkDistance(IVec3(dx, dy, dz), IVec3(0)))];
    return n;
}

TEST(ChunkStreaming, AnAnchorInNewLandGetsItsNearestChunksFirstAndWhatItLeftIsNotMade) {
    test::WorldHolder h;
    VoxelWorld& w = *h.world;
    w.chunksPerFrame = 3;  // on the frame's thread, three chunks a frame
    h.rt.Step(1.0f / 60);
    const uint64_t start = w.generationJobs();
    auto& anchor = h.rt.scene().CreateObject("Player").AddComponent<ChunkAnchor>();
    anchor.chunkReach = IVec3(2, 1, 2);
    anchor.transform().SetPosition(w.ToScene(Vec3(400, 40, 8)));
    const IVec3 first = VoxelWorld::ChunkCoord(Vec3(400, 40, 8));
    h.rt.Step(1.0f / 60);
    EXPECT_TRUE(w.GetChunkAt(first)) << "the anchor's own chunk comes first";
    // The 27 chunks around it before any of the 48 farther ones.
    for (int f = 1; f < 9; ++f) h.rt.Step(1.0f / 60);
    EXPECT_EQ(LoadedByDistance(w, first), (std::array<int, 3>{1, 26, 0}));

    // It walks off far before the rest is made: what it left is never made, each chunk of its
    // new area once.
    anchor.transform().SetPosition(w.ToScene(Vec3(-400, 40, 8)));
    const IVec3 second = VoxelWorld::ChunkCoord(Vec3(-400, 40, 8));
    h.rt.StepFor(1);
    EXPECT_EQ(LoadedByDistance(w, first), (std::array<int, 3>{1, 26, 0}));
    EXPECT_EQ(LoadedByDistance(w, second), (std::array<int, 3>{1, 26, 48}));
    EXPECT_EQ(w.generationJobs() - start, 27u + 75u);
}

// However the area changes, by a move of the anchor or of its parent, by putting it under a
// parent that then moves, by another pivot or by a longer reach, the new area is loaded.
TEST(ChunkStreaming, AnAnchorsNewAreaIsLoadedHoweverItChanged) {
    using Change = void (*)(test::WorldHolder & h, ChunkAnchor & anchor, Transform & parent, const Vec3& to);
    struct Case {
        const char* how;
        bool underParent;
        IVec3 reach;
        Change change;
        bool movesAway;
    };
    const Case cases[] = {
        {"it moves", false, IVec3(2, 1, 2),
         [](test::WorldHolder& h, ChunkAnchor& a, Transform&, const Vec3& to) {
             a.transform().SetPosition(h.world->ToScene(to));
         },
         true},
        {"its parent moves", true, IVec3(2, 1, 2),
         [](test::WorldHolder& h, ChunkAnchor&, Transform& p, const Vec3& to) {
             p.SetPosition(h.world->ToScene(to));
         },
         true},
        {"it goes under a parent that then moves", false, IVec3(2, 1, 2),
         [](test::WorldHolder& h, ChunkAnchor& a, Transform& p, const Vec3& to) {
             a.transform().SetParent(&p, true);
             h.rt.Step(1.0f / 60);
             p.SetPosition(h.world->ToScene(to));
         },
         true},
        {"the world's pivot moves", false, IVec3(2, 1, 2),
         [](test::WorldHolder& h, ChunkAnchor& a, Transform&, const Vec3& to) {
             h.world->SetPivot(a.transform().position() - to);
         },
         true},
        {"its reach grows", false, IVec3(0, 0, 0),
         [](test::WorldHolder&, ChunkAnchor& a, Transform&, const Vec3&) { a.chunkReach = IVec3(2, 1, 2); },
         false},
    };
    const Vec3 from(400, 40, 8), to(-400, 40, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        test::WorldHolder h;
        VoxelWorld& w = *h.world;
        w.chunksPerFrame = 8;
        h.rt.Step(1.0f / 60);
        SceneObject& parent = h.rt.scene().CreateObject("Boat");
        parent.transform().SetPosition(w.ToScene(from));
        SceneObject& holder = h.rt.scene().CreateObject("Player", c.underParent ? &parent : nullptr);
        if (!c.underParent) holder.transform().SetPosition(w.ToScene(from));
        auto& anchor = holder.AddComponent<ChunkAnchor>();
        anchor.chunkReach = c.reach;
        h.rt.StepFor(2);  // loaded, and the anchor at rest
        c.change(h, anchor, parent.transform(), to);
        h.rt.StepFor(1);
        EXPECT_EQ(LoadedByDistance(w, VoxelWorld::ChunkCoord(c.movesAway ? to : from)),
                  (std::array<int, 3>{1, 26, 48}));
    }
}

// The world reads only live anchors: one switched off asks for nothing, and one whose world
// went finds the next.
TEST(ChunkStreaming, AnAnchorAsksOnlyWhileOnAndComesBackToANewWorld) {
    test::WorldHolder h;
    h.world->chunksPerFrame = 3;
    h.rt.Step(1.0f / 60);
    auto& anchor = h.rt.scene().CreateObject("Player").AddComponent<ChunkAnchor>();
    anchor.chunkReach = IVec3(2, 1, 2);
    anchor.transform().SetPosition(h.world->ToScene(Vec3(400, 40, 8)));
    const IVec3 area = VoxelWorld::ChunkCoord(Vec3(400, 40, 8));
    anchor.SetEnabled(false);
    h.rt.StepFor(1);
    EXPECT_EQ(LoadedByDistance(*h.world, area), (std::array<int, 3>{0, 0, 0}));
    anchor.SetEnabled(true);
    h.rt.StepFor(1);
    EXPECT_EQ(LoadedByDistance(*h.world, area), (std::array<int, 3>{1, 26, 48}));

    h.rt.scene().Destroy(&h.world->object());
    h.rt.StepFor(0.1f);
    VoxelWorld& next = h.rt.scene().CreateObject("World").AddComponent<VoxelWorld>();
    next.SetPivot(test::kTestPivot);
    next.unloadDistantChunks = false;
    next.chunksPerFrame = 3;
    h.rt.StepFor(1);
    EXPECT_EQ(LoadedByDistance(next, area), (std::array<int, 3>{1, 26, 48}));
}

// Anchors standing together and walking back and forth across chunk borders, with the workers
// generating: once everything is loaded, every chunk was generated once.
TEST(ChunkStreaming, ManyAnchorsOverManyFramesAskForEachChunkOnce) {
    test::WorldHolder h;
    VoxelWorld& w = *h.world;
    w.generationWorkers = 2;
    h.rt.Step(1.0f / 60);
    const Vec3 spots[] = {Vec3(200, 20, 8), Vec3(232, 20, 40), Vec3(-180, 20, 90)};
    std::vector<ChunkAnchor*> anchors;
    for (int i = 0; i < 24; ++i) {
        auto& anchor = h.rt.scene().CreateObject("Player").AddComponent<ChunkAnchor>();
        anchor.chunkReach = IVec3(2, 1, 2);
        anchors.push_back(&anchor);
    }
    auto allThere = [&] {
        for (const Vec3& s : spots)
            for (float step : {-12.0f, 12.0f})
                if (LoadedByDistance(w, VoxelWorld::ChunkCoord(s + Vec3(step, 0, 0))) !=
                    std::array<int, 3>{1, 26, 48})
                    return false;
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int f = 0; f < 20000 && !(f > 120 && allThere()) && std::chrono::steady_clock::now() < deadline;
         ++f) {
        for (size_t i = 0; i < anchors.size(); ++i) {
            const float step = (f / 7 + int(i)) % 2 ? 12.0f : -12.0f;  // a chunk border between
            anchors[i]->transform().SetPosition(w.ToScene(spots[i % 3] + Vec3(step, 0, 0)));
        }
        h.rt.Step(1.0f / 60);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(allThere());
    // Let whatever is still on the workers arrive.
    for (int f = 0; f < 2000 && w.generationJobs() != w.chunkCount(); ++f) {
        h.rt.Step(1.0f / 60);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(w.generationJobs(), w.chunkCount());
}

// The workers' queue, run on the calling thread alone: nearest first, the first asked first
// among equals, and dropped jobs never made.
TEST(GenerationPool, TakesTheNearestJobFirstAndDropsWhatIsNoLongerWanted) {
    std::shared_ptr<const Content> content = test::SourceContent();
    GenerationPool pool(content, 0);
    TerrainGenerator generator(content);
    auto steps = std::make_shared<const std::vector<TerrainStep>>(generator.steps());
    const std::pair<int, int> asked[] = {{5, 5}, {1, 1}, {3, 3}, {2, 1}, {4, 0}, {6, 2}};  // x, priority
    for (auto [x, priority] : asked)
        pool.Request(GenerationPool::Job{IVec3(x, 1, 0), 1, priority, generator.version(), steps, false});
    std::vector<IVec3> dropped;
    pool.Drop([](const GenerationPool::Job& job) { return job.coord.x == 3 || job.coord.x == 6; }, dropped);
    std::sort(dropped.begin(), dropped.end(), [](const IVec3& a, const IVec3& b) { return a.x < b.x; });
    EXPECT_EQ(dropped, (std::vector<IVec3>{IVec3(3, 1, 0), IVec3(6, 1, 0)}));
    pool.HelpUntilDone();
    std::vector<GenerationPool::Finished> finished;
    std::vector<WalkableJob::Result> walkable;
    pool.TakeFinished(finished, walkable);
    std::vector<int> order;
    for (const GenerationPool::Finished& f : finished) order.push_back(f.job.coord.x);
    EXPECT_EQ(order, (std::vector<int>{4, 1, 2, 5}));
}

}  // namespace
}  // namespace gh
