// The server under attack over UDP on loopback: forged connect requests, handshakes left
// half-open, packets above the size limit and connections that churn without authenticating.
// After each, honest clients still fill every place and play.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/net/EnetTransport.h"
#include "tests/net/NetTestTypes.h"
#include "tests/support/net/NetCluster.h"
#include "tools/hostile/HostilePeers.h"

namespace gh::test {
namespace {

constexpr int kPlaces = 3;

struct UdpAttack : ::testing::Test {
    NetCluster cluster{[] {
        ClusterOptions o;
        o.clients = kPlaces;
        o.transport = ClusterTransport::Udp;
        o.setup = [](Runtime& rt, int index) -> NetworkManager& { return MakeManager(rt, index, "secret"); };
        return o;
    }()};
    EnetTransport* serverTransport = nullptr;

    void SetUp() override {
        NetworkManager& m = cluster.serverManager();
        m.maxConnections = kPlaces;
        m.settings.authenticationTimeout = 1;  // churners are dropped quickly
        m.SetTransportFactory([this] {
            auto t = std::make_unique<EnetTransport>();
            serverTransport = t.get();
            return t;
        });
        ASSERT_TRUE(cluster.StartServer());
    }
    uint16_t port() { return cluster.serverManager().port; }
    // Steps in real time, since UDP takes it.
    void StepFor(double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            cluster.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Every place is taken by an honest client, and one of them plays.
    void ExpectHonestClientsFillEveryPlace() {
        ASSERT_TRUE(cluster.ConnectAll());
        Crate* crate = nullptr;
        {
            RuntimeScope scope(cluster.server());
            SceneObject* o = cluster.server().templates().Spawn("Crate");
            crate = o->GetComponent<Crate>();
            ASSERT_TRUE(cluster.serverManager().Spawn(o));
        }
        ASSERT_TRUE(cluster.StepUntil([&] { return FindCrate(cluster.client(kPlaces - 1)) != nullptr; }));
        {
            RuntimeScope scope(cluster.client(kPlaces - 1));
            FindCrate(cluster.client(kPlaces - 1))->CmdLabel("played");
        }
        ASSERT_TRUE(cluster.StepUntil([&] { return crate->label.get() == "played"; }));
    }
};

TEST_F(UdpAttack, ForgedConnectRequestsGetNothing) {
    // More than the whole peer table, from as many forged sources.
    EXPECT_EQ(hostile::ForgedConnects("127.0.0.1", port(), 64), 64);
    StepFor(0.2);
    EXPECT_EQ(serverTransport->halfOpenPeers(), 0);
    ExpectHonestClientsFillEveryPlace();
}

TEST_F(UdpAttack, HalfOpenHandshakesHaveTheirOwnPlacesAndEndWithinTheirTimeout) {
    const TransportSettings limits;
    int started = 0;
    std::thread attacker([&] { started = hostile::HalfOpenConnects("127.0.0.1", port(), 40, "127.0.0.9"); });
    StepFor(0.5);
    attacker.join();
    EXPECT_EQ(started, 40);
    EXPECT_GT(serverTransport->halfOpenPeers(), 0);
    EXPECT_LE(serverTransport->halfOpenPeers(), limits.maxConnectionsPerAddress + limits.spareConnections);
    ExpectHonestClientsFillEveryPlace();
    StepFor(limits.halfOpenTimeoutMs / 1000.0 + 0.3);
    EXPECT_EQ(serverTransport->halfOpenPeers(), 0);
}

TEST_F(UdpAttack, APacketAboveTheSizeLimitIsRefusedAtOnce) {
    const size_t limit = cluster.serverManager().settings.transport.maxPacketSize;
    double took = -1;
    std::thread attacker(
        [&] { took = hostile::OversizePacket("127.0.0.1", port(), "127.0.0.8", 2 * limit, 2); });
    StepFor(1.5);
    attacker.join();
    EXPECT_GE(took, 0) << "the connection stayed open";
    EXPECT_TRUE(
        cluster.server().log().Contains(LogLevel::Warning, "above the limit of " + std::to_string(limit)));
    ExpectHonestClientsFillEveryPlace();
}

TEST_F(UdpAttack, ConnectionsThatChurnWithoutAuthenticatingRunOutOfNewConnections) {
    const NetSettings& s = cluster.serverManager().settings;
    hostile::ChurnClients churn("127.0.0.1", port(), 2 * kPlaces, "127.0.0.7");
    auto churnFor = [&](double seconds, const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end && !done()) {
            churn.Step();
            cluster.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    // The churners take every place and keep reconnecting as they are dropped...
    churnFor(2.5, [] { return false; });
    // ...but their address has run out of new connections, so places come free for others.
    for (int i = 0; i < kPlaces; ++i) cluster.StartClient(i);
    bool allReady = false;
    churnFor(3, [&] {
        allReady = true;
        for (int i = 0; i < kPlaces; ++i) allReady &= cluster.clientManager(i).client().isReady();
        return allReady;
    });
    EXPECT_TRUE(allReady) << "the churners kept the places";
    EXPECT_GT(churn.connects(), std::max(s.newConnectionBurst, s.transport.maxConnectionsPerAddress));
    EXPECT_TRUE(cluster.server().log().Contains(LogLevel::Warning, "too many new connections"));
    ExpectHonestClientsFillEveryPlace();
}

}  // namespace
}  // namespace gh::test
