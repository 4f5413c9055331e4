/*
 * Declares an endpoint that keeps its own role, port, settings and link ids, and borrows the
 * network that holds the links and their queues.
 */
#pragma once
// A transport over a MemoryNetwork: one endpoint that either listens on a port or connects to one.
#include <set>

#include "platform/net/MemoryNetwork.h"
#include "platform/net/Transport.h"

namespace gh {

class MemoryTransport : public Transport {
public:
    explicit MemoryTransport(MemoryNetwork& network) : network_(network) {}
    ~MemoryTransport() override;

    bool Listen(uint16_t port, const TransportSettings& settings) override;
    bool Connect(const std::string& host, uint16_t port, const TransportSettings& settings) override;
    bool Send(PeerId peer, Channel channel, std::span<const uint8_t> data) override;
    void Disconnect(PeerId peer, bool flushFirst) override;
    void Poll(const EventFn& onEvent) override;
    // Nothing to do, since Send hands each packet to the network at once.
    void Flush() override {}
    void Shutdown() override;
    uint16_t boundPort() const override { return port_; }
    std::string PeerAddress(PeerId peer) const override;

private:
    friend class MemoryNetwork;
    bool isServer() const { return listening_; }

    // Must outlive this transport: the destructor runs Shutdown, which still calls into it.
    MemoryNetwork& network_;
    TransportSettings settings_;
    bool listening_ = false;
    uint16_t port_ = 0;
    // Being ordered, it makes Poll visit peers by ascending id.
    std::set<PeerId> links_;
};

}  // namespace gh
