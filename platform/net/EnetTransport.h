#pragma once
// The real transport: ENet over UDP/IPv4 with two channels (reliable ordered; unreliable
// sequenced). Packet size and waiting data are capped by the settings rather than ENet's 32 MB.
// Before ENet sees a connect request, the server demands a cookie it sent to the request's
// source address (see ConnectCookie); peers still in the handshake have places of their own and
// a short timeout; a packet above the size limit closes its sender's connection at once.
#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/ConnectCookie.h"
#include "platform/net/Transport.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;
struct _ENetAddress;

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
    // Datagrams sent so far: each one carries ENet's header.
    uint64_t datagramsSent() const;
    // Server: peers in the handshake right now.
    int halfOpenPeers() const;

private:
    struct Refusal {
        _ENetPeer* peer;
        uint32_t size;
    };
    // A client's connect waits for the server's cookie.
    struct PendingConnect {
        PeerId id = 0;
        uint32_t host = 0;
        uint16_t port = 0;
        uint64_t startedMs = 0, askedMs = 0;
        uint32_t cookie = 0;  // the server's answer, once it has come
    };

    bool CreateHost(const void* address, size_t peers);
    void Destroy();
    static int Intercept(_ENetHost* host, _ENetEvent* event);
    // 1: the datagram is handled here and ENet never sees it; 0: ENet takes it.
    int OnDatagram();
    int CheckCommands(const uint8_t* data, size_t length, uint16_t peerField);
    void AskForCookie();
    void ServePending(const EventFn& onEvent);
    void HandleRefusals(const EventFn& onEvent);
    void DropStaleHalfOpen();
    static bool IsHalfOpen(const _ENetPeer* peer);
    // Whether a connect request from `from` may start a handshake now.
    bool HalfOpenPlaceFor(const _ENetAddress& from, uint32_t connectId) const;
    uint64_t NowMs() const;
    void Linger();

    _ENetHost* host_ = nullptr;
    TransportSettings settings_;
    std::unordered_map<PeerId, _ENetPeer*> peers_;
    PeerId nextPeer_ = 1;
    bool polling_ = false;
    bool shutdownPending_ = false;
    bool listening_ = false;
    ConnectCookie cookie_;
    PendingConnect pending_;
    std::vector<Refusal> refusals_;
    std::vector<uint64_t> halfOpenSince_;  // by peer slot; 0 when the slot is not half-open
    std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
};

}  // namespace gh
