// Every species built from its content template in a server and a client: the client's copy is
// switched off and shows where the server has the creature and how hurt it is.
#include <gtest/gtest.h>

#include "creatures/CreatureContent.h"
#include "tests/creatures/CreatureSpawn.h"
#include "world/NetworkDamageTaker.h"

namespace gh::test {
namespace {

using CreatureTemplateTest = CreatureTest;

TEST_F(CreatureTemplateTest, ClientCopiesShowTheServersPositionAndHealth) {
    std::string error;
    auto content = CreatureContent::Load(GH_CONTENT_DIR, error);
    ASSERT_TRUE(content) << error;
    PlacePlayer(StartingGround(game) + Vec3(6, 0, 0));
    for (const CreatureSettings& settings : content->creatures()) {
        SCOPED_TRACE(settings.templateName);
        NetworkMob* mob = SpawnReady<NetworkMob>(settings.templateName);
        ASSERT_TRUE(mob);
        EXPECT_EQ(mob->GetScreenName(), settings.screenName);
        {
            RuntimeScope scope(game.server());
            NetworkDamageTaker* zone = mob->object().FindInChildren<NetworkDamageTaker>(true);
            ASSERT_TRUE(zone);
            GameCluster::World(game.server())->CharacterGetDamage(zone, Player(), 3);
        }
        EXPECT_LT(mob->healthValue(), settings.maxHealth);
        game.StepSeconds(2);
        NetworkMob* copy = CopyOf(mob);
        ASSERT_TRUE(copy);
        EXPECT_FALSE(copy->enabled());
        EXPECT_EQ(copy->healthValue(), mob->healthValue());
        // The copy shows the stream 0.2 s in the past at ten snapshots a second: a flier or swimmer
        // is a few steps behind.
        EXPECT_LT(glm::distance(copy->transform().position(), mob->transform().position()), 3.2f);
        RuntimeScope scope(game.server());
        game.server().scene().Destroy(&mob->object());
    }
}

}  // namespace
}  // namespace gh::test
