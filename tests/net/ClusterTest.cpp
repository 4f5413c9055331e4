// The whole path, once over the in-memory transport and once over real UDP on 127.0.0.1:
// authentication, spawning with full state, changes with hooks, every kind of call, late joiners
// and destroy.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/net/NetTestTypes.h"
#include "tests/support/net/NetCluster.h"

namespace gh::test {
namespace {

// Each TEST_P below runs twice, once per transport. Server and clients live in one process as
// separate Runtimes, so a test can hold pointers to several peers' copies of an object and compare
// them directly between steps.
class ClusterTest : public ::testing::TestWithParam<ClusterTransport> {
protected:
    // The setup callback builds the manager of each runtime. The wrong password goes by index, so
    // Options(2), which has clients 0 and 1, gives a cluster in which both are let in, while
    // Options(3) adds the one to be rejected.
    static ClusterOptions Options(int clients) {
        ClusterOptions o;
        o.clients = clients;
        o.transport = GetParam();
        // Client 2 offers the wrong password.
        o.setup = [](Runtime& rt, int index) -> NetworkManager& {
            return MakeManager(rt, index, index == 2 ? "wrong" : "secret");
        };
        return o;
    }
    // The cast is unchecked. It relies on the managers having been built by MakeManager in the
    // setup callback, so a setup that returns another kind of NetworkManager must not be used with
    // this helper.
    static TestManager& Manager(NetworkManager& m) { return static_cast<TestManager&>(m); }
};

// One long story on a single crate: the later sections depend on the values left by the earlier
// ones. Health goes 90, 80, 75 and the label goes from "box" to "anyone", so adding or moving a
// section changes what the following ones must expect.
TEST_P(ClusterTest, ScenarioFromConnectToDestroy) {
    NetCluster cluster(Options(3));
    ASSERT_TRUE(cluster.StartServer());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(cluster.StartClient(i));
    auto& serverManager = Manager(cluster.serverManager());

    // The authenticator accepts two clients and rejects the third, whose connection ends.
    ASSERT_TRUE(cluster.StepUntil([&] {
        // Both ends are waited for. A client being ready does not by itself show that the server
        // has filled byClient, and those pointers are used just below.
        return cluster.clientManager(0).client().isReady() && cluster.clientManager(1).client().isReady() &&
               !cluster.clientManager(2).client().active() && serverManager.byClient[0] &&
               serverManager.byClient[1];
    }));
    // The rejected client counts on neither side as connected: the server reports two connects,
    // and the third client sees one disconnect without a connect before it.
    EXPECT_EQ(serverManager.serverConnects, 2);
    EXPECT_EQ(Manager(cluster.clientManager(2)).clientDisconnects, 1);
    EXPECT_EQ(Manager(cluster.clientManager(2)).clientConnects, 0);
    EXPECT_EQ(cluster.server().scene().FindComponent<NetworkManager>()->server().connections().size(), 2u);
    Connection* conn0 = serverManager.byClient[0];
    Connection* conn1 = serverManager.byClient[1];

    // Spawned with state set before the spawn: both accepted clients see the full state.
    Crate* server = nullptr;
    {
        // Writes and calls on a peer's objects are made inside a RuntimeScope for that peer. The
        // braces matter: the scope ends before the cluster steps, which runs the other peers too.
        RuntimeScope scope(cluster.server());
        SceneObject* o = cluster.server().templates().Spawn("Crate");
        server = o->GetComponent<Crate>();
        server->health = 90;
        server->label = "box";
        // Passing conn0 makes client 0 the owner. The ownership checks, the command checks and the
        // broadcast that skips the owner all depend on this choice.
        ASSERT_TRUE(serverManager.Spawn(o, conn0));
    }
    // No step has run since Spawn, so the server's start callback has to run inside the Spawn
    // call.
    EXPECT_EQ(server->startedServer, 1);
    // These pointers are kept for the rest of the test, so they may be taken only once both copies
    // exist; they stay usable until the crate is destroyed at the end.
    ASSERT_TRUE(
        cluster.StepUntil([&] { return FindCrate(cluster.client(0)) && FindCrate(cluster.client(1)); }));
    Crate* owner = FindCrate(cluster.client(0));
    Crate* other = FindCrate(cluster.client(1));
    EXPECT_EQ(FindCrate(cluster.client(2)), nullptr);
    // What holds for both copies whoever owns them: the state set before the spawn, one client
    // start, the client role alone, and the server's network id. Ownership is checked apart,
    // because there the two differ.
    for (Crate* c : {owner, other}) {
        EXPECT_EQ(c->health.get(), 90);
        EXPECT_EQ(c->label.get(), "box");
        EXPECT_EQ(c->startedClient, 1);
        EXPECT_TRUE(c->isClient());
        EXPECT_FALSE(c->isServer());
        EXPECT_EQ(c->networkId(), server->networkId());
    }
    EXPECT_TRUE(owner->isOwnerCopy());
    EXPECT_EQ(owner->gainedOwnership, 1);
    EXPECT_FALSE(other->isOwnerCopy());
    EXPECT_EQ(server->ownerConnection(), conn0);

    // A change arrives as a change, with its hook.
    {
        RuntimeScope scope(cluster.server());
        server->health = 80;
    }
    ASSERT_TRUE(cluster.StepUntil([&] { return owner->health.get() == 80 && other->health.get() == 80; }));
    // Stops the test here if no hook ran, since back() on an empty vector is undefined. The
    // recorded pair is the old value, then the new one.
    ASSERT_FALSE(other->healthChanges.empty());
    EXPECT_EQ(other->healthChanges.back(), std::make_pair(90, 80));
    EXPECT_TRUE(server->healthChanges.empty());  // a dedicated server runs no hooks

    // The owner's command runs on the server and knows its caller; a non-owner's is refused.
    {
        RuntimeScope scope(cluster.client(0));
        owner->CmdHit(5);
    }
    // Health was 80, so a hit of 5 accepted once leaves 75. The client's call changes the server's
    // crate, not its own copy.
    ASSERT_TRUE(cluster.StepUntil([&] { return server->health.get() == 75; }));
    EXPECT_EQ(server->lastCaller, conn0->connectionId());
    {
        RuntimeScope scope(cluster.client(1));
        // The refused command goes first and the permitted one second. Once the label has arrived,
        // the hit has had its turn as well, so health still at 75 means it was refused; had it
        // run, health would be 25. Swapping the two lines would let the check pass too early.
        other->CmdHit(50);
        other->CmdLabel("anyone");  // declared for any client
    }
    ASSERT_TRUE(cluster.StepUntil([&] { return server->label.get() == "anyone"; }));
    EXPECT_EQ(server->health.get(), 75);
    // The unchanged health alone could also mean a lost command; the warning in the server's log
    // shows that it arrived and was turned down.
    EXPECT_TRUE(cluster.server().log().Contains(LogLevel::Warning, "refused command CmdHit"));

    // A broadcast without the owner skips the owner's client; one with it reaches both.
    {
        RuntimeScope scope(cluster.server());
        // Three audiences in one frame: RpcSay leaves out the owner, RpcShout includes it, and
        // TargetPing goes to the connection given. Client 1 should end with two texts and a ping,
        // client 0 with one text.
        server->RpcSay("hi");
        server->RpcShout("all");
        server->TargetPing(*conn1, 7);
    }
    ASSERT_TRUE(cluster.StepUntil([&] { return other->said.size() == 2 && owner->said.size() == 1; }));
    // The wait ends as soon as the expected counts are reached. A few more steps give a wrongly
    // addressed or repeated message time to show up before the exact contents are compared.
    cluster.Step(5);
    EXPECT_EQ(other->said, (std::vector<std::string>{"hi", "all"}));
    EXPECT_EQ(owner->said, (std::vector<std::string>{"all"}));
    EXPECT_EQ(other->pings, std::vector<int32_t>{7});
    EXPECT_TRUE(owner->pings.empty());

    // A late joiner gets the current state.
    int late = cluster.AddClient();
    // This client joins after the changes, so it must be sent 75 and "anyone", not the 90 and
    // "box" the crate was spawned with. It saw none of the messages that led there.
    ASSERT_TRUE(cluster.StartClient(late));
    ASSERT_TRUE(cluster.StepUntil([&] { return FindCrate(cluster.client(late)) != nullptr; }));
    Crate* joiner = FindCrate(cluster.client(late));
    EXPECT_EQ(joiner->health.get(), 75);
    EXPECT_EQ(joiner->label.get(), "anyone");
    EXPECT_FALSE(joiner->isOwnerCopy());

    // Destroy removes it everywhere.
    {
        RuntimeScope scope(cluster.server());
        serverManager.Destroy(&server->object());
    }
    // The late joiner is included, so a client that got the crate on joining is also told when it
    // goes. The earlier pointers to the crate must not be used after this.
    ASSERT_TRUE(cluster.StepUntil([&] {
        return !FindCrate(cluster.client(0)) && !FindCrate(cluster.client(1)) &&
               !FindCrate(cluster.client(late));
    }));
    EXPECT_EQ(FindCrate(cluster.server()), nullptr);
}

TEST_P(ClusterTest, DisconnectingClientLosesItsObjectsOnEveryPeer) {
    NetCluster cluster(Options(2));
    ASSERT_TRUE(cluster.ConnectAll());
    auto& serverManager = Manager(cluster.serverManager());
    ASSERT_TRUE(cluster.StepUntil([&] { return serverManager.byClient[0] && serverManager.byClient[1]; }));
    {
        RuntimeScope scope(cluster.server());
        SceneObject* player = cluster.server().templates().Spawn("Crate");
        // AssignPlayer is used in place of Spawn: the crate reaches both clients, but client 0
        // alone sees it as its own player, and its connection ending takes the crate away.
        ASSERT_TRUE(serverManager.AssignPlayer(*serverManager.byClient[0], player));
    }
    ASSERT_TRUE(
        cluster.StepUntil([&] { return FindCrate(cluster.client(0)) && FindCrate(cluster.client(1)); }));
    EXPECT_TRUE(FindCrate(cluster.client(0))->isOwnPlayer());
    EXPECT_EQ(FindCrate(cluster.client(0))->startedOwnPlayer, 1);
    EXPECT_FALSE(FindCrate(cluster.client(1))->isOwnPlayer());

    {
        RuntimeScope scope(cluster.client(0));
        cluster.clientManager(0).StopClient();
    }
    // Checked without a step in between: StopClient itself clears the client's copies and reports
    // the disconnect. The server and client 1 learn of it later, through the steps below.
    EXPECT_EQ(FindCrate(cluster.client(0)), nullptr);
    EXPECT_EQ(Manager(cluster.clientManager(0)).clientDisconnects, 1);
    ASSERT_TRUE(cluster.StepUntil(
        [&] { return serverManager.serverDisconnects == 1 && !FindCrate(cluster.client(1)); }));
    EXPECT_EQ(FindCrate(cluster.server()), nullptr);
}

TEST_P(ClusterTest, LargePayloadsArriveWholeThroughCompression) {
    NetCluster cluster(Options(2));
    ASSERT_TRUE(cluster.ConnectAll());
    Crate* server = nullptr;
    {
        RuntimeScope scope(cluster.server());
        SceneObject* o = cluster.server().templates().Spawn("Crate");
        server = o->GetComponent<Crate>();
        // Spawned without an owner, so neither client is left out of the broadcast on that
        // account.
        ASSERT_TRUE(cluster.serverManager().Spawn(o));
    }
    ASSERT_TRUE(cluster.StepUntil([&] { return FindCrate(cluster.client(1)) != nullptr; }));
    Bytes chunk(64 * 1024);
    // Every seventh byte is the low byte of its index and the rest are 3: index 7 holds 7, index 8
    // holds 3, and index 266 holds 10 after wrapping at 256. A piece lost or put in the wrong
    // place is therefore likely to change the comparison.
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = uint8_t(i % 7 == 0 ? i : 3);  // compressible, not trivial
    {
        RuntimeScope scope(cluster.server());
        // The payload is 65536 bytes and travels with a position and its own length as further
        // arguments of the same call.
        server->RpcBlob(Vec3(16, 0, 32), chunk, int32_t(chunk.size()));
    }
    ASSERT_TRUE(cluster.StepUntil([&] { return FindCrate(cluster.client(1))->blob.size() == chunk.size(); }));
    EXPECT_EQ(FindCrate(cluster.client(1))->blob, chunk);
    EXPECT_EQ(FindCrate(cluster.client(0))->blob, chunk);
}

TEST_P(ClusterTest, SceneObjectsOnEveryPeerShareTheServersState) {
    NetCluster cluster(Options(2));
    World* serverWorld = nullptr;
    World* early = nullptr;
    {
        RuntimeScope scope(cluster.server());
        // World objects are made by each peer for itself, not spawned by the server. Here the
        // server and client 0 make theirs before connecting, and client 1 makes its own
        // afterwards, to cover both orders.
        serverWorld = &MakeWorld(cluster.server());
    }
    {
        RuntimeScope scope(cluster.client(0));
        early = &MakeWorld(cluster.client(0));
    }
    ASSERT_TRUE(cluster.ConnectAll());
    EXPECT_TRUE(serverWorld->isServer());
    // The object exists locally from the start, so its presence proves nothing. isClient turning
    // true is the sign that it has been tied to the server's object.
    ASSERT_TRUE(cluster.StepUntil([&] { return early->isClient(); }));
    EXPECT_EQ(early->radiusAtClientStart, 100.0f);  // the values arrive before the client starts
    EXPECT_EQ(early->networkId(), serverWorld->networkId());

    // A client that makes its world object only after joining still gets it.
    World* late = nullptr;
    {
        RuntimeScope scope(cluster.client(1));
        late = &MakeWorld(cluster.client(1));
    }
    ASSERT_TRUE(cluster.StepUntil([&] { return late->isClient(); }));
    EXPECT_EQ(late->islandRadiusParam.get(), 100.0f);
    // Joining two clients' objects to the server's must not have made further World objects on the
    // server.
    EXPECT_EQ(cluster.server().scene().FindComponents<World>().size(), 1u);
}

// A plain TEST, so it runs once, on the transport ClusterOptions has by default. It counts packets
// frame by frame, which is why it has a single client whose connection can be watched.
TEST(ClusterRoundsTest, ChangesOfSeveralFramesWaitForTheRoundAndABacklogPastTheHoldLimitGoesAtOnce) {
    ClusterOptions o;
    o.clients = 1;
    o.setup = [](Runtime& rt, int index) -> NetworkManager& { return MakeManager(rt, index, "secret"); };
    NetCluster cluster(o);
    ASSERT_TRUE(cluster.ConnectAll());
    auto& serverManager = static_cast<TestManager&>(cluster.serverManager());
    Crate* server = nullptr;
    {
        RuntimeScope scope(cluster.server());
        SceneObject* c = cluster.server().templates().Spawn("Crate");
        server = c->GetComponent<Crate>();
        ASSERT_TRUE(serverManager.Spawn(c));
    }
    ASSERT_TRUE(cluster.StepUntil([&] { return FindCrate(cluster.client(0)) != nullptr; }));
    Crate* copy = FindCrate(cluster.client(0));
    const Connection& conn = *serverManager.byClient[0];
    const NetSettings& settings = cluster.serverManager().settings;
    // The interval is in seconds and the test reckons 60 frames to a second. Rounding up keeps the
    // bound whole: an interval of 0.04 s is 2.4 frames and counts as 3.
    const int roundFrames = int(std::ceil(settings.streamRoundInterval * 60));

    // Changes every frame for a second, small or larger than a batch: they leave in the round's
    // frames only, and each arrives within a round.
    for (size_t size : {size_t(4), settings.batchLimit * 5 / 2}) {
        SCOPED_TRACE(size);
        int framesSending = 0;
        for (int f = 0; f < 60; ++f) {
            // A rise in the connection's packet count across one Step marks a frame that sent
            // something, however many packets it took. This way a label of two and a half batches
            // still counts as one frame.
            const uint64_t before = conn.packetsSent();
            {
                RuntimeScope scope(cluster.server());
                server->health = 1000 + f;
                // Each text shares nothing with the one before, so its difference is the whole text.
                server->label = std::string(size, char('b' + f % 20));
            }
            cluster.Step();
            framesSending += conn.packetsSent() > before;
            // The first frames are skipped because no round may have come yet. After that the copy
            // may lag by one round at most: with rounds of 3 frames, frame 10 must show at least
            // 1007.
            if (f >= roundFrames) {
                EXPECT_GE(copy->health.get(), 1000 + f - roundFrames) << f;
            }
        }
        // Sixty frames are one second, so this is the number of rounds in a second, with one more
        // because the window may begin partway through a round. The lower limit below catches
        // changes that are held back far longer than a round.
        EXPECT_LE(framesSending, int(std::ceil(1 / settings.streamRoundInterval)) + 1);
        EXPECT_GT(framesSending, 10);
        // Lets the last label arrive before the next size starts, so that its packets are not
        // counted in the next pass.
        ASSERT_TRUE(cluster.StepUntil([&] { return copy->label.get() == server->label.get(); }));
    }

    // A backlog as large as the hold limit leaves in the frame it was made.
    for (int attempt = 0; attempt < roundFrames; ++attempt) {
        {
            RuntimeScope scope(cluster.server());
            server->label = std::string(settings.holdLimit, char('b' + attempt));
        }
        // A single Step must cover both the server's sending and the client's applying, so there
        // is no StepUntil here.
        cluster.Step();
        EXPECT_EQ(copy->label.get(), server->label.get()) << attempt;
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, ClusterTest,
                         ::testing::Values(ClusterTransport::Memory, ClusterTransport::Udp),
                         [](const auto& info) {
                             // The text becomes the end of the test's name, so a failure shows
                             // which transport it came from.
                             return info.param == ClusterTransport::Memory ? "Memory" : "Udp";
                         });

}  // namespace
}  // namespace gh::test
