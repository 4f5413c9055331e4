// The world object: island size, spawner rates, the player registry, system messages, the
// requests a client makes when its world is up, and chunk replication to present and late clients.
#include <gtest/gtest.h>

#include "platform/engine/StoredSettings.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/NetObject.h"
#include "platform/voxel/ChunkAnchor.h"
#include "tests/world/GameCluster.h"
#include "world/ServerRepeatingSpawner.h"

namespace gh::test {
namespace {

// Matches whole lines, colour markup included, so the caller has to pass an announcement exactly
// as the console holds it.
bool HasLine(Runtime& rt, const std::string& line) {
    auto lines = ConsoleLines(rt);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Index in the server's log of the first line holding `fragment`, or -1.
int LogIndex(Runtime& rt, const std::string& fragment) {
    // The index is a position in what Recent() returns at this moment. Two results can be compared
    // only if the log was not cleared between the calls.
    int i = 0;
    for (const auto& line : rt.log().Recent()) {
        if (line.text.find(fragment) != std::string::npos) return i;
        ++i;
    }
    return -1;
}

// Counts lines, not occurrences: a line that holds the fragment twice adds one. Callers either
// clear the log first or subtract an earlier count.
int LogCount(Runtime& rt, const std::string& fragment) {
    int n = 0;
    for (const auto& line : rt.log().Recent()) n += line.text.find(fragment) != std::string::npos;
    return n;
}

// Every case gets its own cluster, so no stored size leaks into the next. No stored value and a
// stored 0 both expect radius 0 and slope 0.15. The sizes 3 and 1.5 expect the same pair as 1, so
// a value outside the table's rows must land on the middle row and not be interpolated: 1.5 gives
// radius 50, not 75.
TEST(WorldStateTest, IslandSizeTableReachesEveryClient) {
    struct Case {
        bool stored;
        float size;
        float radius, slope;
    } cases[] = {{false, 0, 0, 0.15f},   {true, 0, 0, 0.15f}, {true, 1, 50, 0.1f},
                 {true, 2, 100, 0.075f}, {true, 3, 50, 0.1f}, {true, 1.5f, 50, 0.1f}};
    for (const Case& c : cases) {
        GameCluster game(1);
        // Stored before JoinAll, so the value is in place when the world comes up and its
        // parameters go out to the client.
        if (c.stored) game.server().settings().SetFloat("Gullhaven_IslandSize", c.size);
        ASSERT_TRUE(game.JoinAll());
        WorldState* client = GameCluster::World(game.client(0));
        EXPECT_FLOAT_EQ(client->islandRadiusParam.get(), c.radius) << c.size;
        EXPECT_FLOAT_EQ(client->islandSlopeFactor.get(), c.slope) << c.size;
        // The client shapes its island with the server's parameters.
        for (Runtime* rt : {&game.server(), &game.client(0)}) {
            // The loop visits two runtimes, and each one's world is read under its own scope.
            RuntimeScope scope(*rt);
            for (const TerrainStep& step : GameCluster::Voxels(*rt)->terrainGenerator().steps()) {
                if (step.operation != TerrainOperation::IslandShape) continue;
                EXPECT_FLOAT_EQ(step.param, c.radius);
                EXPECT_FLOAT_EQ(step.param2, c.slope);
            }
        }
    }
}

// Here a missing setting differs from a stored 0: without one the spawner gets the row of amount 1
// (interval 3, probability 0.35), while a stored 0 gives the slowest row (5 and 0.2).
TEST(WorldStateTest, SkeletonSpawnerRateFollowsTheStoredCannibalAmount) {
    struct Case {
        bool stored;
        float amount;
        float interval, probability;
    } cases[] = {{false, 0, 3, 0.35f}, {true, 0, 5, 0.2f}, {true, 1, 3, 0.35f}, {true, 2, 1, 0.5f}};
    for (const Case& c : cases) {
        GameCluster game(0);
        RuntimeScope scope(game.server());
        if (c.stored) game.server().settings().SetFloat("Gullhaven_CannibalsAmount", c.amount);
        WorldState* world = GameCluster::World(game.server());
        // The spawner is attached and handed to the world before Launch, because launching is what
        // writes the interval and probability checked below.
        auto& spawner = world->object().AddComponent<ServerRepeatingSpawner>();
        world->skeletonSpawner = &spawner;
        ASSERT_TRUE(game.Launch());
        EXPECT_FLOAT_EQ(spawner.interval, c.interval) << c.amount;
        EXPECT_FLOAT_EQ(spawner.probability, c.probability) << c.amount;
    }
}

TEST(WorldStateTest, NamelessPlayersGetTheFirstFreeNumber) {
    GameCluster game(0);
    ASSERT_TRUE(game.Launch());
    RuntimeScope scope(game.server());
    WorldState* world = GameCluster::World(game.server());
    // Creates a player without registering it, so each test step controls the order of
    // registration. The component belongs to the scene object, so the pointer stays usable after
    // the lambda returns.
    auto make = [&](const char* name) {
        SceneObject& o = game.server().scene().CreateObject("p");
        auto& p = o.AddComponent<NetworkPlayer>();
        p.playerName = name;
        return &p;
    };
    NetworkPlayer* a = make("");
    NetworkPlayer* b = make("");
    world->RegisterPlayer(a);
    world->RegisterPlayer(b);
    EXPECT_EQ(a->playerName.get(), "Player1");
    EXPECT_EQ(b->playerName.get(), "Player2");

    // Both numbers are given back, so the second half starts from an empty registry.
    world->UnregisterPlayer(a);
    world->UnregisterPlayer(b);
    NetworkPlayer* named = make("Player3");
    NetworkPlayer* second = make("");
    NetworkPlayer* third = make("");
    world->RegisterPlayer(named);
    world->RegisterPlayer(second);
    world->RegisterPlayer(third);
    EXPECT_EQ(named->playerName.get(), "Player3");
    // Player1 is free here, yet Player2 is expected. The results fit a search that begins one past
    // the number of players already registered: with one registered it begins at 2, which is free.
    // For the third player it begins at 3, finds that name taken by the named player and moves on
    // to 4.
    EXPECT_EQ(second->playerName.get(), "Player2");
    EXPECT_EQ(third->playerName.get(), "Player4");
}

TEST(WorldStateTest, LeaveIsAnnouncedEvenForAPlayerNeverRegistered) {
    GameCluster game(2);
    ASSERT_TRUE(game.JoinAll());
    {
        // The stray exists only on the server and is never passed to RegisterPlayer, so the
        // announcement can't depend on finding it in the registry.
        RuntimeScope scope(game.server());
        SceneObject& o = game.server().scene().CreateObject("stray");
        auto& stray = o.AddComponent<NetworkPlayer>();
        stray.playerName = "Ghost";
        GameCluster::World(game.server())->UnregisterPlayer(&stray);
    }
    // The announcement needs a few frames to travel from the server to the client's console.
    game.Step(5);
    EXPECT_TRUE(HasLine(game.client(0), "<color=yellow>Ghost left the game.</color>"));

    // A real leave: the other client is told, and the registry shrinks.
    std::string leaver;
    {
        RuntimeScope scope(game.client(1));
        // The name is read before StopClient, while the client still has its own player to ask.
        leaver = game.net()
                     .clientManager(1)
                     .client()
                     .ownPlayer()
                     ->object()
                     .GetComponent<NetworkPlayer>()
                     ->playerName;
        game.net().clientManager(1).StopClient();
    }
    game.Step(10);
    EXPECT_TRUE(HasLine(game.client(0), "<color=yellow>" + leaver + " left the game.</color>"));
    // Two clients joined and one left. The stray's removal must not have taken a real player out
    // of the count.
    EXPECT_EQ(GameCluster::World(game.server())->networkPlayers.size(), 1u);
}

TEST(WorldStateTest, PureClientAsksForTheSunFirstAndAHostAsksForNothing) {
    GameCluster pure(1);
    ASSERT_TRUE(pure.JoinAll());
    pure.Step(10);
    // Both positions come from the same server log, so the smaller one is the request that was
    // handled first.
    int sun = LogIndex(pure.server(), "sun direction requested");
    int chunks = LogIndex(pure.server(), "changed chunks to");
    ASSERT_GE(sun, 0);
    ASSERT_GE(chunks, 0);
    EXPECT_LT(sun, chunks);
    // Joining makes a single sun request; a repeated one would still pass the order check above.
    EXPECT_EQ(LogCount(pure.server(), "sun direction requested"), 1);

    GameCluster host(0, true);
    ASSERT_TRUE(host.Launch());
    host.StepSeconds(2);
    // The host's own player is registered by now, so the missing requests below can't be explained
    // by a player who has not arrived yet.
    ASSERT_EQ(GameCluster::World(host.server())->networkPlayers.size(), 1u);
    EXPECT_EQ(LogIndex(host.server(), "sun direction requested"), -1);
    EXPECT_EQ(LogIndex(host.server(), "changed chunks to"), -1);
}

TEST(WorldStateTest, ConsoleLinesWithTimeAskForTheSun) {
    GameCluster game(1);
    ASSERT_TRUE(game.JoinAll());
    // Waits for the request the join itself makes. If it arrived later, it would be counted as the
    // answer to the first console line.
    ASSERT_TRUE(game.StepUntil([&] { return LogCount(game.server(), "sun direction requested") == 1; }));
    // The expected results are those of a search for "/time" anywhere in the line, ignoring case.
    // So "/timeout" and "say /Time now" ask, while "/tim" is too short and "time" lacks the slash.
    struct Case {
        const char* line;
        bool asks;
    } cases[] = {{"/time", true},         {"/TIME", true}, {"/timeout", true},
                 {"say /Time now", true}, {"/tim", false}, {"time", false}};
    for (const Case& c : cases) {
        int before = LogCount(game.server(), "sun direction requested");
        {
            // The line is entered on the client and its effect is counted in the server's log, so
            // a pass shows that the request crossed the network.
            RuntimeScope scope(game.client(0));
            GameCluster::Voxels(game.client(0))->console().SubmitLine(c.line);
        }
        game.Step(3);
        EXPECT_EQ(LogCount(game.server(), "sun direction requested") - before, c.asks ? 1 : 0) << c.line;
    }
}

// Changes a voxel in each of `count` chunks of the server's world.
void ModifyChunks(Runtime& server, int count) {
    RuntimeScope scope(server);
    VoxelWorld* v = GameCluster::Voxels(server);
    const VoxelType* stone = v->FindVoxelType("Stone");
    // Chunks are 16 voxels wide, so x runs 3, 19, 35 and so on, which puts one edit in each
    // neighbouring chunk along x.
    for (int i = 0; i < count; ++i) v->PlaceVoxel(Vec3(16.0f * i + 3, 40, 5), stone);
}

std::vector<uint8_t> RawChunk(Runtime& rt, const Vec3& voxelPos) {
    RuntimeScope scope(rt);
    VoxelWorld* v = GameCluster::Voxels(rt);
    Chunk* c = v->GetChunk(voxelPos);
    // An empty result means that this runtime holds no chunk at the position.
    if (!c) return {};
    std::vector<uint8_t> buffer;
    int n = v->EncodeChunk(c, buffer);
    // Trimmed to the length EncodeChunk reports, so comparing two buffers compares encoded bytes
    // alone.
    buffer.resize(size_t(n));
    return buffer;
}

TEST(WorldStateTest, LateJoinerGetsExactlyTheChunksChangedBeforeIt) {
    GameCluster game(1);
    ASSERT_TRUE(game.JoinAll());
    game.Step(5);
    EXPECT_EQ(GameCluster::World(game.client(0))->changedChunksReceived, 0);  // nothing was modified

    // The edits come after the first client has joined and before the late one exists, so the same
    // three chunks take both routes: broadcast and request.
    ModifyChunks(game.server(), 3);
    game.Step(3);
    // The present client got them as broadcasts.
    for (int i = 0; i < 3; ++i) {
        Vec3 p(16.0f * i + 3, 40, 5);
        EXPECT_EQ(RawChunk(game.client(0), p), RawChunk(game.server(), p)) << i;
    }

    int late = game.net().AddClient();
    game.net().StartClient(late);
    ASSERT_TRUE(
        game.StepUntil([&] { return GameCluster::World(game.client(late))->changedChunksReceived >= 3; }));
    // The wait ends at three chunks. The extra frames give a surplus fourth one time to arrive
    // before the exact count is checked.
    game.Step(10);
    EXPECT_EQ(GameCluster::World(game.client(late))->changedChunksReceived, 3);
    for (int i = 0; i < 3; ++i) {
        Vec3 p(16.0f * i + 3, 40, 5);
        EXPECT_EQ(RawChunk(game.client(late), p), RawChunk(game.server(), p)) << i;
    }
}

TEST(WorldStateTest, ChunkRequestNamingAnotherClientsPlayerIsRefused) {
    GameCluster game(2);
    // Edited before anyone joins, so both clients fetch the two chunks on joining and the starting
    // count is known.
    ModifyChunks(game.server(), 2);
    ASSERT_TRUE(game.JoinAll());
    game.Step(10);
    int before = GameCluster::World(game.client(0))->changedChunksReceived;
    ASSERT_EQ(before, 2);
    {
        RuntimeScope scope(game.client(1));
        NetObject* own = game.net().clientManager(1).client().ownPlayer();
        SceneObject* other = nullptr;
        // Players are told apart by their scene object, since the own player is held as a
        // NetObject and the list holds NetworkPlayer components.
        for (NetworkPlayer* p : GameCluster::Players(game.client(1)))
            if (&p->object() != &own->object()) other = &p->object();
        ASSERT_TRUE(other);
        GameCluster::World(game.client(1))->CmdRequestChangedChunks(NetRef(other));
    }
    game.Step(10);
    // Had the server honoured the request, the named player's client would have been sent the
    // chunks again and its count would have risen.
    EXPECT_EQ(GameCluster::World(game.client(0))->changedChunksReceived, before);
    EXPECT_TRUE(game.server().log().Contains(LogLevel::Warning, "another connection"));
}

TEST(WorldStateTest, ALateJoinIsSpreadOverFramesAndNeverSentTwice) {
    GameCluster game(1);
    ModifyChunks(game.server(), 12);
    WorldState* server = GameCluster::World(game.server());
    // The budget is three raw chunk buffers a frame, so twelve chunks need at least four frames.
    server->changedChunkBytesPerFrame = 3 * GameCluster::Voxels(game.server())->rawChunkBuffer().size();
    ASSERT_TRUE(game.Launch());
    // The client is started by hand instead of through JoinAll, so the loop below sees every frame
    // in which chunks arrive.
    game.net().StartClient(0);
    WorldState* client = GameCluster::World(game.client(0));
    int frames = 0, most = 0;
    // Tracks the largest gain within one frame. The limit of 600 frames ends the test if the
    // chunks stop coming.
    for (int last = 0; client->changedChunksReceived < 12 && frames < 600; ++frames) {
        game.Step();
        most = std::max(most, client->changedChunksReceived - last);
        last = client->changedChunksReceived;
    }
    EXPECT_EQ(client->changedChunksReceived, 12);
    // Equality checks both sides: the budget is not exceeded, and it is used in full at least
    // once.
    EXPECT_EQ(most, 3);

    // Asking again, hundreds of times, sends nothing more and is warned about once a second.
    game.server().log().ClearRecent();
    // Two frames of 200 requests make 400 in all, against one expected warning and an unchanged
    // chunk count.
    for (int frame = 0; frame < 2; ++frame) {
        RuntimeScope scope(game.client(0));
        SceneObject* own = &game.net().clientManager(0).client().ownPlayer()->object();
        for (int i = 0; i < 200; ++i) client->CmdRequestChangedChunks(NetRef(own));
        game.Step();
    }
    game.Step(10);
    EXPECT_EQ(client->changedChunksReceived, 12);
    EXPECT_EQ(LogCount(game.server(), "has asked already"), 1);
    EXPECT_TRUE(game.net().clientManager(0).client().isConnected());
}

TEST(WorldStateTest, MalformedChunkBroadcastLeavesTheChunkAsItWas) {
    GameCluster game(1);
    ASSERT_TRUE(game.JoinAll());
    Vec3 p(3, 40, 5);
    std::vector<uint8_t> before = RawChunk(game.client(0), p);
    {
        RuntimeScope scope(game.server());
        WorldState* world = GameCluster::World(game.server());
        Bytes junk(64, 0xEE);
        // The chunk that starts at y 32 reaches up to 47, so it is the one holding the voxel at y
        // 40 compared before and after.
        Vec3 scenePos = GameCluster::Voxels(game.server())->ToScene(Vec3(0, 32, 0));
        // The 64 junk bytes come with three lengths: the true one, one beyond the buffer and a
        // negative one. The first has to be refused for its content, the others for the length
        // too.
        world->RpcSetChunkData(scenePos, junk, 64);
        world->RpcSetChunkData(scenePos, junk, 1000);  // more valid bytes than the buffer holds
        world->RpcSetChunkData(scenePos, junk, -5);
    }
    game.Step(5);
    EXPECT_EQ(RawChunk(game.client(0), p), before);
    EXPECT_TRUE(game.net().clientManager(0).client().isConnected());
}

TEST(WorldStateTest, DedicatedServerAnchorsPlayersAndShowsItsOverlay) {
    GameCluster game(1);
    {
        RuntimeScope scope(game.server());
        // Set under the server's scope and before JoinAll, so the mode already holds when the
        // world starts and the player joins.
        WorldState::isDedicatedServer = true;
    }
    ASSERT_TRUE(game.JoinAll());
    game.Step(2);
    RuntimeScope scope(game.server());
    VoxelWorld* v = GameCluster::Voxels(game.server());
    EXPECT_TRUE(v->serverMode);
    EXPECT_FALSE(v->unloadDistantChunks);
    auto* anchor =
        GameCluster::World(game.server())->networkPlayers.at(0)->object().GetComponent<ChunkAnchor>();
    ASSERT_TRUE(anchor);
    EXPECT_TRUE(anchor->drawChunks);
    EXPECT_EQ(anchor->chunkReach, IVec3(2, 1, 2));
    EXPECT_TRUE(
        game.server().scene().Find("DedicatedServerMessageCanvas/DedicatedServerMessage/MessageText"));
}

}  // namespace
}  // namespace gh::test

namespace gh::test {
namespace {

TEST(WorldStateTest, RestartsInOneProcessKeepOneOfEachHookAndAStoppedServerItsLogicToo) {
    GameCluster game(1);
    ASSERT_TRUE(game.JoinAll());
    // Returns the subscriber counts of the chunk and console events, taken in the given runtime's
    // scope.
    auto hooks = [&](Runtime& rt) {
        RuntimeScope scope(rt);
        VoxelWorld* v = GameCluster::Voxels(rt);
        return std::pair(v->OnChunkChanged.count(), v->console().OnConsoleNewCommand.count());
    };
    // The baseline is taken after a full join, so each restart is compared with a complete
    // session.
    const auto serverHooks = hooks(game.server());
    const auto clientHooks = hooks(game.client(0));
    for (int round = 0; round < 2; ++round) {
        game.server().log().ClearRecent();
        {
            RuntimeScope scope(game.server());
            game.net().serverManager().StopServer();
        }
        // The player's leaving is told without a single error, and nothing of the server goes on.
        for (const auto& line : game.server().log().Recent())
            if (line.level == LogLevel::Error) ADD_FAILURE() << line.text;
        EXPECT_GE(LogIndex(game.server(), "Player1 left from"), 0);
        EXPECT_FALSE(GameCluster::World(game.server())->IsCallPending("ServerLogic"));
        // Stopping has to drop exactly one chunk subscriber. Dropping none would double the hook
        // at the next launch.
        EXPECT_EQ(hooks(game.server()).first, serverHooks.first - 1);
        game.Step(10);
        // The client must have noticed the stop before it is started again below.
        ASSERT_FALSE(game.net().clientManager(0).client().active());

        game.server().log().ClearRecent();
        ASSERT_TRUE(game.Launch());
        {
            RuntimeScope scope(game.client(0));
            ASSERT_TRUE(game.net().StartClient(0));
        }
        ASSERT_TRUE(
            game.StepUntil([&] { return game.net().clientManager(0).client().ownPlayer() != nullptr; }));
        // A hook left behind in a round would show as a count above the baseline.
        EXPECT_EQ(hooks(game.server()), serverHooks) << round;
        EXPECT_EQ(hooks(game.client(0)), clientHooks) << round;
        EXPECT_TRUE(GameCluster::World(game.server())->IsCallPending("ServerLogic"));
    }
}

}  // namespace
}  // namespace gh::test
