// The list of clients due in a frame, which every stream of the frame shares.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/net/Connection.h"
#include "platform/net/MemoryTransport.h"
#include "platform/net/StreamViewers.h"

namespace gh::test {
namespace {

struct NoSide : Connection::Side {
    void CloseConnection(Connection&, const std::string&, bool) override {}
};

TEST(StreamViewersTest, DueClientsAreTheAskingServersOnesWhereAnEndedServersMapStood) {
    NoSide side;
    MemoryNetwork network;
    MemoryTransport transport(network);
    NetSettings settings;
    std::map<int, std::shared_ptr<Connection>> connections;
    auto open = [&] {
        connections.clear();
        for (int id : {1, 2, 3})
            connections[id] =
                std::make_shared<Connection>(id, side, transport, PeerId(id), "127.0.0.1", settings, false);
    };
    for (double interval : {0.0, 0.05}) {
        SCOPED_TRACE(interval);
        open();
        ASSERT_EQ(StreamViewers::DueClients(connections, 0, 1, interval).size(), 3u);
        // The server stops and the next one, in the same map, has clients of the same ids, due at
        // the same times; the first ones still live on elsewhere.
        const auto ended = connections;
        open();
        const StreamViewers::DueList& due = StreamViewers::DueClients(connections, 0, 1, interval);
        ASSERT_EQ(due.size(), 3u);
        for (auto& [id, conn] : due) EXPECT_EQ(conn, connections.at(id).get()) << id;
    }
}

}  // namespace
}  // namespace gh::test
