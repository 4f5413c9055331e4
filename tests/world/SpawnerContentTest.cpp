// The world's spawners as data: the shipped file, bad files refused with the entry named, and a
// dedicated server on a large island whose spawners bring the shipped creatures around a player.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "creatures/CreatureContent.h"
#include "creatures/NetworkMob.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/voxel/AreaSpawner.h"
#include "platform/voxel/NavAgent.h"
#include "tests/support/TempDir.h"
#include "tests/world/GameCluster.h"
#include "world/ServerRepeatingSpawner.h"
#include "world/SpawnerContent.h"

namespace gh::test {
namespace {

TEST(SpawnerContentTest, EveryShippedCreatureNamesAKnownSpawner) {
    std::string error;
    auto spawners = SpawnerContent::Load(GH_CONTENT_DIR, error);
    ASSERT_TRUE(spawners) << error;
    // The exact count makes a spawner that is added to or lost from the shipped file show up here.
    EXPECT_EQ(spawners->spawners().size(), 5u);
    auto creatures = CreatureContent::Load(GH_CONTENT_DIR, error);
    ASSERT_TRUE(creatures) << error;
    // A creature with an empty spawner name is not tied to any spawner, so it is passed over.
    for (const CreatureSettings& c : creatures->creatures())
        if (!c.spawner.empty()) {
            EXPECT_TRUE(SpawnerContent::KnowsName(c.spawner)) << c.templateName;
        }
}

TEST(SpawnerContentTest, AMalformedEntryIsRefusedWithItsNumberAndTheReason) {
    // Each row pairs the text of a file with a part of the message it must produce. In the second
    // row entry 0 is valid and entry 1 is at fault, which shows that entries are counted from zero
    // and that good ones before the bad one count too.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"spawners": [{"name": "dragonSpawner"}]})", "spawner 0: has the unknown name \"dragonSpawner\""},
        {R"({"spawners": [{"name": "crabSpawner"}, {"name": "birdSpawner", "checkInterval": 0}]})",
         "spawner 1: \"checkInterval\" must be above 0"},
        {R"({"spawners": [{"name": "crabSpawner", "maxCount": 2.5}]})",
         "\"maxCount\" must be a whole number"},
        {R"({"spawners": [{"name": "crabSpawner", "minDistance": 30, "areaRadius": 20}]})",
         "\"areaRadius\" must be at least \"minDistance\""},
        {R"({"spawners": [{"name": "crabSpawner", "biomes": ["beach", 4]}]})", "\"biomes\" must be a list"},
        {R"({"spawners": [{"name": "skeletonSpawner", "spawnArea": {"center": [0, 0]}}]})",
         "\"spawnArea\" needs a \"center\" and a \"size\""},
        {R"({"spawners": [{"name": "skeletonSpawner", "maxAlive": -1}]})",
         "\"maxAlive\" must be a whole number"},
        {R"({"spawner": []})", "expected an object with a list \"spawners\""},
    };
    for (auto [text, reason] : cases) {
        SCOPED_TRACE(text);
        // A new directory for each row keeps one row's file from being read by the next.
        TempDir dir;
        // The stream is a temporary, so it is closed and its text written out at the end of this
        // statement. A named stream could still hold the text in its buffer when Load opens the
        // file.
        std::ofstream(dir.File(SpawnerContent::kFileName)) << text;
        std::string error;
        EXPECT_FALSE(SpawnerContent::Load(dir.path(), error));
        // Only a part of the message is compared, so the text around the reason may change freely.
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

TEST(SpawnerContentTest, ADedicatedServerBringsCreaturesThatStayOutOfDeepWater) {
    GameClusterOptions options;
    options.spawners = true;
    GameCluster game(options);
    {
        RuntimeScope scope(game.server());
        // The dedicated flag and the island size are set before JoinAll, so they already hold when
        // the world is built.
        WorldState::isDedicatedServer = true;
        game.server().settings().SetFloat("Gullhaven_IslandSize", 2);
    }
    ASSERT_TRUE(game.JoinAll());
    WorldState* world = GameCluster::World(game.server());
    // All five pointers are checked with ASSERT because the lines below follow them, and a null
    // one would crash the test.
    ASSERT_TRUE(world->wildLifeSpawner && world->crabSpawner && world->cannibalSpawner && world->birdSpawner);
    ASSERT_TRUE(world->skeletonSpawner);
    EXPECT_TRUE(world->wildLifeSpawner->serverActive);
    EXPECT_FLOAT_EQ(world->wildLifeSpawner->spawnProbability, 0.15f);
    EXPECT_FALSE(world->skeletonSpawner->sacredVoxels.empty());
    ASSERT_EQ(world->skeletonSpawner->spawnTemplates.size(), 1u);
    EXPECT_EQ(world->skeletonSpawner->spawnTemplates[0]->name, "Skeleton");

    // This counts sightings, not creatures: one crab that lives through 30 samples adds 30. The
    // totals are therefore only compared with zero.
    std::map<std::string, int> species;
    int deepest = 0;
    float farthest = 0;
    // The world is sampled once a second for two minutes, so a creature that enters deep water and
    // leaves it between two samples goes unseen.
    for (int second = 0; second < 120; ++second) {
        game.StepSeconds(1);
        RuntimeScope scope(game.server());
        VoxelWorld* voxels = GameCluster::Voxels(game.server());
        // The player is fetched anew in each pass, and at() throws if the list has become empty.
        NetworkPlayer* player = world->networkPlayers.at(0).get();
        // Shots now and then send the pigs running over the island.
        if (second % 10 == 9) world->NotifyShoot(player->transform().position(), player);
        for (NetworkMob* mob : game.server().scene().FindComponents<NetworkMob>(true)) {
            ++species[mob->species];
            // Mobs without a NavAgent still count as sightings but are left out of the depth and
            // distance figures.
            if (!mob->object().GetComponent<NavAgent>()) continue;
            // The small lift keeps feet that rest exactly on a voxel boundary from being read as
            // part of the voxel below.
            Vec3 at = voxels->ToVoxel(mob->transform().position()) + Vec3(0, 0.1f, 0);
            // Rounding up makes the limit strict: a depth of 0.3 counts as 1 and passes, while 1.1
            // counts as 2 and fails the check at the end.
            deepest = std::max(deepest, int(std::ceil(voxels->GetWaterDepth(at))));
            farthest = std::max(farthest, glm::distance(mob->transform().position(), mob->initialPosition));
        }
    }
    // Reading a species that was never seen creates an entry of 0 in the map, so a missing one
    // fails the comparison under its own name.
    for (const char* s : {"NetworkCrab", "NetworkParrot"}) EXPECT_GT(species[s], 0) << s;
    // The wildlife spawner's species share its places: whichever come first fill them.
    EXPECT_GT(species["NetworkPig"] + species["NetworkPanther"] + species["NetworkGator"], 0);
    // At least one walker must have gone more than 10 units from its starting place. Otherwise the
    // depth check could pass with creatures that never moved.
    EXPECT_GT(farthest, 10);
    EXPECT_LE(deepest, 1);
    // Every creature of the server is on the client too.
    game.Step(30);
    // The totals of both sides are compared after 30 more frames, which let the latest arrivals
    // and removals reach the client.
    EXPECT_EQ(game.server().scene().FindComponents<NetworkMob>(true).size(),
              game.client(0).scene().FindComponents<NetworkMob>(true).size());
}

}  // namespace
}  // namespace gh::test
