// Round entries on the wire, and what a client does with a round it cannot read.
#include <gtest/gtest.h>

#include <limits>

#include "platform/net/TransformRounds.h"
#include "platform/net/TransformSync.h"
#include "tests/net/NetTestTypes.h"
#include "tests/support/net/NetCluster.h"

namespace gh::test {
namespace {

using Entry = TransformRounds::Entry;

TEST(TransformRoundsTest, EntriesComeBackWithIdsIndexesAndAges) {
    const Entry entries[] = {
        {1, 0, 0, {1, 2, 3}, math::Identity()},
        {1, 6, 0.0375, {0, 0, 0}, math::Euler(0, 45, 0)},  // same object, another component
        {300, 7, 0, {-4, 5, 600}, math::Euler(30, 0, 0)},  // the index that needs its own byte
        {70000, 200, 1.5, {1e6f, 0, 0}, math::Euler(10, 20, 30)},
    };
    NetWriter w;
    NetworkId previous = 0;
    for (const Entry& e : entries) TransformRounds::WriteEntry(w, previous, e);
    NetReader r(w.data());
    previous = 0;
    for (const Entry& e : entries) {
        Entry back;
        ASSERT_TRUE(TransformRounds::ReadEntry(r, previous, back));
        EXPECT_EQ(back.id, e.id);
        EXPECT_EQ(back.index, e.index);
        EXPECT_NEAR(back.age, e.age, 0.00051);  // whole milliseconds
        EXPECT_LE(glm::length(back.position - e.position), 0.02f);
        EXPECT_LT(math::Angle(back.rotation, e.rotation), 0.2f);
    }
    EXPECT_TRUE(r.atEnd());
}

TEST(TransformRoundsTest, EntriesNamingNoObjectOrCutShortFail) {
    NetWriter whole;
    NetworkId previous = 0;
    TransformRounds::WriteEntry(whole, previous, Entry{5, 1, 0.02, {1, 2, 3}, math::Euler(10, 20, 30)});
    const std::vector<uint8_t> bad[] = {
        {0x00, 0x00},                          // id 0
        {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00},  // an id past the largest, after id 5
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        NetReader r(bad[i]);
        NetworkId before = i == 0 ? 0 : 5;
        Entry e;
        EXPECT_FALSE(TransformRounds::ReadEntry(r, before, e)) << i;
    }
    for (size_t n = 0; n < whole.size(); ++n) {
        NetReader r(whole.data().first(n));
        NetworkId before = 0;
        Entry e;
        EXPECT_FALSE(TransformRounds::ReadEntry(r, before, e)) << n << " bytes";
    }
}

// A round the server could not have written closes the client's connection with a line in its
// log; the server and its other client go on.
TEST(TransformRoundsTest, AClientClosesOnARoundItCannotRead) {
    auto round = [](double time, std::vector<uint8_t> entries) {
        NetWriter w;
        w.Write(time);
        w.Append(entries.data(), entries.size());
        return std::vector<uint8_t>(w.data().begin(), w.data().end());
    };
    struct Case {
        const char* what;
        bool nameTheCrate;  // the entries follow an entry for the crate's component 0
        std::vector<uint8_t> entries;
        double time;
        const char* logged;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"a clock that is not a number", false, {}, nan, "malformed transform round"},
        {"an entry cut short", false, {0x05, 0x01, 0x10}, 1, "malformed transform round"},
        {"a component that is not a transform", true, {}, 1, "does not stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClusterOptions o;
        o.clients = 2;
        o.setup = [](Runtime& rt, int index) -> NetworkManager& { return MakeManager(rt, index, "secret"); };
        NetCluster cluster(o);
        ASSERT_TRUE(cluster.ConnectAll());
        SceneObject* crate = nullptr;
        {
            RuntimeScope scope(cluster.server());
            crate = cluster.server().templates().Spawn("Crate");
            ASSERT_TRUE(cluster.serverManager().Spawn(crate));
        }
        ASSERT_TRUE(cluster.StepUntil([&] { return FindCrate(cluster.client(0)) != nullptr; }));
        std::vector<uint8_t> entries;
        if (c.nameTheCrate) {
            NetWriter w;
            NetworkId previous = 0;
            // The crate carries no transform stream: its component 0 is the crate itself.
            TransformRounds::WriteEntry(
                w, previous,
                Entry{crate->GetComponent<NetObject>()->networkId(), 0, 0, {1, 2, 3}, {1, 0, 0, 0}});
            entries.assign(w.data().begin(), w.data().end());
        }
        entries.insert(entries.end(), c.entries.begin(), c.entries.end());
        Connection* first = cluster.serverManager().server().connections().begin()->second.get();
        first->SendRaw(wire::kTransformRound, round(c.time, entries));
        cluster.Step(3);
        EXPECT_TRUE(cluster.client(0).log().Contains(LogLevel::Error, c.logged));
        EXPECT_FALSE(cluster.clientManager(0).client().isConnected());
        EXPECT_TRUE(cluster.clientManager(1).client().isConnected());
    }
}

}  // namespace
}  // namespace gh::test
