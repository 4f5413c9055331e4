// The id lookup that grows without moving every entry at once: whatever it holds while its
// entries are between the old and the new table must read as a plain map would.
#include <gtest/gtest.h>

#include <unordered_map>

#include "platform/engine/IdMap.h"
#include "platform/engine/Random.h"

namespace gh {
namespace {

TEST(IdMapTest, ReadsAsAPlainMapThroughSeveralGrowthsWithRemovalsOnBothTables) {
    IdMap<int> map;
    std::unordered_map<uint64_t, int*> expected;
    std::vector<int> values(20000);
    Random random(3);
    uint64_t next = 1;
    for (int step = 0; step < 30000; ++step) {
        // Mostly new ids, as objects come; some removals of old and recent ones.
        if (expected.empty() || random.Unit() < 0.7f) {
            const uint64_t id = next++;
            int* value = &values[size_t(id % values.size())];
            map.Add(id, value);
            expected[id] = value;
        } else {
            const uint64_t id = uint64_t(random.Between(1, int(next - 1)));
            map.Erase(id);
            expected.erase(id);
        }
        if (step % 997 == 0)
            for (uint64_t id = 1; id < next + 2; ++id) {
                auto it = expected.find(id);
                ASSERT_EQ(map.Find(id), it == expected.end() ? nullptr : it->second) << "id " << id;
            }
    }
    EXPECT_EQ(map.size(), expected.size());
    for (auto& [id, value] : expected) EXPECT_EQ(map.Find(id), value);
}

}  // namespace
}  // namespace gh
