// Text fields travel as what differs from the value the client was sent last: round trips of
// edits, bad differences refused, a client's own writes kept out of the base, and a joiner that
// took a newer full state than the others getting the whole text.
#include "platform/net/TextDifference.h"

#include <gtest/gtest.h>

#include "tests/net/NetTestTypes.h"
#include "tests/support/net/NetCluster.h"

namespace gh::test {
namespace {

std::vector<uint8_t> Written(std::string_view held, std::string_view next) {
    NetWriter w;
    TextDifference::Write(w, held, next);
    return std::vector<uint8_t>(w.data().begin(), w.data().end());
}

TEST(TextDifferenceTest, EditsAnywhereComeBackWholeAndNoLargerThanTheText) {
    const std::string table = "<color=green>Top Players</color>\nAda: 40\nBo: 20\nCy: 0\n";
    struct Case {
        const char* what;
        std::string held, next;
        size_t middle;  // bytes the difference carries
    };
    const Case cases[] = {
        {"edit at the start", table, "<color=red>" + table.substr(13), 3},
        {"edit in the middle", table, "<color=green>Top Players</color>\nAda: 40\nBo: 1020\nCy: 0\n", 2},
        {"edit at the end", table, table + "Di: 0\n", 6},
        {"from empty", "", table, table.size()},
        {"shrinking to nothing", table, "", 0},
        {"unchanged", table, table, 0},
        {"a run that grows", "aaaa", "aaaaaa", 2},
        {"a run that shrinks", "aaaaaa", "aaaa", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = Written(c.held, c.next);
        NetWriter whole;
        whole.Write(c.next);
        EXPECT_LE(bytes.size(), whole.size());
        NetReader r(bytes);
        std::string out = "stale", error;
        ASSERT_TRUE(TextDifference::Read(r, c.held, out, error)) << error;
        EXPECT_TRUE(r.atEnd());
        EXPECT_EQ(out, c.next);
        EXPECT_EQ(bytes.size(), 3 + c.middle);  // each count fits one byte here
    }
}

TEST(TextDifferenceTest, DifferencesThatDoNotFitTheHeldValueAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"keeps more at the front than held", {4, 0, 0}},
        {"front and back together longer than held", {2, 2, 0}},
        {"back alone longer than held", {0, 200, 1, 0}},
        {"a count past 32 bits", {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0}},
        {"bytes past the message", {0, 0, 5, 'x', 'y'}},
        {"cut short", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetReader r(c.bytes);
        std::string out, error;
        EXPECT_FALSE(TextDifference::Read(r, "abc", out, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(r.failed());
    }
}

ClusterOptions OneClient() {
    ClusterOptions o;
    o.clients = 1;
    o.setup = [](Runtime& rt, int index) -> NetworkManager& { return MakeManager(rt, index, "secret"); };
    return o;
}

Crate* SpawnCrate(NetCluster& cluster, const std::string& label) {
    RuntimeScope scope(cluster.server());
    SceneObject* o = cluster.server().templates().Spawn("Crate");
    Crate* crate = o->GetComponent<Crate>();
    crate->label = label;
    return cluster.serverManager().Spawn(o) ? crate : nullptr;
}

TEST(TextDifferenceTest, AJoinerWhoseFullStateIsNewerThanTheLastChangeGetsWholeTexts) {
    NetCluster cluster(OneClient());
    ASSERT_TRUE(cluster.ConnectAll());
    const std::string body(300, 'x');
    Crate* server = SpawnCrate(cluster, body);
    ASSERT_NE(server, nullptr);
    Crate* early = nullptr;
    ASSERT_TRUE(cluster.StepUntil([&] { return (early = FindCrate(cluster.client(0))) != nullptr; }));
    // Each frame the text is set once before the server reads its clients and again after, so
    // the joiner's full state holds a value that the others were never sent.
    int f = 0;
    cluster.server().AddFrameHook(FramePhase::Receive, [&] { server->label = body + std::to_string(f); });
    const int late = cluster.AddClient();
    ASSERT_TRUE(cluster.StartClient(late));
    Crate* joiner = nullptr;
    auto frame = [&] {
        {
            RuntimeScope scope(cluster.server());
            server->label = std::to_string(++f) + "|" + body;
        }
        cluster.Step();
    };
    for (; f < 600 && !joiner;) {
        frame();
        joiner = FindCrate(cluster.client(late));
    }
    ASSERT_NE(joiner, nullptr);
    for (int more = 0; more < 30; ++more) frame();
    // A joiner that applied a difference to the wrong value would never catch up.
    EXPECT_TRUE(cluster.StepUntil([&] {
        return early->label.get() == server->label.get() && joiner->label.get() == server->label.get();
    }));
    EXPECT_TRUE(cluster.clientManager(late).client().isConnected());
    EXPECT_FALSE(cluster.client(late).log().Contains(LogLevel::Warning, "refused replicated state"));
}

TEST(TextDifferenceTest, AValueTheClientWroteItselfIsNoBaseForTheServersDifferences) {
    NetCluster cluster(OneClient());
    ASSERT_TRUE(cluster.ConnectAll());
    Crate* server = SpawnCrate(cluster, "Wood Block");
    ASSERT_NE(server, nullptr);
    Crate* copy = nullptr;
    ASSERT_TRUE(cluster.StepUntil([&] { return (copy = FindCrate(cluster.client(0))) != nullptr; }));
    {
        RuntimeScope scope(cluster.client(0));
        copy->label = std::string("Pick");  // a client's own guess, shorter than what it was sent
    }
    {
        RuntimeScope scope(cluster.server());
        server->label = std::string("Stone Block");  // keeps " Block" of "Wood Block"
    }
    EXPECT_TRUE(cluster.StepUntil([&] {
        Crate* c = FindCrate(cluster.client(0));
        return c && c->label.get() == "Stone Block";
    }));
    EXPECT_TRUE(cluster.clientManager(0).client().isConnected());
}

TEST(TextDifferenceTest, AClientRefusesADifferenceLongerThanItsValueAndCloses) {
    NetCluster cluster(OneClient());
    ASSERT_TRUE(cluster.ConnectAll());
    Crate* server = SpawnCrate(cluster, "box");
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(cluster.StepUntil([&] { return FindCrate(cluster.client(0)) != nullptr; }));
    // The label's change keeping 2 + 2 bytes of the 3 the client holds.
    NetWriter state;
    state.Write(uint32_t(server->networkId()));
    state.Write(uint8_t(server->componentIndex()));
    NetWriter changes;
    changes.Write(server->label.bit());
    changes.Append("\x02\x02\x00", 3);
    state.Write(uint32_t(changes.size()));
    state.Append(changes.data().data(), changes.size());
    {
        RuntimeScope scope(cluster.server());
        cluster.serverManager().server().connections().begin()->second->SendRaw(wire::kState, state.data());
    }
    ASSERT_TRUE(cluster.StepUntil([&] { return !cluster.clientManager(0).client().isConnected(); }));
    EXPECT_TRUE(cluster.client(0).log().Contains(LogLevel::Warning, "refused replicated state"));
    EXPECT_TRUE(cluster.serverManager().server().active());
}

}  // namespace
}  // namespace gh::test
