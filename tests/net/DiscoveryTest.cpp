// LAN discovery on loopback: a broadcast to 127.255.255.255 finds an advertising server whose
// URI a client then joins over UDP.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/LanDiscovery.h"
#include "tests/net/NetTestTypes.h"
#include "tests/support/QuietOptions.h"
#include "tests/support/net/NetCluster.h"

namespace gh::test {
namespace {

// Puts a LanDiscovery beside the manager in the server's and the client's runtime, lets the client
// search before and after the server starts, and joins through the URI that the answer carries.
// The order matters: advertising has to start first, because the port the searcher needs is picked
// then. A second test feeds malformed addresses straight to StartClient and expects each to be
// refused with the client left inactive.
NetworkManager& WithDiscovery(Runtime& rt, int index) {
    TestManager& m = MakeManager(rt, index, "secret");
    auto& d = m.object().AddComponent<LanDiscovery>();
    d.advertiseAddress = "0.0.0.0";  // broadcasts reach only sockets bound to any address
    d.discoveryPort = 0;             // a free port, picked when advertising starts
    return m;
}

TEST(DiscoveryTest, SearchFindsTheAdvertisingServerAndItsUriJoins) {
    ClusterOptions o;
    o.clients = 1;
    o.transport = ClusterTransport::Udp;
    o.setup = WithDiscovery;
    NetCluster cluster(o);
    auto* advertiser = cluster.server().scene().FindComponent<LanDiscovery>();
    auto* searcher = cluster.client(0).scene().FindComponent<LanDiscovery>();
    {
        RuntimeScope scope(cluster.server());
        ASSERT_TRUE(advertiser->StartAdvertising());
    }
    // Not answering before its server runs.
    std::vector<DiscoveryResponse> found;
    searcher->onServerFound = [&](const DiscoveryResponse& r) { found.push_back(r); };
    // Has to be set before StartDiscovery, or the search would go to a port on which nobody
    // listens.
    searcher->discoveryPort = advertiser->advertisePort();
    // At 60 steps a second this is every third step, so the ten steps below have room for several
    // searches.
    searcher->searchInterval = 0.05f;
    {
        RuntimeScope scope(cluster.client(0));
        ASSERT_TRUE(searcher->StartDiscovery());
    }
    // The condition never holds, so all ten steps run and the empty result covers a period of real
    // searching.
    cluster.StepUntil([&] { return false; }, 10);
    EXPECT_TRUE(found.empty());

    ASSERT_TRUE(cluster.StartServer());
    // A stray datagram to the advertiser is ignored.
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(advertiser->advertisePort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const char junk[] = "GHDQ but not really";
    // Sent before the wait for an answer, so the server found below also shows that the advertiser
    // still works after the junk.
    sendto(s, junk, sizeof junk, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(s);

    ASSERT_TRUE(cluster.StepUntil([&] { return !found.empty(); }, 200));
    EXPECT_EQ(found[0].serverId, advertiser->serverId);
    EXPECT_EQ(found[0].uri, "gullhaven://127.0.0.1:" + std::to_string(cluster.serverManager().port));
    {
        RuntimeScope scope(cluster.client(0));
        searcher->StopDiscovery();
        ASSERT_TRUE(cluster.clientManager(0).StartClient(found[0].uri));
    }
    ASSERT_TRUE(cluster.StepUntil([&] { return cluster.clientManager(0).client().isReady(); }));
}

TEST(DiscoveryTest, JoiningRefusesAnAddressThatIsNotAUri) {
    Runtime rt(QuietOptions());
    RuntimeScope scope(rt);
    NetworkManager& m = MakeManager(rt, 0, "");
    // In order: no scheme, no port, port zero, a port above 65535, a space in the host, an empty
    // scheme.
    for (const char* bad : {"127.0.0.1:7777", "gullhaven://127.0.0.1", "gullhaven://127.0.0.1:0",
                            "gullhaven://127.0.0.1:70000", "gullhaven://bad host:7777", "://x:1"}) {
        EXPECT_FALSE(m.StartClient(std::string(bad))) << bad;
        EXPECT_FALSE(m.client().active());
    }
    EXPECT_TRUE(rt.log().Contains(LogLevel::Error, "cannot join"));
}

}  // namespace
}  // namespace gh::test
