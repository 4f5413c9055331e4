// Real processes over UDP on 127.0.0.1: a dedicated server keeps its world in a folder, and a
// server restarted on that folder gives a new bot every earlier edit.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/world/GameCluster.h"
#include "world/WorldStore.h"

namespace gh::test {
namespace {

// Three chunks edited by a server of our own, written into the world folder as a server would.
void EditWorld(const std::string& folder) {
    GameCluster game(0);
    ASSERT_TRUE(game.Launch());
    RuntimeScope scope(game.server());
    VoxelWorld* v = GameCluster::Voxels(game.server());
    std::string error;
    auto store = WorldStore::Open(folder, error);
    ASSERT_TRUE(store) << error;
    const VoxelType* stone = v->FindVoxelType("Stone");
    std::vector<uint8_t> buffer;
    for (int i = 0; i < 3; ++i) {
        v->PlaceVoxel(Vec3(16.0f * i + 3, 40, 5), stone);
        Chunk* c = v->GetChunk(Vec3(16.0f * i + 3, 40, 5));
        int n = v->EncodeChunk(c, buffer);
        store->Put(c->coord, std::span<const uint8_t>(buffer.data(), size_t(n)));
    }
}

TEST(WorldFolderEndToEnd, ARestartedServerGivesANewBotEveryEarlierEdit) {
    TempDir dir;
    const std::string world = dir.File("island");
    EditWorld(world);
    int port = FreeUdpPort();
    std::vector<std::string> env{"GULLHAVEN_DATA_DIR=" + dir.File("data"), "GULLHAVEN_PASSWORD="};
    for (int run = 0; run < 2; ++run) {
        const std::string name = "server" + std::to_string(run);
        ChildProcess server(
            GH_BINARY,
            {"server", "--port", std::to_string(port), "--world", world, "--seed", "77", "--seconds", "120"},
            dir.path(), env, dir.File(name + ".out"), dir.File(name + ".err"));
        // The program's own line comes after the world is loaded; the network layer's comes before.
        ASSERT_TRUE(server.WaitForText(dir.File(name + ".err"), "dedicated server listening on port", 30))
            << ReadFile(dir.File(name + ".err"));
        std::string log = ReadFile(dir.File(name + ".err"));
        EXPECT_NE(log.find("world loaded from " + world + "/world.sqlite: 3 changed chunks"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("seed 77"), std::string::npos) << log;

        std::string report = dir.File("bot" + std::to_string(run) + ".json");
        int code = ChildProcess::Run(
            GH_BINARY, {"bot", "127.0.0.1:" + std::to_string(port), "--seconds", "3", "--report", report},
            dir.path(), env, dir.File("bot.out"));
        auto parsed = nlohmann::json::parse(ReadFile(report), nullptr, false);
        EXPECT_EQ(code, 0) << parsed.dump(2);
        EXPECT_EQ(parsed["bots"][0]["modifiedChunksReceived"], 3) << run;
        server.Terminate();
        EXPECT_EQ(server.Wait(20), 0);
        EXPECT_NE(ReadFile(dir.File(name + ".err")).find("world saved to"), std::string::npos);
    }
}

}  // namespace
}  // namespace gh::test
