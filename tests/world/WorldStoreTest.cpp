// The world folder: changed chunks and the seed survive a restart and reach a late joiner; a
// database that cannot be read is moved aside for a fresh world.
#include "world/WorldStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/world/GameCluster.h"

namespace gh::test {
namespace {

using Raw = std::map<std::tuple<int, int, int>, std::vector<uint8_t>>;

// Every modified chunk of a runtime's world, by coordinate.
Raw ModifiedChunks(Runtime& rt) {
    RuntimeScope scope(rt);
    VoxelWorld* v = GameCluster::Voxels(rt);
    std::vector<Chunk*> chunks;
    v->GetChunks(chunks, ChunkFilter::OnlyModified);
    Raw out;
    for (Chunk* c : chunks) {
        std::vector<uint8_t> buffer;
        buffer.resize(size_t(v->EncodeChunk(c, buffer)));
        out[{c->coord.x, c->coord.y, c->coord.z}] = buffer;
    }
    return out;
}

// A server on the world folder, started, with what the folder holds.
std::unique_ptr<WorldStore> StartOnFolder(GameCluster& game, const std::string& folder,
                                          std::optional<uint32_t> seed) {
    std::string error;
    auto store = WorldStore::Open(folder, error);
    EXPECT_TRUE(store) << error;
    if (!store) return nullptr;
    RuntimeScope scope(game.server());
    WorldState* world = GameCluster::World(game.server());
    world->terrainSeed = store->Seed(seed);
    world->store = store.get();
    EXPECT_TRUE(game.Launch());
    store->ApplyTo(*GameCluster::Voxels(game.server()));
    return store;
}

TEST(WorldStoreTest, ARestartedServerHasEveryEditAndALateJoinerGetsThem) {
    TempDir dir;
    Raw before;
    {
        GameCluster game(1);
        auto store = StartOnFolder(game, dir.path(), 4242);
        ASSERT_TRUE(game.JoinAll());
        {
            RuntimeScope scope(game.server());
            VoxelWorld* v = GameCluster::Voxels(game.server());
            const VoxelType* stone = v->FindVoxelType("Stone");
            for (int i = 0; i < 3; ++i) v->PlaceVoxel(Vec3(16.0f * i + 3, 40, 5), stone);
            v->PlaceVoxel(Vec3(4, 40, 5), stone);  // a second edit of the first chunk
        }
        game.Step(3);
        before = ModifiedChunks(game.server());
        ASSERT_EQ(before.size(), 3u);
        // The client shaped its terrain from the world's seed.
        RuntimeScope scope(game.client(0));
        EXPECT_EQ(GameCluster::Voxels(game.client(0))->terrainGenerator().seed(), 4242u);
    }  // the server goes, and its store writes what is left on the way

    GameCluster game(1);
    auto store = StartOnFolder(game, dir.path(), 99);  // an existing world keeps its seed
    {
        RuntimeScope scope(game.server());
        EXPECT_EQ(GameCluster::Voxels(game.server())->terrainGenerator().seed(), 4242u);
    }
    EXPECT_EQ(ModifiedChunks(game.server()), before);
    ASSERT_TRUE(game.JoinAll());
    ASSERT_TRUE(
        game.StepUntil([&] { return GameCluster::World(game.client(0))->changedChunksReceived >= 3; }));
    game.Step(5);
    EXPECT_EQ(ModifiedChunks(game.client(0)), before);
    RuntimeScope scope(game.client(0));
    EXPECT_EQ(GameCluster::Voxels(game.client(0))->terrainGenerator().seed(), 4242u);
}

TEST(WorldStoreTest, AnUnreadableDatabaseIsMovedAsideForAFreshWorld) {
    TempDir dir;
    {
        std::ofstream junk(dir.File(WorldStore::kFileName), std::ios::binary);
        junk << std::string(4096, '\x5a');
    }
    Runtime rt;
    RuntimeScope scope(rt);
    std::string error;
    auto store = WorldStore::Open(dir.path(), error);
    ASSERT_TRUE(store) << error;
    ASSERT_FALSE(store->movedAside().empty());
    EXPECT_EQ(ReadFile(store->movedAside()), std::string(4096, '\x5a'));  // kept as it was
    EXPECT_TRUE(rt.log().Contains(LogLevel::Error, "cannot be read"));
    EXPECT_TRUE(rt.log().Contains(LogLevel::Error, "starting a fresh world"));
    // The fresh world works and keeps what it is given.
    uint32_t seed = store->Seed(std::nullopt);
    EXPECT_NE(seed, 0u);
    std::vector<uint8_t> bytes{1, 2, 3};
    store->Put(IVec3(1, 2, 3), bytes);
    store.reset();
    store = WorldStore::Open(dir.path(), error);
    ASSERT_TRUE(store) << error;
    EXPECT_TRUE(store->movedAside().empty());
    EXPECT_EQ(store->Seed(std::nullopt), seed);
    auto chunks = store->LoadChunks();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].coord, IVec3(1, 2, 3));
    EXPECT_EQ(chunks[0].bytes, bytes);
}

}  // namespace
}  // namespace gh::test
