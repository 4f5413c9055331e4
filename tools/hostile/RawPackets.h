#pragma once
// Packets built by hand, as a hostile client sends them: any messages, compressed or not, and
// commands for any object. Also the reverse: the messages of a packet a server sent.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/net/NetMessage.h"

namespace gh::hostile {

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

// The ready message a client sends for the world, speaking `version`.
RawMessage ReadyMessage(uint32_t version = kProtocolVersion);

// The messages of a received packet; empty when it is malformed.
std::vector<RawMessage> ReadPacket(std::span<const uint8_t> packet);

}  // namespace gh::hostile
