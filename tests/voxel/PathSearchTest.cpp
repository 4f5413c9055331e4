// Searches over a generated island keep finding the same cells after the same number of
// expanded cells, however the search is stored and cut into turns: creatures walk as they did.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/voxel/PathSearch.h"
#include "tests/voxel/VoxelFixture.h"

namespace gh {
namespace {

uint64_t PathDigest(const std::vector<Vec3>& path) {
    uint64_t h = 1469598103934665603ull;
    for (const Vec3& p : path)
        for (float v : {p.x, p.y, p.z}) h = (h ^ uint64_t(int64_t(v * 2))) * 1099511628211ull;
    return h;
}

TEST(PathSearch, SearchesOnAnIslandFindWhatTheyAlwaysFound) {
    test::WorldHolder h(test::kTestPivot, 5);
    VoxelWorld& w = *h.world;
    h.rt.Step(1.0f / 60);
    h.rt.StepFor(1);  // walkable data for the generated chunks
    struct Case {
        Vec3 from, to;
        int expanded;
        bool reached;
        uint64_t digest;  // of the path's cells, taken when the open list was a plain binary heap
    };
    const Case cases[] = {
        {{-59.5f, 20, -59.5f}, {-48.5f, 21, -54.5f}, 12, true, 0x3f3ced9521eaa1d9ull},
        {{14.5f, 24, 46.5f}, {-26.5f, 26, 3.5f}, 1725, true, 0x9cd7691c107c3dddull},
        {{-31.5f, 27, 32.5f}, {-4.5f, 23, -58.5f}, 2393, true, 0x7afa51938696ff39ull},
        {{24.5f, 25, -23.5f}, {-36.5f, 24, 53.5f}, 3496, true, 0x8ace43c07b88618full},
        // Goals out of reach: given up once no nearer cell turns up, or cut off at the limit.
        {{51.5f, 37, -20.5f}, {44.5f, 28, 32.5f}, 195, false, 0x4634c9819b731ebull},
        {{15.5f, 37, 15.5f}, {56.5f, 37, 20.5f}, 848, false, 0x84489dc7647a43bbull},
        {{43.5f, 34, -12.5f}, {-19.5f, 36, 16.5f}, 2295, false, 0x5b6327cd5c1aece5ull},
        {{-58.5f, 20, 29.5f}, {34.5f, 28, -37.5f}, 4000, false, 0xa58b39edec2eae31ull},
        {{44.5f, 29, -43.5f}, {-56.5f, 20, 33.5f}, 4000, false, 0x72719a02d6ff8fafull},
        // Starts the search cannot leave.
        {{-40.5f, 28, -48.5f}, {-31.5f, 34, 28.5f}, 21, false, 0x36b1bb443f1661bfull},
        {{52.5f, 28, -51.5f}, {7.5f, 25, 49.5f}, 21, false, 0xef2c7e2b3a24ca45ull},
    };
    PathSearch search;  // one for all, as the world lends them
    std::vector<Vec3> path;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x << "," << c.from.z << " to " << c.to.x << "," << c.to.z);
        for (int perTurn : {1 << 20, 61}) {
            w.pathCellsPerFrame = perTurn;
            ASSERT_TRUE(w.BeginPath(search, c.from, c.to, 4000));
            for (int i = 0; i < 200 && !w.ContinuePath(search); ++i) h.rt.Step(1.0f / 60);
            search.Path(path);
            EXPECT_EQ(search.expanded(), c.expanded);
            EXPECT_EQ(search.reached(), c.reached);
            EXPECT_EQ(PathDigest(path), c.digest) << std::hex << PathDigest(path);
        }
    }
}

// The walkable data keeps the solid voxels a search reads for headroom: they follow every edit,
// and a search reads the same from them as from the voxels while they are being rebuilt.
TEST(PathSearch, HeadroomFollowsVoxelsPlacedAndTakenAway) {
    test::WorldHolder h;
    VoxelWorld& w = *h.world;
    h.rt.Step(1.0f / 60);
    const VoxelType* stone = w.FindVoxelType("Stone");
    // A floor (top at y 70) with a ledge one voxel high across z 12, open past x 17.
    for (int z = 0; z < 24; ++z)
        for (int x = 0; x < 24; ++x) {
            w.PlaceVoxel(Vec3(x, 69, z), stone);
            if (z == 12 && x < 18) w.PlaceVoxel(Vec3(x, 70, z), stone);
        }
    h.rt.StepFor(0.5f);
    const Vec3 from(4.5f, 70, 4.5f), to(4.5f, 70, 20.5f);
    auto find = [&] {
        std::vector<Vec3> path;
        EXPECT_TRUE(w.FindPath(from, to, path));
        EXPECT_FALSE(path.empty());
        return path;
    };
    auto overTheLedge = [](const std::vector<Vec3>& path) {
        return std::any_of(path.begin(), path.end(), [](const Vec3& p) { return p.y == 71; });
    };
    const std::vector<Vec3> open = find();
    EXPECT_TRUE(overTheLedge(open));
    // A ceiling two voxels over the row before the ledge: no head room to step up or down.
    auto ceiling = [&](bool on) {
        for (int x = 0; x < 24; ++x)
            if (on)
                w.PlaceVoxel(Vec3(x, 72, 11), stone);
            else
                w.DestroyVoxel(Vec3(x, 72, 11));
    };
    ceiling(true);
    const std::vector<Vec3> fromVoxels = find();
    EXPECT_FALSE(overTheLedge(fromVoxels));
    h.rt.StepFor(0.5f);
    EXPECT_TRUE(w.IsNavReady(Vec3(4.5f, 72.5f, 11.5f)));
    EXPECT_EQ(find(), fromVoxels);
    ceiling(false);
    EXPECT_EQ(find(), open);
    h.rt.StepFor(0.5f);
    EXPECT_EQ(find(), open);
}

}  // namespace
}  // namespace gh
