/*
 * Talks to a server through a bare MemoryTransport, with no NetworkManager on this side. The
 * constructor only begins the connection; Poll has to deliver the Connected event before Send has
 * the right peer id, and it also collects what the server sends.
 */
#include "tests/support/net/RawPeer.h"

namespace gh::test {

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
        // One packet can hold several messages, so received counts messages, not packets.
        for (RawMessage& m : hostile::ReadPacket(ev.data)) received.push_back(std::move(m));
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
