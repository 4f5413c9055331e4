/*
 * Plays badly behaved peers against a server on the loopback network: connects with guessed
 * cookies, handshakes left half-open, clients that reconnect whenever they are dropped, and one
 * packet of a chosen size. Each entry point checks its addresses first and does nothing outside
 * 127.x.x.x, returning 0 or -1 or keeping no clients. The first two drive bare ENet hosts, so they
 * can stop partway through a handshake; the others use the regular transport. The reconnecting
 * clients move only when the caller keeps calling Step, while the other calls run to their end and
 * return.
 */
#include "tools/hostile/HostilePeers.h"

#include <arpa/inet.h>
#include <enet/enet.h>

#include <chrono>
#include <random>
#include <thread>

#include "platform/net/ConnectCookie.h"

namespace gh::hostile {

namespace {
using Clock = std::chrono::steady_clock;

ENetAddress Address(const std::string& ip, uint16_t port) {
    ENetAddress a{};
    enet_address_set_host_ip(&a, ip.c_str());
    a.port = port;
    return a;
}

// An ENet host that talks as our transport does (same checksum), bound to a loopback source.
ENetHost* MakeHost(const std::string& source, size_t peers) {
    enet_initialize();
    // Port 0 lets the system pick a free port on the source address.
    ENetAddress local = Address(source, 0);
    ENetHost* host = enet_host_create(&local, peers, kChannelCount, 0, 0);
    if (host) host->checksum = enet_crc32;
    return host;
}
}  // namespace

bool IsLoopback(const std::string& address) {
    in_addr a{};
    return inet_pton(AF_INET, address.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

int ForgedConnects(const std::string& server, uint16_t port, int count, int firstSourceByte) {
    if (!IsLoopback(server)) return 0;
    ENetAddress to = Address(server, port);
    // Seeded with the count, so a run with the same count repeats the same cookies.
    std::mt19937 random{uint32_t(count)};
    int sent = 0;
    for (int i = 0; i < count && i < 250 * 200; ++i) {
        // Each source address is used once: 250 last octets, 2 to 251, before the third octet
        // moves on. With firstSourceByte 10, i = 251 gives 127.0.11.3.
        std::string source =
            "127.0." + std::to_string(firstSourceByte + i / 250) + "." + std::to_string(2 + i % 250);
        ENetHost* host = MakeHost(source, 1);
        if (!host) continue;
        // A guessed cookie: the forger never sees the server's answer.
        if (enet_host_connect(host, &to, kChannelCount, random() | 1)) {
            // The connect is only queued until the flush; destroying the host first would discard
            // it.
            enet_host_flush(host);
            ++sent;
        }
        enet_host_destroy(host);
    }
    return sent;
}

int HalfOpenConnects(const std::string& server, uint16_t port, int count, const std::string& source) {
    if (!IsLoopback(server) || !IsLoopback(source)) return 0;
    // One host has a peer slot for every handshake, so they all come from the same address and
    // port.
    ENetHost* host = MakeHost(source, size_t(count));
    if (!host) return 0;
    ENetAddress to = Address(server, port);
    uint32_t cookie = 0;
    auto request = ConnectCookie::Request();
    ENetBuffer out{request.data(), request.size()};
    auto deadline = Clock::now() + std::chrono::seconds(1);
    // A cookie of 0 means none has arrived yet. The request is repeated about every 20 ms for up
    // to a second, since a datagram may be lost.
    while (!cookie && Clock::now() < deadline) {
        enet_socket_send(host->socket, &to, &out, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        uint8_t reply[64];
        ENetBuffer in{reply, sizeof reply};
        ENetAddress from{};
        int n = 0;
        while (!cookie && (n = enet_socket_receive(host->socket, &from, &in, 1)) > 0)
            ConnectCookie::ReadReply(std::span<const uint8_t>(reply, size_t(n)), cookie);
    }
    int started = 0;
    if (cookie)
        for (int i = 0; i < count; ++i)
            started += enet_host_connect(host, &to, kChannelCount, cookie) != nullptr;
    // Sent once and never answered: the server's side of each handshake stays half-open.
    enet_host_flush(host);
    // Destroying an ENet host sends no disconnects, so the server isn't told that these peers are
    // gone.
    enet_host_destroy(host);
    return started;
}

ChurnClients::ChurnClients(std::string server, uint16_t port, int count, std::string source)
    : server_(std::move(server)), source_(std::move(source)), port_(port), clients_(size_t(count)) {
    // With the list emptied, Step does nothing and connected() returns 0.
    if (!IsLoopback(server_) || !IsLoopback(source_)) clients_.clear();
    for (Client& c : clients_) Start(c);
}

void ChurnClients::Start(Client& c) {
    // Resets both flags along with the transport, so a restarted client isn't taken for dropped
    // again in the next Step.
    c = Client{};
    c.transport = std::make_unique<EnetTransport>();
    TransportSettings ts;
    ts.bindAddress = source_;
    ts.timeoutMs = 2000;
    c.transport->Connect(server_, port_, ts);
    ++connects_;
}

void ChurnClients::Step() {
    for (Client& c : clients_) {
        c.transport->Poll([&](const TransportEvent& ev) {
            if (ev.kind == TransportEvent::Kind::Connected) c.connected = true;
            if (ev.kind == TransportEvent::Kind::Disconnected) c.dropped = true;
        });
        c.transport->Flush();
        // Restarted only after Poll and Flush have returned, because Start replaces the transport
        // they run on.
        if (c.dropped) Start(c);
    }
}

int ChurnClients::connected() const {
    int n = 0;
    for (const Client& c : clients_) n += c.connected && !c.dropped;
    return n;
}

double OversizePacket(const std::string& server, uint16_t port, const std::string& source, size_t bytes,
                      double seconds) {
    if (!IsLoopback(server) || !IsLoopback(source)) return -1;
    EnetTransport t;
    TransportSettings ts;
    ts.bindAddress = source;
    // Our own limit is set above the packet, so the server's limit is the one being tried.
    ts.maxPacketSize = bytes + 1;
    if (!t.Connect(server, port, ts)) return -1;
    bool connected = false, closed = false;
    PeerId peer = 0;
    auto start = Clock::now(), sentAt = start;
    // Connecting gets three extra seconds. Once connected, the deadline restarts from the send:
    // with seconds = 5, up to 8 to connect, then 5 for the server to close.
    auto deadline = start + std::chrono::duration<double>(seconds + 3);
    while (!closed && Clock::now() < deadline) {
        t.Poll([&](const TransportEvent& ev) {
            if (ev.kind == TransportEvent::Kind::Connected) {
                connected = true;
                peer = ev.peer;
                std::vector<uint8_t> packet(bytes, 0);
                t.Send(peer, Channel::Reliable, packet);
                sentAt = Clock::now();
                deadline = sentAt + std::chrono::duration<double>(seconds);
            }
            if (ev.kind == TransportEvent::Kind::Disconnected) closed = true;
        });
        t.Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // -1 also covers a server that kept the connection open until the deadline, so a result of 0
    // or more means it did close.
    if (!connected || !closed) return -1;
    return std::chrono::duration<double>(Clock::now() - sentAt).count();
}

}  // namespace gh::hostile
