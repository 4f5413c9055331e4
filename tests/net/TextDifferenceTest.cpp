// Text fields travel as what differs from the value the client was sent last: round trips of
// edits, bad differences refused, a client's own writes kept out of the base, and a joiner that
// took a newer full state than the others getting the whole text.
#include "platform/net/TextDifference.h"

#include <gtest/gtest.h>

#include "platform/engine/Random.h"
#include "tests/net/NetTestTypes.h"
#include "tests/support/net/NetCluster.h"

namespace gh::test {
namespace {

// The difference alone, as the raw bytes that turn `held` into `next`; nothing in it names `held`,
// so the reader must bring the same text.
std::vector<uint8_t> Written(std::string_view held, std::string_view next) {
    NetWriter w;
    TextDifference::Write(w, held, next);
    return std::vector<uint8_t>(w.data().begin(), w.data().end());
}

// `out` starts as "stale" so that a Read which leaves it alone, or adds to it, can't pass.
// Reaching the end shows that the difference marks its own length: in a message, other fields may
// follow it.
std::string ReadBack(std::span<const uint8_t> bytes, std::string_view held) {
    NetReader r(bytes);
    std::string out = "stale", error;
    EXPECT_TRUE(TextDifference::Read(r, held, out, error)) << error;
    EXPECT_TRUE(r.atEnd());
    return out;
}

// A table of players as the server composes it, with the given scores.
std::string Table(const std::vector<int>& scores, int dead = -1) {
    std::string t = "<color=green>Top Players</color>\n";
    for (size_t i = 0; i < scores.size(); ++i) {
        std::string line = "Player" + std::to_string(i) + ": " + std::to_string(scores[i]);
        // Only the dead row gets the colour tags, so a death adds 19 bytes around a row whose
        // words stay the same. The default of -1 matches no row.
        t += (int(i) == dead ? "<color=red>" + line + "</color>" : line) + "\n";
    }
    return t;
}

TEST(TextDifferenceTest, EditsAnywhereComeBackWholeAndNoLargerThanTheText) {
    const std::string table = "<color=green>Top Players</color>\nAda: 40\nBo: 20\nCy: 0\n";
    struct Case {
        const char* what;
        std::string held, next;
        size_t size;  // bytes of the difference
    };
    // A difference is a count of edits, then for each edit the bytes to keep, the bytes to drop
    // and the length of the new text, followed by that text; what is left of the held value is
    // kept unsaid. Green to red keeps the 7 bytes of "<color=", drops 5 and adds 3: one count,
    // three numbers and "red", 4 + 3 bytes. A count of 0 means that the whole value follows with
    // its length, hence 2 + size from empty. An unchanged text still costs one edit that drops and
    // adds nothing.
    const Case cases[] = {
        {"edit at the start", table, "<color=red>" + table.substr(13), 4 + 3},
        {"edit in the middle", table, "<color=green>Top Players</color>\nAda: 40\nBo: 1020\nCy: 0\n", 4 + 2},
        {"edit at the end", table, table + "Di: 0\n", 4 + 6},
        {"from empty", "", table, 2 + table.size()},
        {"shrinking to nothing", table, "", 2},
        {"unchanged", table, table, 4},
        {"a run that grows", "aaaa", "aaaaaa", 4 + 2},
        {"a run that shrinks", "aaaaaa", "aaaa", 4},
        {"two edits", table, "<color=green>Top Players</color>\nAda: 41\nBo: 20\nCy: 7\n", 1 + 4 + 4},
        {"a line gone and one come", table, "<color=green>Top Players</color>\nBo: 20\nCy: 0\nEd: 9\n",
         1 + 3 + 3 + 6},
        {"lines without ends", "abc", "abd", 4 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = Written(c.held, c.next);
        NetWriter whole;
        whole.Write(c.next);
        // Whatever the edit, a difference may not cost more than writing the field plainly would.
        EXPECT_LE(bytes.size(), whole.size());
        EXPECT_EQ(ReadBack(bytes, c.held), c.next);
        EXPECT_EQ(bytes.size(), c.size);  // each count fits one byte here
    }
}

TEST(TextDifferenceTest, ATableChangedInRowsFarApartGoesAsThoseRows) {
    std::vector<int> scores(100, 0);
    // Rows 3, 7 and 90 differ between the two tables. Even sent as whole rows they are 12 + 30 +
    // 12 = 54 bytes of text, which leaves up to 15 for the counts under the limit of 70; one edit
    // spanning rows 3 to 90 would need about a thousand.
    const std::string held = Table(scores, 90);
    scores[3] = 20;
    const std::string next = Table(scores, 7);  // one row scored, one died, the one dead came back
    const std::vector<uint8_t> bytes = Written(held, next);
    EXPECT_EQ(ReadBack(bytes, held), next);
    EXPECT_LT(bytes.size(), 70u) << "of a table of " << next.size();
}

TEST(TextDifferenceTest, RandomEditsOfLinesComeBackWhole) {
    Random random(11);
    // So few different lines make many repeats, where a match can be made with the wrong one of
    // several equal lines. "c" has no line end and runs into whatever follows it, so the pieces
    // here are not always the lines of the joined text.
    const char* words[] = {
        "a\n", "b\n", "\n", "Player1: 0\n", "Player2: 20\n", "c", "<color=red>x</color>\n"};
    auto line = [&] { return std::string(words[random.Between(0, 6)]); };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> lines;
        for (int i = random.Between(0, 60); i > 0; --i) lines.push_back(line());
        std::string held;
        for (const std::string& l : lines) held += l;
        for (int edits = random.Between(0, 50); edits > 0; --edits) {
            // `at` may be one past the last line: an insertion there appends, while erasing or
            // replacing has to be skipped. This also covers an empty list.
            const size_t at = size_t(random.Between(0, int(lines.size())));
            switch (random.Between(0, 2)) {
                case 0:
                    lines.insert(lines.begin() + long(at), line());
                    break;
                case 1:
                    if (at < lines.size()) lines.erase(lines.begin() + long(at));
                    break;
                default:
                    if (at < lines.size()) lines[at] = line();
                    break;
            }
        }
        std::string next;
        for (const std::string& l : lines) next += l;
        const std::vector<uint8_t> bytes = Written(held, next);
        EXPECT_EQ(ReadBack(bytes, held), next);
        NetWriter whole;
        whole.Write(next);
        EXPECT_LE(bytes.size(), whole.size());
    }
}

TEST(TextDifferenceTest, DifferencesThatDoNotFitTheHeldValueAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // All are read against the 3 bytes of "abc". {1, 2, 2, 0} is one edit that keeps 2 and drops
    // 2, so each number fits alone but their sum of 4 does not. Counts take 7 bits a byte, low
    // bits first: 200, 1 is 72 + 128 = 200. In the case of two edits the first leaves 1 byte, and
    // the second wants to keep 2.
    const Case cases[] = {
        {"keeps more than held", {1, 4, 0, 0}},
        {"keeps and drops together more than held", {1, 2, 2, 0}},
        {"drops more than held", {1, 0, 200, 1, 0}},
        {"a second edit past what the first left", {2, 2, 0, 0, 2, 0, 0}},
        {"a count past 32 bits", {1, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0}},
        {"bytes past the message", {1, 0, 0, 5, 'x', 'y'}},
        {"more edits than the message holds", {3, 0, 0, 0}},
        {"cut short", {1, 1}},
        {"empty", {}},
        {"a whole value cut short", {0, 5, 'x'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetReader r(c.bytes);
        std::string out, error;
        EXPECT_FALSE(TextDifference::Read(r, "abc", out, error));
        EXPECT_FALSE(error.empty());
        // Numbers that parse but don't fit the held value must fail the reader too, so that a
        // caller checking only the reader stops there.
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
    // Set before Spawn, so that clients first meet the crate with this label.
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
    // At f = 7 a joiner may be given "7|xxx..." while the others get "xxx...7". The change from
    // "xxx...6" keeps 300 bytes, drops 1 and adds "7". On the joiner's 302 bytes that fits without
    // an error and yields a garbled text, which is why the test compares texts as well as looking
    // for refusals.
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
    // frame() advances `f`, which therefore also limits the wait to 600 frames.
    for (; f < 600 && !joiner;) {
        frame();
        joiner = FindCrate(cluster.client(late));
    }
    ASSERT_NE(joiner, nullptr);
    // The text goes on changing after the joiner has its crate, so that later changes have to
    // reach it as well. Once these frames end `f` stands still, the hook writes the same text each
    // time, and the copies can catch up.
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
        // The server's change drops the 4 bytes of "Wood" and adds "Stone". Applied to "Pick",
        // also 4 bytes long, it would be accepted and leave just "Stone", so only the final text
        // tells the right base from the wrong one.
        copy->label = std::string("Pick");  // a client's own guess, shorter than what it was sent
    }
    {
        RuntimeScope scope(cluster.server());
        server->label = std::string("Stone Block");  // keeps " Block" of "Wood Block"
    }
    EXPECT_TRUE(cluster.StepUntil([&] {
        // Looked up afresh at each step, so the check doesn't rest on a pointer to a copy that may
        // have been replaced.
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
    // The label's change keeping 2 and dropping 2 bytes of the 3 the client holds.
    NetWriter state;
    // The message is built by hand because the server's own writer would not produce such a
    // difference: object id, component index, the size of the changes, then the changes. They get
    // a writer of their own since their size goes first.
    state.Write(uint32_t(server->networkId()));
    state.Write(uint8_t(server->componentIndex()));
    NetWriter changes;
    changes.Write(server->label.bit());
    // The length is given because the last byte is a zero, which would end a C string early. One
    // edit keeps 2, drops 2 and adds nothing: 4 bytes out of the 3 in "box".
    changes.Append("\x01\x02\x02\x00", 4);
    state.Write(uint32_t(changes.size()));
    state.Append(changes.data().data(), changes.size());
    {
        RuntimeScope scope(cluster.server());
        cluster.serverManager().server().connections().begin()->second->SendRaw(wire::kState, state.data());
    }
    ASSERT_TRUE(cluster.StepUntil([&] { return !cluster.clientManager(0).client().isConnected(); }));
    EXPECT_TRUE(cluster.client(0).log().Contains(LogLevel::Warning, "refused replicated state"));
    // The refusal ends that client's connection only; the server goes on.
    EXPECT_TRUE(cluster.serverManager().server().active());
}

}  // namespace
}  // namespace gh::test
