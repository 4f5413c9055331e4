#pragma once
// What the network layer needs from a transport: listen or connect, send on a channel, disconnect
// and report connects, data and disconnects. ENet carries real games; the in-memory transport
// carries tests and a host's own client.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/net/NetTypes.h"

namespace gh {

using PeerId = uint32_t;

struct TransportSettings {
    std::string bindAddress = "0.0.0.0";  // where a server listens, or a client sends from
    int maxConnections = 32;
    int maxConnectionsPerAddress = 16;
    // Places beyond both limits, so a client over a limit can be told why before it is closed.
    int spareConnections = 8;
    uint32_t timeoutMs = 10000;      // a silent peer is dropped after this long
    uint32_t pingIntervalMs = 1000;  // a peer that has acknowledged nothing for this long is pinged
    bool gracefulDisconnect = true;  // tell the peer before closing rather than vanish
    size_t maxPacketSize = 1 << 20;  // largest packet sent or accepted, after decompression too
    bool checksum = true;            // CRC32 on every datagram: stray datagrams never reach a peer
    // Peers that have asked to connect but not finished the handshake: at most this many at once
    // (or maxConnectionsPerAddress if larger; from one address, no more than that), in places of
    // their own, each dropped after this long.
    int maxHalfOpen = 32;
    uint32_t halfOpenTimeoutMs = 3000;
};

struct TransportEvent {
    enum class Kind { Connected, Data, Disconnected };
    Kind kind;
    PeerId peer;
    Channel channel = Channel::Reliable;
    std::span<const uint8_t> data;  // valid during the callback only
};

class Transport {
public:
    using EventFn = std::function<void(const TransportEvent&)>;
    virtual ~Transport() = default;

    virtual bool Listen(uint16_t port, const TransportSettings& settings) = 0;
    // Starts connecting; a Connected or Disconnected event follows.
    virtual bool Connect(const std::string& host, uint16_t port, const TransportSettings& settings) = 0;
    virtual bool Send(PeerId peer, Channel channel, std::span<const uint8_t> data) = 0;
    // With flushFirst the data already queued for the peer still goes out.
    virtual void Disconnect(PeerId peer, bool flushFirst) = 0;
    // Reports every event that is due. The callback may send and disconnect, and may shut down.
    virtual void Poll(const EventFn& onEvent) = 0;
    virtual void Flush() = 0;
    // Closes every peer and the socket.
    virtual void Shutdown() = 0;
    // The port a server listens on (useful after listening on port 0).
    virtual uint16_t boundPort() const = 0;
    virtual std::string PeerAddress(PeerId peer) const = 0;
};

}  // namespace gh
