#pragma once
// A client that speaks raw packets over the in-memory network, for hostile tests: it sends
// whatever bytes a test builds and records the messages the server sends back.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/MemoryTransport.h"
#include "tools/hostile/RawPackets.h"

namespace gh::test {

using hostile::CommandMessage;
using hostile::CompressedPacket;
using hostile::Encode;
using hostile::Packet;
using hostile::RawMessage;
using hostile::ReadyMessage;

struct RawPeer {
    MemoryTransport transport;
    PeerId peer = 0;
    bool connected = false, closed = false;
    std::vector<RawMessage> received;

    // `from` is the address the server sees; empty gives the link an address of its own.
    RawPeer(MemoryNetwork& net, uint16_t port, const std::string& from = "");
    void Poll();
    void Send(const std::vector<uint8_t>& bytes);
    int ReceivedCount(uint16_t id) const;
};

}  // namespace gh::test
