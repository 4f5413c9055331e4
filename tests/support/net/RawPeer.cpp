#include "tests/support/net/RawPeer.h"

#include "platform/net/RemoteCall.h"

namespace gh::test {

std::vector<uint8_t> Packet(const std::vector<RawMessage>& msgs) {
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
    w.Write(RemoteCallBase::HashName(call));
    w.Append(args.data(), args.size());
    return {wire::kCommand, std::vector<uint8_t>(w.data().begin(), w.data().end())};
}

RawPeer::RawPeer(MemoryNetwork& net, uint16_t port, const std::string& from) : transport(net) {
    TransportSettings s;
    s.maxPacketSize = 4 << 20;
    if (!from.empty()) s.bindAddress = from;
    transport.Connect("", port, s);
}

void RawPeer::Poll() {
    transport.Poll([&](const TransportEvent& ev) {
        if (ev.kind == TransportEvent::Kind::Connected) connected = true, peer = ev.peer;
        if (ev.kind == TransportEvent::Kind::Disconnected) closed = true;
        if (ev.kind != TransportEvent::Kind::Data) return;
        std::vector<uint8_t> scratch;
        std::span<const uint8_t> body;
        std::string error;
        if (!PacketCodec::Decode(ev.data, scratch, 4 << 20, body, error)) return;
        MessageCursor cursor(body);
        uint16_t id = 0;
        std::span<const uint8_t> payload;
        while (cursor.Next(id, payload)) received.push_back({id, {payload.begin(), payload.end()}});
    });
}

void RawPeer::Send(const std::vector<uint8_t>& bytes) {
    transport.Send(peer, Channel::Reliable, bytes);
}

int RawPeer::ReceivedCount(uint16_t id) const {
    int n = 0;
    for (const RawMessage& m : received) n += m.id == id;
    return n;
}

}  // namespace gh::test
