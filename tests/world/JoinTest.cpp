// Joining: the password check, the character message, the player's name and the join messages.
#include <gtest/gtest.h>

#include "frontend/CharacterSelect.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/engine/Text.h"
#include "platform/net/NetObject.h"
#include "tests/world/GameCluster.h"
#include "world/AuthResponseMessage.h"

namespace gh::test {
namespace {

TEST(JoinTest, TwoPlayersJoinWithNamesAndMessagesEverywhere) {
    GameCluster game(2);
    ASSERT_TRUE(game.JoinAll());
    // Ten further frames give the names and the console lines time to reach both clients before
    // either one is examined.
    game.Step(10);
    for (int c = 0; c < 2; ++c) {
        auto players = GameCluster::Players(game.client(c));
        // Each client must hold its own player and a copy of the other one. The server's list is
        // checked separately at the end.
        ASSERT_EQ(players.size(), 2u) << "client " << c;
    }
    // Player1 was ready before Player2 registered, so it saw both; a join message reaches only
    // the clients that are in the world when it is sent.
    auto has = [](const std::vector<std::string>& lines, const std::string& name) {
        // The whole line is compared, colour tags included, so a change of wording or colour fails
        // here as much as a missing message.
        return std::find(lines.begin(), lines.end(), "<color=yellow>" + name + " has joined.</color>") !=
               lines.end();
    };
    for (int c = 0; c < 2; ++c) {
        RuntimeScope scope(game.client(c));
        auto* own = game.net().clientManager(c).client().ownPlayer()->object().GetComponent<NetworkPlayer>();
        auto lines = ConsoleLines(game.client(c));
        EXPECT_TRUE(has(lines, own->playerName.get())) << c;
        // The case is chosen by the player's own name and not by the index c, so the test does not
        // depend on which client was named first. Nothing is asked of Player2 about Player1's
        // line.
        if (own->playerName.get() == "Player1") {
            EXPECT_TRUE(has(lines, "Player2")) << c;
        }
    }
    WorldState* world = GameCluster::World(game.server());
    ASSERT_EQ(world->networkPlayers.size(), 2u);
    // The server's list keeps the order of joining, so entry 0 holds the first name given out.
    EXPECT_EQ(world->networkPlayers[0]->playerName.get(), "Player1");
    EXPECT_EQ(world->networkPlayers[1]->playerName.get(), "Player2");
}

// One row of the table. The field accepted decides both the text expected on the label and whether
// the client ends up with a player.
struct PasswordCase {
    const char* server;
    const char* client;
    bool accepted;
};

// GoogleTest finds this function by argument lookup, so it has to stay in the namespace of
// PasswordCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const PasswordCase& c, std::ostream* os) {
    *os << "server '" << c.server << "', client '" << c.client << "'";
}

class PasswordTest : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordTest, ExactAndCaseSensitive) {
    const PasswordCase& p = GetParam();
    GameCluster game(1);
    // Both passwords are in place before Launch, and the client is started only later, so no
    // request can go out with an older value.
    GameCluster::Auth(game.server())->password = p.server;
    GameCluster::Auth(game.client(0))->password = p.client;
    ASSERT_TRUE(game.Launch());
    {
        // The label is created before the client starts, so it exists when the reply arrives. It
        // is looked up again by the same name at the end.
        RuntimeScope scope(game.client(0));
        // The verdict is written on the label the menu shows.
        SceneObject& holder = game.client(0).scene().CreateObject("PasswordMessages");
        holder.AddComponent<Text>();
    }
    game.net().StartClient(0);
    game.Step(60);
    RuntimeScope scope(game.client(0));
    Text* label = game.client(0).scene().Find("PasswordMessages")->GetComponent<Text>();
    EXPECT_EQ(label->text, p.accepted ? "PASSWORD ACCEPTED" : "WRONG PASSWORD!");
    // This works in both directions: an accepted client must have a player by now, and a rejected
    // one must have none.
    EXPECT_EQ(game.net().clientManager(0).client().ownPlayer() != nullptr, p.accepted);
}

// An empty server password is a password like the others: it accepts an empty one but refuses "x".
// The pair "gull" and "gull2" shows that a matching beginning is not enough.
INSTANTIATE_TEST_SUITE_P(Passwords, PasswordTest,
                         ::testing::Values(PasswordCase{"", "", true}, PasswordCase{"gull", "gull", true},
                                           PasswordCase{"Gull", "gull", false},
                                           PasswordCase{"gull", "", false}, PasswordCase{"", "x", false},
                                           PasswordCase{"gull", "gull2", false}));

TEST(JoinTest, WrongPasswordIsDroppedOneSecondAfterTheReply) {
    GameCluster game(1);
    GameCluster::Auth(game.server())->password = "secret";
    GameCluster::Auth(game.client(0))->password = "guess";
    ASSERT_TRUE(game.Launch());
    game.net().StartClient(0);
    // This client ignores the verdict, so the server's own timing shows.
    {
        RuntimeScope scope(game.client(0));
        // With its usual handler the client would end the connection itself when the reply came,
        // as the next test shows, and the count below would reach zero too early.
        game.net().clientManager(0).client().RegisterHandler<AuthResponseMessage>(
            [](Connection&, const AuthResponseMessage&) {}, false);
    }
    ServerSide& server = game.net().serverManager().server();
    // Waiting for the connection first makes the second run from about the time of the reply and
    // not from the start of the client.
    ASSERT_TRUE(game.StepUntil([&] { return !server.connections().empty(); }));
    game.Step(2);  // the request is answered
    // The two waits enclose the one-second delay: after 0.9 s the connection must still be there,
    // after 1.1 s it must be gone.
    game.StepSeconds(0.9f);
    EXPECT_EQ(server.connections().size(), 1u) << "dropped before its second was up";
    game.StepSeconds(0.2f);
    EXPECT_TRUE(server.connections().empty());
    EXPECT_TRUE(GameCluster::World(game.server())->networkPlayers.empty());
    // The password is never written to a log.
    for (Runtime* rt : {&game.server(), &game.client(0)})
        for (const auto& line : rt->log().Recent()) {
            EXPECT_EQ(line.text.find("secret"), std::string::npos) << line.text;
            EXPECT_EQ(line.text.find("guess"), std::string::npos) << line.text;
        }
}

TEST(JoinTest, WrongPasswordEndsTheClientAtOnceAndTellsTheMenu) {
    GameCluster game(1);
    // Only the server is given a password. The client keeps its default, which does not match.
    GameCluster::Auth(game.server())->password = "secret";
    ASSERT_TRUE(game.Launch());
    game.net().StartClient(0);
    ClientSide& client = game.net().clientManager(0).client();
    // The connection has to be seen first. A client that has not connected yet also reports false,
    // so the second wait alone would end at once and prove nothing.
    ASSERT_TRUE(game.StepUntil([&] { return client.isConnected(); }));
    ASSERT_TRUE(game.StepUntil([&] { return !client.isConnected(); }, 20));
    EXPECT_FALSE(client.ownPlayer());
}

TEST(JoinTest, CharacterNumberPicksTheTemplateOrTheDefault) {
    // The last two rows lie just outside the valid numbers, which run from 0 to kCharacterCount -
    // 1. Both must fall back to the default template and not fail the join.
    struct Case {
        int character;
        const char* templateName;
    } cases[] = {
        {0, "Player0"}, {3, "Player3"}, {-1, "DefaultPlayer"}, {GameScene::kCharacterCount, "DefaultPlayer"}};
    for (const Case& c : cases) {
        GameCluster game(1);
        {
            RuntimeScope scope(game.client(0));
            // The choice has to be made before JoinAll, because the template is picked while the
            // player joins. Each row therefore gets a cluster of its own.
            CharacterSelect::selectedCharacter = c.character;
        }
        ASSERT_TRUE(game.JoinAll()) << c.character;
        WorldState* world = GameCluster::World(game.server());
        ASSERT_EQ(world->networkPlayers.size(), 1u);
        // The template is read from the server's object, which remembers what it was made from.
        const Template* made = world->networkPlayers[0]->object().sourceTemplate();
        ASSERT_TRUE(made);
        EXPECT_EQ(made->name, c.templateName) << c.character;
    }
}

TEST(JoinTest, HostPlayerComesFromTheSameCharacterMessage) {
    GameCluster game(1, true);
    {
        // The host chooses its character in the server's own runtime. The remote client's choice
        // is left alone.
        RuntimeScope scope(game.server());
        CharacterSelect::selectedCharacter = 2;
    }
    ASSERT_TRUE(game.JoinAll());
    game.Step(10);
    WorldState* world = GameCluster::World(game.server());
    ASSERT_EQ(world->networkPlayers.size(), 2u);
    // Two players are in the list, so the host's own is found through the local connection and not
    // by its position in the list.
    NetObject* own = game.net().serverManager().server().localConnection()->netObject();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->object().sourceTemplate()->name, "Player2");
}

}  // namespace
}  // namespace gh::test
