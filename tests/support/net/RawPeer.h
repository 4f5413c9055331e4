#pragma once
// A client that speaks raw packets over the in-memory network, for hostile tests: it sends
// whatever bytes a test builds and records the ids of the messages the server sends back.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/MemoryTransport.h"
#include "platform/net/NetMessage.h"
#include "platform/net/PacketCodec.h"

namespace gh::test {

struct RawMessage {
    uint16_t id;
    std::vector<uint8_t> payload;
};

// A packet of messages, uncompressed.
std::vector<uint8_t> Packet(const std::vector<RawMessage>& msgs);
// The same messages compressed, as a client may send a large body.
std::vector<uint8_t> CompressedPacket(const std::vector<RawMessage>& msgs);

template <NetMessage M>
RawMessage Encode(const M& m) {
    NetWriter w;
    WriteMessage(w, m);
    return {uint16_t(M::kId), std::vector<uint8_t>(w.data().begin(), w.data().end())};
}

// A command message: object id, component index, call name and the encoded arguments.
RawMessage CommandMessage(uint32_t networkId, uint8_t index, const std::string& call,
                          const std::vector<uint8_t>& args);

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
