/*
 * Carries packets between endpoints in one process: Send pushes into a queue held by the shared
 * network, and Poll takes out what is due by that network's clock and hands it to the callback.
 * links_ holds the ids this endpoint still takes part in, while the link itself, with a queue for
 * each direction, sits in the network under the same id. Listen or Connect comes first, and both
 * refuse an endpoint that already listens or has a link.
 */
#include "platform/net/MemoryTransport.h"

#include <vector>

namespace gh {

MemoryTransport::~MemoryTransport() {
    Shutdown();
}

bool MemoryTransport::Listen(uint16_t port, const TransportSettings& settings) {
    if (listening_ || !links_.empty()) return false;
    settings_ = settings;
    // A zero from Bind counts as failure, so port_ is non-zero exactly while listening_ is true.
    port_ = network_.Bind(this, port);
    listening_ = port_ != 0;
    return listening_;
}

bool MemoryTransport::Connect(const std::string&, uint16_t port, const TransportSettings& settings) {
    if (listening_ || !links_.empty()) return false;
    settings_ = settings;
    // A client that names a bind address comes from it; otherwise each link is an address of its own.
    std::string from = settings.bindAddress == TransportSettings{}.bindAddress ? "" : settings.bindAddress;
    links_.insert(network_.Open(this, port, from));
    return true;
}

bool MemoryTransport::Send(PeerId peer, Channel channel, std::span<const uint8_t> data) {
    if (!links_.count(peer) || data.size() > settings_.maxPacketSize) return false;
    auto it = network_.links_.find(peer);
    if (it == network_.links_.end() || !it->second.server || !it->second.client) return false;
    // The flag is true when the connecting side sends and false when the listening side does.
    network_.Push(peer, !listening_, TransportEvent::Kind::Data, channel, data);
    return true;
}

void MemoryTransport::Disconnect(PeerId peer, bool) {
    // Data already queued stays queued ahead of the disconnect, so both kinds flush first.
    if (!links_.erase(peer)) return;
    network_.Detach(peer, this);
}

void MemoryTransport::Poll(const EventFn& onEvent) {
    // Works on a copy of the ids, because the callback may disconnect or shut down and so change
    // links_.
    std::vector<PeerId> ids(links_.begin(), links_.end());
    for (PeerId id : ids) {
        // Checked again before each event, so a Disconnect inside onEvent stops delivery from that
        // peer at once.
        while (links_.count(id)) {
            auto it = network_.links_.find(id);
            if (it == network_.links_.end()) {
                links_.erase(id);
                break;
            }
            auto& queue = listening_ ? it->second.toServer : it->second.toClient;
            // Only the front is tested: an item due at 5 waits while the clock shows 4, and those
            // queued behind it wait too, which keeps the order.
            if (queue.empty() || queue.front().at > network_.time_) break;
            MemoryNetwork::Item item = std::move(queue.front());
            queue.pop_front();
            if (item.kind == TransportEvent::Kind::Disconnected) {
                // The link goes before the callback runs, so a handler that sends to this peer
                // already gets false.
                links_.erase(id);
                network_.Detach(id, this);
            }
            onEvent(TransportEvent{item.kind, id, item.channel, item.data});
        }
    }
}

void MemoryTransport::Shutdown() {
    for (PeerId id : std::vector<PeerId>(links_.begin(), links_.end())) network_.Detach(id, this);
    links_.clear();
    if (listening_) network_.Unbind(port_);
    listening_ = false;
    port_ = 0;
}

std::string MemoryTransport::PeerAddress(PeerId peer) const {
    auto it = network_.links_.find(peer);
    if (it == network_.links_.end() || it->second.clientHost.empty()) return "memory-" + std::to_string(peer);
    // The number after the colon is the peer id, not a port: peer 7 from host "a" reads "a:7".
    return it->second.clientHost + ":" + std::to_string(peer);
}

}  // namespace gh
