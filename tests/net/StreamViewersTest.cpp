// Which clients are due a round: worked out once for every object that asks in a frame, and never
// from the connections of a server that has gone.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "platform/net/Connection.h"
#include "platform/net/MemoryNetwork.h"
#include "platform/net/MemoryTransport.h"
#include "platform/net/StreamViewers.h"

namespace gh::test {
namespace {

struct NoSide : Connection::Side {
    void CloseConnection(Connection&, const std::string&, bool) override {}
};

TEST(StreamViewersTest, AServerThatComesAfterAnotherInTheSameMapGetsItsOwnConnections) {
    MemoryNetwork network;
    MemoryTransport transport(network);
    NetSettings settings;
    NoSide side;
    std::map<int, std::shared_ptr<Connection>> connections;
    auto connect = [&] {
        for (int id = 1; id <= 3; ++id)
            connections[id] =
                std::make_shared<Connection>(id, side, transport, PeerId(id), "127.0.0.1", settings, false);
    };
    connect();
    for (double interval : {0.0, 0.05}) {
        SCOPED_TRACE(interval);
        EXPECT_EQ(StreamViewers::DueClients(connections, 0, 1, interval).size(), 3u);
        // The next server's clients, with the same ids, in the same map, at the same times; the
        // first server's are gone.
        std::map<int, std::shared_ptr<Connection>> gone;
        gone.swap(connections);
        connect();
        gone.clear();
        const StreamViewers::DueList& due = StreamViewers::DueClients(connections, 0, 1, interval);
        ASSERT_EQ(due.size(), 3u);
        for (const auto& [id, conn] : due) EXPECT_EQ(conn, connections.at(id).get()) << id;
    }
}

}  // namespace
}  // namespace gh::test
