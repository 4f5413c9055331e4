/*
 * Carries packets over one ENet host, which either listens for clients or connects to one server.
 * A client first trades a cookie over the host's raw socket, and only then does ENet connect with
 * it. Poll drives that exchange, services ENet and passes its events on as TransportEvents;
 * meanwhile Intercept sees datagrams before ENet parses them and checks cookies, handshake places
 * and packet sizes. The caller knows peers by id, held both in peers_ and in the ENet peer's user
 * data, and the two must change together. A shutdown asked for inside an event waits until Poll is
 * done.
 */
#include "platform/net/EnetTransport.h"

#include <enet/enet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/engine/Log.h"
#include "platform/net/EnetChecksum.h"

namespace gh {

namespace {
// A peer's id lives in its user data; 0 marks a peer this side has let go of.
PeerId IdOf(const ENetPeer* p) {
    return PeerId(reinterpret_cast<uintptr_t>(p->data));
}
void SetId(ENetPeer* p, PeerId id) {
    p->data = reinterpret_cast<void*>(uintptr_t(id));
}
// ENet adds its own framing: leave room above the largest payload.
constexpr size_t kEnetOverhead = 4096;
// The cookie exchange runs outside ENet, which does not resend it, so a lost request or answer is
// made good by asking again.
constexpr uint64_t kCookieAskEveryMs = 250;
// Longest wait for goodbyes to be acknowledged when shutting down.
constexpr int kLingerMs = 300;
// The transport whose host is being serviced on this thread: ENet's intercept has no user data.
thread_local EnetTransport* tServing = nullptr;

// A load test that raises the connections one address may hold has its bots join at once.
int HalfOpenLimit(const TransportSettings& s) {
    // With maxHalfOpen at 16 and 64 connections allowed per address, 64 handshakes may be under
    // way at once.
    return std::max({s.maxHalfOpen, s.maxConnectionsPerAddress, 1});
}

// A silent peer is noticed only through reliable traffic going unanswered: the pings give it
// some; our own traffic keeps a peer busy enough that they need not come often.
void SetTimeouts(ENetPeer* peer, const TransportSettings& s) {
    // The 0 picks ENet's default retry limit. With the minimum and maximum equal, that limit
    // cannot end a peer before timeoutMs has passed.
    enet_peer_timeout(peer, 0, s.timeoutMs, s.timeoutMs);
    enet_peer_ping_interval(peer, s.pingIntervalMs);
}

std::string Describe(const ENetAddress& a) {
    char ip[64] = {0};
    enet_address_get_host_ip(&a, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(a.port);
}
}  // namespace

EnetTransport::EnetTransport() {
    // Without custom allocators this only sets up ENet's time base; it is safe to repeat.
    enet_initialize();
}

EnetTransport::~EnetTransport() {
    // Shutdown puts itself off while this is set, and no later Poll would come to finish it.
    polling_ = false;
    Shutdown();
}

uint64_t EnetTransport::NowMs() const {
    auto d = std::chrono::steady_clock::now() - epoch_;
    // The 1 added keeps the time from being 0, which halfOpenSince_ uses for "not half-open".
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + 1;
}

bool EnetTransport::CreateHost(const void* address, size_t peers) {
    // The two zeros leave the bandwidth unlimited in both directions.
    host_ = enet_host_create(static_cast<const ENetAddress*>(address), peers, kChannelCount, 0, 0);
    if (!host_) return false;
    host_->maximumPacketSize = settings_.maxPacketSize + kEnetOverhead;
    host_->maximumWaitingData = settings_.maxPacketSize + kEnetOverhead;
    int perAddress = settings_.maxConnectionsPerAddress > 0 ? settings_.maxConnectionsPerAddress : 1;
    // ENet's limit on peers from one address. The spare places come on top, so with 4 per address
    // and 2 spare ENet itself turns away the seventh.
    host_->duplicatePeers = size_t(perAddress + std::max(settings_.spareConnections, 0));
    // Both ends must have the same setting, since the checksum takes four more bytes in the
    // datagram header.
    if (settings_.checksum) host_->checksum = &EnetChecksum::Of;
    host_->intercept = &EnetTransport::Intercept;
    return true;
}

bool EnetTransport::Listen(uint16_t port, const TransportSettings& settings) {
    // One host at a time: Listen and Connect both refuse until Shutdown has destroyed the one
    // before.
    if (host_) return false;
    settings_ = settings;
    ENetAddress address{};
    if (enet_address_set_host_ip(&address, settings.bindAddress.c_str()) != 0) {
        LogError("cannot listen: '" + settings.bindAddress + "' is not an IPv4 address");
        return false;
    }
    address.port = port;
    // Players' places and the spare ones (to tell a peer the server is full), then places for
    // peers in the handshake and as many again for peers on their way out, so the handshakes
    // never take a player's place.
    int peers = std::clamp(settings.maxConnections, 1, 4000) + std::max(settings.spareConnections, 0) +
                2 * HalfOpenLimit(settings);
    // ENet numbers peers in 12 bits, so the sum is capped too: 3900 players, 8 spare and 2 * 64
    // for handshakes make 4036, cut to 4000.
    peers = std::min(peers, 4000);
    if (!CreateHost(&address, size_t(peers))) {
        LogError("cannot listen on " + settings.bindAddress + ":" + std::to_string(port));
        return false;
    }
    listening_ = true;
    // One entry for each of the host's peers, at the same index; 0 means not half-open.
    halfOpenSince_.assign(size_t(peers), 0);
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
    ENetAddress local{};
    // The default bindAddress counts as no choice: ENet then binds nothing and the system picks
    // the local address and port.
    bool bind = settings.bindAddress != TransportSettings{}.bindAddress;
    if (bind && enet_address_set_host_ip(&local, settings.bindAddress.c_str()) != 0) {
        LogError("cannot connect from '" + settings.bindAddress + "': not an IPv4 address");
        return false;
    }
    if (!CreateHost(bind ? &local : nullptr, 1)) {
        LogError("cannot create a client socket");
        return false;
    }
    // The id is given out before ENet has a peer for it, so an attempt that times out while still
    // asking can be reported under it.
    pending_ = PendingConnect{nextPeer_++, address.host, address.port, NowMs(), 0, 0};
    AskForCookie();
    return true;
}

void EnetTransport::AskForCookie() {
    auto request = ConnectCookie::Request();
    ENetBuffer buffer{request.data(), request.size()};
    ENetAddress to{};
    to.host = pending_.host;
    to.port = pending_.port;
    enet_socket_send(host_->socket, &to, &buffer, 1);
    pending_.askedMs = NowMs();
}

// Moves the client's connect one step on: with a cookie in hand it starts ENet's own connect,
// otherwise it asks again or gives up. Poll calls it before and after servicing the host.
void EnetTransport::ServePending(const EventFn& onEvent) {
    if (!pending_.id) return;
    if (pending_.cookie) {
        ENetAddress to{};
        to.host = pending_.host;
        to.port = pending_.port;
        // The cookie travels as the connect's data, where the server's CheckCommands reads it.
        ENetPeer* peer = enet_host_connect(host_, &to, kChannelCount, pending_.cookie);
        if (peer) {
            SetTimeouts(peer, settings_);
            SetId(peer, pending_.id);
            peers_[pending_.id] = peer;
            // From here the attempt is ENet's, with the time-outs just set, and the peer carries
            // the same id.
            pending_ = {};
            return;
        }
        // ENet had no free peer. Without the cookie the asking goes on until the time-out.
        pending_.cookie = 0;
    }
    uint64_t now = NowMs();
    if (now - pending_.startedMs > settings_.timeoutMs) {
        PeerId id = pending_.id;
        // Cleared before the event, so a handler that disconnects this id finds nothing left to
        // undo.
        pending_ = {};
        onEvent(TransportEvent{TransportEvent::Kind::Disconnected, id, Channel::Reliable, {}});
    } else if (now - pending_.askedMs >= kCookieAskEveryMs) {
        AskForCookie();
    }
}

int EnetTransport::Intercept(ENetHost* host, ENetEvent*) {
    EnetTransport* t = tServing;
    // ENet calls this for each host with the intercept set; one that is not being polled here gets
    // 0, and its datagram goes on to ENet as usual.
    return t && t->host_ == host ? t->OnDatagram() : 0;
}

// Returns 1 to tell ENet the datagram is dealt with and must not be parsed, 0 to let ENet go on
// with it.
int EnetTransport::OnDatagram() {
    std::span<const uint8_t> d(host_->receivedData, host_->receivedDataLength);
    const ENetAddress& from = host_->receivedAddress;
    if (ConnectCookie::IsOurs(d)) {
        uint32_t cookie = 0;
        if (listening_ && ConnectCookie::IsRequest(d)) {
            // The answer goes straight back through the socket and nothing about the asker is
            // stored; the cookie itself will prove the address.
            auto reply = cookie_.Reply(from.host, from.port, NowMs());
            ENetBuffer buffer{reply.data(), reply.size()};
            enet_socket_send(host_->socket, &from, &buffer, 1);
        } else if (pending_.id && from.host == pending_.host && from.port == pending_.port &&
                   ConnectCookie::ReadReply(d, cookie)) {
            // Only noted here, in the middle of ENet's receiving; ServePending connects with it
            // once Poll's loop is over.
            pending_.cookie = cookie;
        }
        // Consumed even when nobody wanted it, such as a reply that comes after the connect has
        // begun.
        return 1;
    }
    if (d.size() < 2) return 0;
    uint16_t field = uint16_t(d[0] << 8 | d[1]);  // network byte order
    return CheckCommands(d.data(), d.size(), field);
}

// Walks the commands of a datagram by ENet's own layout before ENet acts on them. A refused
// command drops the whole datagram, the commands beside it included.
int EnetTransport::CheckCommands(const uint8_t* data, size_t length, uint16_t field) {
    // Compressed datagrams are dropped by ENet itself: our hosts have no compressor.
    if (field & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return 0;
    // The header is 4 bytes with the sent time and 2 without; a checksum adds 4. The first command
    // is thus at 8 or 6 with a checksum, at 4 or 2 without.
    size_t pos = (field & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader)
                                                               : offsetof(ENetProtocolHeader, sentTime);
    if (host_->checksum) pos += sizeof(enet_uint32);
    const ENetAddress& from = host_->receivedAddress;
    // The low 12 bits are the peer's index; the flags and session bits share the field. 0x8005 is
    // peer 5 with the sent-time flag.
    uint16_t peerIndex =
        field & uint16_t(~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK));
    while (pos + sizeof(ENetProtocolCommandHeader) <= length) {
        const auto* command = reinterpret_cast<const ENetProtocol*>(data + pos);
        uint8_t number = command->header.command & ENET_PROTOCOL_COMMAND_MASK;
        size_t size = enet_protocol_command_size(number);
        // An unknown or cut-off command ends the walk, and ENet is left to judge the datagram.
        if (size == 0 || pos + size > length) break;
        switch (number) {
            case ENET_PROTOCOL_COMMAND_CONNECT: {
                if (!listening_) break;
                uint32_t cookie = ENET_NET_TO_HOST_32(command->connect.data);
                // No cookie for this source: a forged or a stray request, dropped unseen.
                if (!cookie_.Valid(cookie, from.host, from.port, NowMs())) return 1;
                // Comes after the cookie check, so a source without a valid cookie does not cost a
                // scan of the peers.
                if (!HalfOpenPlaceFor(from, command->connect.connectID)) return 1;
                break;
            }
            case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT: {
                uint32_t total = ENET_NET_TO_HOST_32(command->sendFragment.totalLength);
                // Each fragment announces the size of the whole packet, so one that is too large
                // is stopped at its first fragment, before ENet sets memory aside for it.
                if (total > settings_.maxPacketSize) {
                    if (peerIndex < host_->peerCount) {
                        ENetPeer* peer = &host_->peers[peerIndex];
                        // The index is only a number in the datagram: the sender's address must
                        // match too before that peer is held to account. The closing itself waits
                        // for HandleRefusals, outside ENet's parsing.
                        if (peer->address.host == from.host && peer->address.port == from.port &&
                            peer->state != ENET_PEER_STATE_DISCONNECTED)
                            refusals_.push_back({peer, total});
                    }
                    return 1;
                }
                pos += ENET_NET_TO_HOST_16(command->sendFragment.dataLength);
                break;
            }
            case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
                pos += ENET_NET_TO_HOST_16(command->sendReliable.dataLength);
                break;
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
                pos += ENET_NET_TO_HOST_16(command->sendUnreliable.dataLength);
                break;
            case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
                pos += ENET_NET_TO_HOST_16(command->sendUnsequenced.dataLength);
                break;
            default:
                break;
        }
        // With pos at 8, a reliable command of 6 bytes carrying 100 bytes of data moves it by 100
        // and then 6, to 114, where the next command starts.
        pos += size;
    }
    return 0;
}

void EnetTransport::HandleRefusals(const EventFn& onEvent) {
    std::vector<Refusal> refusals;
    // The loop runs over its own list, so nothing an event handler sets off can change it
    // underneath.
    refusals.swap(refusals_);
    for (const Refusal& r : refusals) {
        // Several fragments of one packet may each have left a refusal; the first closes the peer
        // and the others find it disconnected.
        if (r.peer->state == ENET_PEER_STATE_DISCONNECTED) continue;
        LogWarning("refused a packet of " + std::to_string(r.size) + " bytes from " +
                   Describe(r.peer->address) + ": above the limit of " +
                   std::to_string(settings_.maxPacketSize) + " bytes; closing it");
        PeerId id = IdOf(r.peer);
        SetId(r.peer, 0);
        // The rest of that packet would hold the reliable channel for good: close at once.
        enet_peer_disconnect_now(r.peer, 0);
        // An immediate disconnect gives no ENet event, so ours is raised here. An id of 0 means
        // the caller never knew the peer or has let it go, and hears nothing.
        if (id != 0) {
            peers_.erase(id);
            onEvent(TransportEvent{TransportEvent::Kind::Disconnected, id, Channel::Reliable, {}});
        }
    }
}

bool EnetTransport::IsHalfOpen(const ENetPeer* p) {
    // Relies on the order of ENet's states, in which these run from the first step of the
    // handshake to the last before connected. The id test leaves out a client's own peer, which
    // has its id from the start.
    return IdOf(p) == 0 && p->state >= ENET_PEER_STATE_CONNECTING &&
           p->state <= ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}

// Whether a connect request may go on to ENet. connectId is compared as it travels, which is also
// how ENet keeps it in the peer.
bool EnetTransport::HalfOpenPlaceFor(const ENetAddress& from, uint32_t connectId) const {
    int all = 0;
    for (size_t i = 0; i < host_->peerCount; ++i) {
        const ENetPeer* p = &host_->peers[i];
        if (!IsHalfOpen(p)) continue;
        // A repeat of a request already in hand is ENet's to ignore.
        if (p->address.host == from.host && p->address.port == from.port && p->connectID == connectId)
            return true;
        ++all;
    }
    // ENet itself holds each address to its share of places (duplicatePeers).
    return all < HalfOpenLimit(settings_);
}

int EnetTransport::halfOpenPeers() const {
    if (!host_ || !listening_) return 0;
    int n = 0;
    for (size_t i = 0; i < host_->peerCount; ++i) n += IsHalfOpen(&host_->peers[i]);
    return n;
}

// Frees places held by handshakes that do not finish. The time runs from the first Poll that finds
// the peer half-open, so it can exceed halfOpenTimeoutMs by the gaps between polls.
void EnetTransport::DropStaleHalfOpen() {
    uint64_t now = NowMs();
    for (size_t i = 0; i < host_->peerCount && i < halfOpenSince_.size(); ++i) {
        ENetPeer* p = &host_->peers[i];
        if (!IsHalfOpen(p)) {
            halfOpenSince_[i] = 0;
        } else if (halfOpenSince_[i] == 0) {
            halfOpenSince_[i] = now;
        } else if (now - halfOpenSince_[i] > settings_.halfOpenTimeoutMs) {
            // The reset raises no event, and none is owed: the peer had no id yet.
            enet_peer_reset(p);
            halfOpenSince_[i] = 0;
        }
    }
}

bool EnetTransport::Send(PeerId id, Channel channel, std::span<const uint8_t> data) {
    auto it = peers_.find(id);
    // An id still waiting for its cookie is not in peers_ yet, so sending to it fails too.
    if (!host_ || it == peers_.end() || data.size() > settings_.maxPacketSize) return false;
    // Without the reliable flag a packet may be lost, and ENet drops one that arrives after a
    // newer one on its channel.
    ENetPacket* packet = enet_packet_create(data.data(), data.size(),
                                            channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return false;
    if (enet_peer_send(it->second, uint8_t(channel), packet) != 0) {
        // ENet takes the packet over only when the send succeeds; otherwise it is still ours to
        // free.
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

void EnetTransport::Disconnect(PeerId id, bool flushFirst) {
    // Still asking for a cookie: there is no ENet peer to close, and forgetting the attempt ends
    // it.
    if (pending_.id == id) {
        pending_ = {};
        return;
    }
    auto it = peers_.find(id);
    if (it == peers_.end()) return;
    ENetPeer* peer = it->second;
    peers_.erase(it);
    // With the id at 0, Poll passes on neither data nor the end of this peer, so a caller that
    // disconnects gets no Disconnected event for it.
    SetId(peer, 0);
    // A reset tells the other side nothing, and it must find out by its time-out. Of the other
    // two, disconnect_later sends the queued packets first, while a plain disconnect discards
    // them.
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
    // A handler may poll another transport on this thread; each Poll puts back the one it found.
    EnetTransport* previous = tServing;
    tServing = this;
    ServePending(onEvent);
    ENetEvent ev;
    // Takes what is there without waiting. A shutdown asked for by a handler ends the loop before
    // ENet is touched again.
    while (host_ && !shutdownPending_ && enet_host_service(host_, &ev, 0) > 0) {
        // This may close the very peer ev came from. Its id is then 0, so data from it is not
        // delivered, but its packet is still freed below.
        HandleRefusals(onEvent);
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                PeerId id = IdOf(ev.peer);
                // A client's peer was given its id in ServePending and keeps it.
                if (id == 0) {  // a new peer on a server
                    id = nextPeer_++;
                    SetId(ev.peer, id);
                    peers_[id] = ev.peer;
                    SetTimeouts(ev.peer, settings_);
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
                // The span given to the handler points into this packet, so a handler that wants
                // the data later must copy it.
                enet_packet_destroy(ev.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                PeerId id = IdOf(ev.peer);
                if (id != 0) {
                    // Removed before the event: in the handler, PeerAddress already gives an empty
                    // string for this id.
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
    if (host_ && !shutdownPending_) {
        // A refused datagram yields no ENet event of its own, so the loop can end with refusals
        // still waiting.
        HandleRefusals(onEvent);
        ServePending(onEvent);  // a cookie that has just arrived
        if (host_ && listening_) DropStaleHalfOpen();
    }
    tServing = previous;
    // Must be cleared before the Shutdown below, which would otherwise only put itself off again.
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
    // Peers are let go of as in Disconnect, so the caller gets no Disconnected events for a
    // shutdown of its own.
    for (auto& [id, peer] : peers_) {
        SetId(peer, 0);
        if (settings_.gracefulDisconnect)
            enet_peer_disconnect_later(peer, 0);
        else
            enet_peer_reset(peer);
    }
    peers_.clear();
    pending_ = {};
    refusals_.clear();
    // Only after the loop above has asked the peers to disconnect: Linger waits for them to reach
    // that state.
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
        // Once all peers are disconnected the rest of the wait is saved.
        if (!waiting) return;
        ENetEvent ev;
        // Waits up to 5 ms a round, which keeps the loop from spinning. Data that still arrives is
        // thrown away, and only a receive event holds a packet to free.
        if (enet_host_service(host_, &ev, 5) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(ev.packet);
    }
}

void EnetTransport::Destroy() {
    if (host_) enet_host_destroy(host_);
    host_ = nullptr;
    listening_ = false;
}

uint16_t EnetTransport::boundPort() const {
    return host_ ? host_->address.port : 0;
}

std::string EnetTransport::PeerAddress(PeerId id) const {
    auto it = peers_.find(id);
    // Also the case for an id still asking for its cookie, and for one already let go.
    if (it == peers_.end()) return "";
    return Describe(it->second->address);
}

uint64_t EnetTransport::bytesSent() const {
    // What ENet itself has sent, its framing included. Cookie datagrams go out by the socket
    // directly and are not in it, and the count is gone once the host is destroyed.
    return host_ ? host_->totalSentData : 0;
}

uint64_t EnetTransport::datagramsSent() const {
    return host_ ? host_->totalSentPackets : 0;
}

uint64_t EnetTransport::bytesReceived() const {
    return host_ ? host_->totalReceivedData : 0;
}

}  // namespace gh
