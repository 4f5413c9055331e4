// A client whose player never comes gives up with a reason instead of waiting for ever.
#include "app/ClientOutcome.h"

#include <gtest/gtest.h>

#include "tests/world/GameCluster.h"

namespace gh::test {
namespace {

TEST(ClientOutcomeTest, APlayerThatNeverComesIsGivenUpAfterTenSeconds) {
    GameCluster game(1);
    {
        // A server that has no player to make.
        CustomNetworkManager* server = GameCluster::Manager(game.server());
        server->playerTemplates.clear();
        server->playerTemplate = nullptr;
    }
    ASSERT_TRUE(game.Launch());
    {
        RuntimeScope scope(game.client(0));
        ASSERT_TRUE(game.net().StartClient(0));
    }
    Runtime& client = game.client(0);
    ClientOutcome outcome(*GameCluster::Manager(client));
    double connectedAt = -1;
    ASSERT_TRUE(game.StepUntil(
        [&] {
            RuntimeScope scope(client);
            bool going = outcome.Check(client.clock().realTime());
            if (outcome.everConnected() && connectedAt < 0) connectedAt = client.clock().realTime();
            return !going;
        },
        60 * 15));
    EXPECT_GE(client.clock().realTime() - connectedAt, ClientOutcome::kPlayerTimeout);
    EXPECT_FALSE(outcome.playerArrived());
    EXPECT_EQ(outcome.message(), "the server sent no player within 10 s");
    EXPECT_EQ(outcome.exitCode(), 1);
    EXPECT_FALSE(GameCluster::Manager(client)->client().active());
}

}  // namespace
}  // namespace gh::test
