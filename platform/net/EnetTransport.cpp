#include "platform/net/EnetTransport.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "platform/engine/Log.h"

namespace gh {

namespace {
// A peer's id lives in its user data; 0 marks a peer this side has let go of.
PeerId IdOf(ENetPeer* p) {
    return PeerId(reinterpret_cast<uintptr_t>(p->data));
}
void SetId(ENetPeer* p, PeerId id) {
    p->data = reinterpret_cast<void*>(uintptr_t(id));
}
// ENet adds its own framing: leave room above the largest payload.
constexpr size_t kEnetOverhead = 4096;
// Longest wait for goodbyes to be acknowledged when shutting down.
constexpr int kLingerMs = 300;
}  // namespace

EnetTransport::EnetTransport() {
    // Without custom allocators this only sets up ENet's time base; it is safe to repeat.
    enet_initialize();
}

EnetTransport::~EnetTransport() {
    polling_ = false;
    Shutdown();
}

bool EnetTransport::CreateHost(const void* address, size_t peers) {
    host_ = enet_host_create(static_cast<const ENetAddress*>(address), peers, kChannelCount, 0, 0);
    if (!host_) return false;
    host_->maximumPacketSize = settings_.maxPacketSize + kEnetOverhead;
    host_->maximumWaitingData = settings_.maxPacketSize + kEnetOverhead;
    int perAddress = settings_.maxConnectionsPerAddress > 0 ? settings_.maxConnectionsPerAddress : 1;
    host_->duplicatePeers = size_t(perAddress + std::max(settings_.spareConnections, 0));
    if (settings_.checksum) host_->checksum = enet_crc32;
    return true;
}

bool EnetTransport::Listen(uint16_t port, const TransportSettings& settings) {
    if (host_) return false;
    settings_ = settings;
    ENetAddress address{};
    if (enet_address_set_host_ip(&address, settings.bindAddress.c_str()) != 0) {
        LogError("cannot listen: '" + settings.bindAddress + "' is not an IPv4 address");
        return false;
    }
    address.port = port;
    int peers = std::clamp(settings.maxConnections, 1, 4000) + std::max(settings.spareConnections, 0);
    if (!CreateHost(&address, size_t(peers))) {
        LogError("cannot listen on " + settings.bindAddress + ":" + std::to_string(port));
        return false;
    }
    return true;
}

bool EnetTransport::Connect(const std::string& hostName, uint16_t port, const TransportSettings& settings) {
    if (host_) return false;
    settings_ = settings;
    ENetAddress address{};
    // IPv4 literals only: a name lookup would block the frame.
    if (enet_address_set_host_ip(&address, hostName.c_str()) != 0) {
        LogError("cannot connect: '" + hostName + "' is not an IPv4 address");
        return false;
    }
    address.port = port;
    if (!CreateHost(nullptr, 1)) {
        LogError("cannot create a client socket");
        return false;
    }
    ENetPeer* peer = enet_host_connect(host_, &address, kChannelCount, 0);
    if (!peer) {
        Destroy();
        return false;
    }
    enet_peer_timeout(peer, 0, settings_.timeoutMs, settings_.timeoutMs);
    PeerId id = nextPeer_++;
    SetId(peer, id);
    peers_[id] = peer;
    return true;
}

bool EnetTransport::Send(PeerId id, Channel channel, std::span<const uint8_t> data) {
    auto it = peers_.find(id);
    if (!host_ || it == peers_.end() || data.size() > settings_.maxPacketSize) return false;
    ENetPacket* packet = enet_packet_create(data.data(), data.size(),
                                            channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return false;
    if (enet_peer_send(it->second, uint8_t(channel), packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

void EnetTransport::Disconnect(PeerId id, bool flushFirst) {
    auto it = peers_.find(id);
    if (it == peers_.end()) return;
    ENetPeer* peer = it->second;
    peers_.erase(it);
    SetId(peer, 0);
    if (!settings_.gracefulDisconnect)
        enet_peer_reset(peer);
    else if (flushFirst)
        enet_peer_disconnect_later(peer, 0);
    else
        enet_peer_disconnect(peer, 0);
}

void EnetTransport::Poll(const EventFn& onEvent) {
    if (!host_) return;
    polling_ = true;
    ENetEvent ev;
    while (host_ && !shutdownPending_ && enet_host_service(host_, &ev, 0) > 0) {
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                PeerId id = IdOf(ev.peer);
                if (id == 0) {  // a new peer on a server
                    id = nextPeer_++;
                    SetId(ev.peer, id);
                    peers_[id] = ev.peer;
                    enet_peer_timeout(ev.peer, 0, settings_.timeoutMs, settings_.timeoutMs);
                }
                onEvent(TransportEvent{TransportEvent::Kind::Connected, id, Channel::Reliable, {}});
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                PeerId id = IdOf(ev.peer);
                if (id != 0)
                    onEvent(TransportEvent{TransportEvent::Kind::Data, id,
                                           ev.channelID == 1 ? Channel::Unreliable : Channel::Reliable,
                                           std::span<const uint8_t>(ev.packet->data, ev.packet->dataLength)});
                enet_packet_destroy(ev.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                PeerId id = IdOf(ev.peer);
                if (id != 0) {
                    peers_.erase(id);
                    SetId(ev.peer, 0);
                    onEvent(TransportEvent{TransportEvent::Kind::Disconnected, id, Channel::Reliable, {}});
                }
                break;
            }
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }
    polling_ = false;
    if (shutdownPending_) {
        shutdownPending_ = false;
        Shutdown();
    }
}

void EnetTransport::Flush() {
    if (host_) enet_host_flush(host_);
}

void EnetTransport::Shutdown() {
    if (!host_) return;
    if (polling_) {  // ENet's host must outlive the event being handled
        shutdownPending_ = true;
        return;
    }
    for (auto& [id, peer] : peers_) {
        SetId(peer, 0);
        if (settings_.gracefulDisconnect)
            enet_peer_disconnect_later(peer, 0);
        else
            enet_peer_reset(peer);
    }
    peers_.clear();
    if (settings_.gracefulDisconnect) Linger();
    Destroy();
}

void EnetTransport::Linger() {
    // Queued data (a goodbye) and the disconnects go out now, and their acknowledgements are
    // waited for a short, bounded while: the other side then learns of the end at once rather
    // than after its time-out.
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(kLingerMs);
    enet_host_flush(host_);
    while (Clock::now() < until) {
        bool waiting = false;
        for (size_t i = 0; i < host_->peerCount; ++i)
            waiting |= host_->peers[i].state != ENET_PEER_STATE_DISCONNECTED;
        if (!waiting) return;
        ENetEvent ev;
        if (enet_host_service(host_, &ev, 5) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(ev.packet);
    }
}

void EnetTransport::Destroy() {
    if (host_) enet_host_destroy(host_);
    host_ = nullptr;
}

uint16_t EnetTransport::boundPort() const {
    return host_ ? host_->address.port : 0;
}

std::string EnetTransport::PeerAddress(PeerId id) const {
    auto it = peers_.find(id);
    if (it == peers_.end()) return "";
    char ip[64] = {0};
    enet_address_get_host_ip(&it->second->address, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(it->second->address.port);
}

uint64_t EnetTransport::bytesSent() const {
    return host_ ? host_->totalSentData : 0;
}

uint64_t EnetTransport::bytesReceived() const {
    return host_ ? host_->totalReceivedData : 0;
}

}  // namespace gh
