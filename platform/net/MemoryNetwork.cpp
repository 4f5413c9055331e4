/*
 * Connects in-memory transports through links that hold one queue of timed events per direction.
 * Open creates a link and queues the connection result, Push stamps each event with its delivery
 * time, and Detach removes one side and tells the other. Connects and disconnects travel through
 * the same queues as data, so they are delayed and ordered alike.
 */
#include "platform/net/MemoryNetwork.h"

#include <algorithm>

#include "platform/net/MemoryTransport.h"

namespace gh {

// Port 0 takes the first free port from 20000 up: with 20000 and 20001 in use it gives 20002. A
// result of 0 means the requested port is taken.
uint16_t MemoryNetwork::Bind(MemoryTransport* t, uint16_t port) {
    if (port == 0) {
        port = 20000;
        while (listeners_.count(port)) ++port;
    }
    if (listeners_.count(port)) return 0;
    listeners_[port] = t;
    return port;
}

void MemoryNetwork::Unbind(uint16_t port) {
    listeners_.erase(port);
}

PeerId MemoryNetwork::Open(MemoryTransport* client, uint16_t port, const std::string& clientHost) {
    PeerId id = nextLink_++;
    Link& link = links_[id];
    link.client = client;
    link.clientHost = clientHost;
    auto it = listeners_.find(port);
    MemoryTransport* server = it == listeners_.end() ? nullptr : it->second;
    // With maxConnections 8 and spareConnections 2, the server refuses a client once it holds 10
    // links.
    if (server &&
        int(server->links_.size()) >= server->settings_.maxConnections + server->settings_.spareConnections)
        server = nullptr;
    // A refused client still gets an id, and learns of the refusal from a Disconnected event. The
    // link stays until that client detaches.
    if (!server) {
        Push(id, false, TransportEvent::Kind::Disconnected, Channel::Reliable, {});
        return id;
    }
    link.server = server;
    server->links_.insert(id);
    Push(id, true, TransportEvent::Kind::Connected, Channel::Reliable, {});
    Push(id, false, TransportEvent::Kind::Connected, Channel::Reliable, {});
    return id;
}

void MemoryNetwork::Push(PeerId id, bool toServer, TransportEvent::Kind kind, Channel ch,
                         std::span<const uint8_t> data) {
    auto it = links_.find(id);
    if (it == links_.end()) return;
    Link& l = it->second;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    if (kind == TransportEvent::Kind::Data && ch == Channel::Unreliable && link.loss > 0 &&
        unit(random_) < link.loss)
        return;
    // At time 5.0 with latency 0.1, jitter 0.05 and a draw of 0.4, the event is due at 5.12; if
    // the previous one is due at 5.14, it waits until 5.14.
    double at = time_ + link.latency + (link.jitter > 0 ? link.jitter * unit(random_) : 0.0);
    double& last = toServer ? l.lastToServer : l.lastToClient;
    at = std::max(at, last);  // jitter never reorders a direction
    last = at;
    (toServer ? l.toServer : l.toClient)
        .push_back({at, kind, ch, std::vector<uint8_t>(data.begin(), data.end())});
}

void MemoryNetwork::Detach(PeerId id, MemoryTransport* side) {
    auto it = links_.find(id);
    if (it == links_.end()) return;
    Link& l = it->second;
    bool isServer = l.server == side;
    if (isServer) {
        l.server = nullptr;
        // Only the queue towards the leaving side is dropped. Events already on their way to the
        // other side stay, ahead of the Disconnected event.
        l.toServer.clear();
        if (l.client) Push(id, false, TransportEvent::Kind::Disconnected, Channel::Reliable, {});
    } else if (l.client == side) {
        l.client = nullptr;
        l.toClient.clear();
        if (l.server) Push(id, true, TransportEvent::Kind::Disconnected, Channel::Reliable, {});
    }
    if (!l.server && !l.client) links_.erase(it);
}

}  // namespace gh
