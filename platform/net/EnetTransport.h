#pragma once
// The real transport: ENet over UDP/IPv4 with two channels (reliable ordered; unreliable
// sequenced). Packet size and waiting data are capped by the settings rather than ENet's 32 MB.
#include <string>
#include <unordered_map>

#include "platform/net/Transport.h"

struct _ENetHost;
struct _ENetPeer;

namespace gh {

class EnetTransport : public Transport {
public:
    EnetTransport();
    ~EnetTransport() override;

    bool Listen(uint16_t port, const TransportSettings& settings) override;
    bool Connect(const std::string& host, uint16_t port, const TransportSettings& settings) override;
    bool Send(PeerId peer, Channel channel, std::span<const uint8_t> data) override;
    void Disconnect(PeerId peer, bool flushFirst) override;
    void Poll(const EventFn& onEvent) override;
    void Flush() override;
    void Shutdown() override;
    uint16_t boundPort() const override;
    std::string PeerAddress(PeerId peer) const override;

    // UDP payload bytes sent and received so far (ENet's headers included), for measurements.
    uint64_t bytesSent() const;
    uint64_t bytesReceived() const;

private:
    bool CreateHost(const void* address, size_t peers);
    void Destroy();
    void Linger();

    _ENetHost* host_ = nullptr;
    TransportSettings settings_;
    std::unordered_map<PeerId, _ENetPeer*> peers_;
    PeerId nextPeer_ = 1;
    bool polling_ = false;
    bool shutdownPending_ = false;
};

}  // namespace gh
