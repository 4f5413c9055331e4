// Searches over a generated island keep finding the same cells after the same number of
// expanded cells, however the search is stored and cut into turns: creatures walk as they did.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace gh
