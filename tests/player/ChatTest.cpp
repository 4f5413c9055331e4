// Chat: console lines go to every other player with the sender's name, in cyan; commands and
// markup stay home; the server strips tags, cuts long lines and holds a player to 5 lines in 5 s.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/net/NetObject.h"
#include "player/ChatLine.h"
#include "tests/world/GameCluster.h"

namespace gh::test {
namespace {

// Submits text at one client's console, steps the cluster and then searches the console of the
// other client for what arrived. Shows compares whole lines, colour tags included, so tests build
// the expected text from the name that NameOf reads off the sender's own player. The last test
// needs no cluster and calls ChatLine::Clean directly.
struct Chat : ::testing::Test {
    GameCluster game{2};
    void SetUp() override { ASSERT_TRUE(game.JoinAll()); }
    void Type(int client, const std::string& line) {
        RuntimeScope scope(game.client(client));
        GameCluster::Voxels(game.client(client))->console().SubmitLine(line);
    }
    static bool Shows(Runtime& rt, const std::string& text) {
        auto lines = ConsoleLines(rt);
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    std::string NameOf(int client) {
        RuntimeScope scope(game.client(client));
        NetObject* own = GameCluster::Manager(game.client(client))->client().ownPlayer();
        return own->object().GetComponent<NetworkPlayer>()->playerName.get();
    }
};

TEST_F(Chat, ALineReachesTheOthersInCyanWithTheSendersName) {
    const std::string sender = NameOf(0);
    Type(0, "ahoy");
    game.Step(5);
    const std::string shown = "<color=cyan>" + sender + ": ahoy</color>";
    EXPECT_TRUE(Shows(game.client(1), shown));
    EXPECT_FALSE(Shows(game.client(0), shown));  // not echoed back to its sender
    VoxelWorld* world = GameCluster::Voxels(game.client(1));
    ASSERT_NE(world->console().currentMessage(), nullptr);
    EXPECT_FLOAT_EQ(world->console().currentMessage()->duration, 4);
}

TEST_F(Chat, CommandsAndMarkupAreNotSent) {
    Type(0, "/time");
    Type(0, "<color=yellow>Player9 has joined.</color>");
    game.Step(5);
    // Looks for the colour that relayed chat wears, so other lines may stand in this console
    // without failing the test.
    for (const std::string& line : ConsoleLines(game.client(1)))
        EXPECT_EQ(line.find("cyan"), std::string::npos) << line;
}

TEST_F(Chat, TheServerStripsTagsAndCutsLongLines) {
    const std::string sender = NameOf(0);
    // Taking out only the inner <b> would join the rest into a working <color=yellow> tag, so the
    // outer one must go as well.
    Type(0, "hi <color=red>there</color> <<b>color=yellow>friend");
    // The 200 that remain count the text alone, without the sender's name and the colour tags.
    Type(0, std::string(250, 'x'));
    game.Step(5);
    EXPECT_TRUE(Shows(game.client(1), "<color=cyan>" + sender + ": hi there friend</color>"));
    EXPECT_TRUE(Shows(game.client(1), "<color=cyan>" + sender + ": " + std::string(200, 'x') + "</color>"));
}

TEST_F(Chat, APlayerMaySendFiveLinesInFiveSeconds) {
    // All eight are typed before the cluster steps, so they fall into one window: five pass, and
    // the three refused ones share a single warning.
    for (int i = 0; i < 8; ++i) Type(0, "line " + std::to_string(i));
    game.Step(5);
    int arrived = 0;
    for (const std::string& line : ConsoleLines(game.client(1)))
        arrived += line.find(": line ") != std::string::npos;
    EXPECT_EQ(arrived, 5);
    EXPECT_EQ(game.server().log().Count(LogLevel::Warning), 1);
    game.StepSeconds(5);
    Type(0, "later");
    game.Step(5);
    EXPECT_TRUE(Shows(game.client(1), "<color=cyan>" + NameOf(0) + ": later</color>"));
}

TEST(ChatLineTest, TagsGoAndCutsFallBetweenCharacters) {
    // The cut runs from one bracket to the other and keeps the spaces on both sides, hence two in
    // a row.
    EXPECT_EQ(ChatLine::Clean("a < b > c"), "a  c");
    EXPECT_EQ(ChatLine::Clean("x < y"), "x < y");  // no closing bracket: no tag
    EXPECT_EQ(ChatLine::Clean("<<b>color=red>x"), "x");
    std::string accents;
    for (int i = 0; i < 150; ++i) accents += "é";  // two bytes each
    std::string cut = ChatLine::Clean(accents);
    EXPECT_EQ(cut.size(), 200u);
    EXPECT_EQ(cut, accents.substr(0, 200));
    // The single byte in front shifts the pairs: 1 + 99 * 2 = 199, and the next character would
    // end at 201, past the limit of 200.
    std::string odd = "x" + accents;
    EXPECT_EQ(ChatLine::Clean(odd).size(), 199u);  // never half a character
}

}  // namespace
}  // namespace gh::test
