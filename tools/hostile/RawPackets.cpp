/*
 * Builds packets by hand from lists of messages and takes received packets apart again. The
 * message builders write their fields into a NetWriter and copy the bytes out, Packet joins
 * messages into one batch, and CompressedPacket hands that same batch to the codec. ReadPacket
 * goes the other way and returns messages that own their payloads.
 */
#include "tools/hostile/RawPackets.h"

#include "platform/net/PacketCodec.h"
#include "platform/net/RemoteCall.h"

namespace gh::hostile {

std::vector<uint8_t> Packet(const std::vector<RawMessage>& msgs) {
    // The batch starts with a zero byte ahead of the first message, so an empty list still gives
    // one byte.
    std::vector<uint8_t> batch{0};
    for (const RawMessage& m : msgs) PacketCodec::AppendMessage(batch, m.id, m.payload);
    return batch;
}

std::vector<uint8_t> CompressedPacket(const std::vector<RawMessage>& msgs) {
    std::vector<uint8_t> batch = Packet(msgs), scratch;
    auto packet = PacketCodec::Encode(batch, scratch, 1);
    return std::vector<uint8_t>(packet.begin(), packet.end());
}

RawMessage CommandMessage(uint32_t networkId, uint8_t index, const std::string& call,
                          const std::vector<uint8_t>& args) {
    NetWriter w;
    w.Write(networkId);
    w.Write(index);
    // The call travels as a hash of its name, not as text.
    w.Write(RemoteCallBase::HashName(call));
    w.Append(args.data(), args.size());
    return {wire::kCommand, std::vector<uint8_t>(w.data().begin(), w.data().end())};
}

RawMessage ReadyMessage(uint32_t version) {
    NetWriter w;
    w.Write(version);
    return {wire::kReady, std::vector<uint8_t>(w.data().begin(), w.data().end())};
}

std::vector<RawMessage> ReadPacket(std::span<const uint8_t> packet) {
    std::vector<uint8_t> scratch;
    std::span<const uint8_t> body;
    std::string error;
    std::vector<RawMessage> out;
    bool compact = false;
    if (!PacketCodec::Decode(packet, scratch, 64 << 20, body, compact, error)) return out;
    MessageCursor cursor(body, compact);
    uint16_t id = 0;
    std::span<const uint8_t> payload;
    while (cursor.Next(id, payload)) out.push_back({id, {payload.begin(), payload.end()}});
    return out;
}

}  // namespace gh::hostile
