/*
 * Finds game servers on a LAN over two non-blocking UDP sockets, one for searching and one for
 * advertising, which can be open separately or together. OnFrame drives both: it lets Answer reply
 * to waiting requests, then sends a request when one is due and lets Collect turn replies into
 * onServerFound calls. A socket field of -1 means that role is off, and the Start and Stop methods
 * keep to this. Requests and responses carry different magic numbers and a shared version, and
 * datagrams that do not match are dropped silently.
 */
#include "platform/net/LanDiscovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/NetReader.h"
#include "platform/net/NetUri.h"
#include "platform/net/NetWriter.h"
#include "platform/net/NetworkManager.h"

namespace gh {

namespace {
constexpr uint32_t kRequestMagic = 0x51444847;   // "GHDQ"
constexpr uint32_t kResponseMagic = 0x52444847;  // "GHDR"
constexpr uint32_t kVersion = 1;
constexpr int kPerFrame = 64;  // datagrams read per frame, so a flood cannot stall a frame

// Returns false unless the text is a dotted IPv4 address; host names are not resolved. The port is
// given in host order and stored in network order.
bool ParseAddress(const std::string& text, uint16_t port, sockaddr_in& out) {
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    return inet_pton(AF_INET, text.c_str(), &out.sin_addr) == 1;
}

// Non-blocking matters here: recvfrom returns a negative value once the queue is empty, which is
// how Answer and Collect end without holding up the frame.
int OpenSocket() {
    return socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}
}  // namespace

void LanDiscovery::OnCreate() {
    // Not from the runtime's seeded source: ids must differ between servers started alike, and
    // the game's own draws must not shift.
    if (serverId == 0) {
        std::random_device device;
        // Two 32-bit draws fill the 64 bits. Setting the lowest bit keeps the id from being 0, the
        // value that means no id has been chosen.
        serverId = (uint64_t(device()) << 32 | device()) | 1;
    }
}

// Calling this during a search closes the old socket first, so it acts as a restart. Port 0 lets
// the system pick the local port, and servers reply to that port.
bool LanDiscovery::StartDiscovery() {
    StopDiscovery();
    sockaddr_in any{};
    if (!ParseAddress("0.0.0.0", 0, any)) return false;
    int s = OpenSocket();
    // Without SO_BROADCAST the system refuses to send to a broadcast address.
    int on = 1;
    if (s < 0 || setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        if (s >= 0) close(s);
        LogError("LAN discovery: cannot open a socket to search with");
        return false;
    }
    searchSocket_ = s;
    // Zero makes the request due on the next frame instead of after a leftover interval.
    nextRequest_ = 0;
    return true;
}

void LanDiscovery::StopDiscovery() {
    if (searchSocket_ >= 0) close(searchSocket_);
    searchSocket_ = -1;
}

bool LanDiscovery::StartAdvertising() {
    StopAdvertising();
    sockaddr_in at{};
    if (!ParseAddress(advertiseAddress, discoveryPort, at)) {
        LogError("LAN discovery: '" + advertiseAddress + "' is not an IPv4 address");
        return false;
    }
    int s = OpenSocket();
    int on = 1;
    // Several servers on one machine may all answer.
    if (s < 0 || setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        if (s >= 0) close(s);
        LogError("LAN discovery: cannot listen on " + advertiseAddress + ":" + std::to_string(discoveryPort));
        return false;
    }
    // Asks the socket for its real port, because with discoveryPort 0 the system chose one at
    // bind.
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    getsockname(s, reinterpret_cast<sockaddr*>(&bound), &len);
    advertisePort_ = ntohs(bound.sin_port);
    advertiseSocket_ = s;
    return true;
}

void LanDiscovery::StopAdvertising() {
    if (advertiseSocket_ >= 0) close(advertiseSocket_);
    advertiseSocket_ = -1;
    advertisePort_ = 0;
}

void LanDiscovery::OnRemove() {
    StopDiscovery();
    StopAdvertising();
}

void LanDiscovery::OnFrame() {
    if (advertiseSocket_ >= 0) Answer();
    if (searchSocket_ < 0) return;
    double now = runtime().clock().realTime();
    if (now >= nextRequest_) {
        // Counted from now, not from the previous due time, so a long stall leads to one request
        // and not a burst. With an interval of 1.0, a request sent at 12.3 makes the next one due
        // at 13.3.
        nextRequest_ = now + searchInterval;
        NetWriter w;
        w.Write(kRequestMagic);
        w.Write(kVersion);
        // Padded so an answer is never larger than the request that caused it.
        while (w.size() < kRequestSize) w.WriteU8(0);
        sockaddr_in to{};
        if (!ParseAddress(searchAddress, discoveryPort, to)) {
            LogError("LAN discovery: '" + searchAddress + "' is not an IPv4 address");
            // A bad address would fail again at every interval, so the search ends after one
            // error.
            StopDiscovery();
            return;
        }
        sendto(searchSocket_, w.data().data(), w.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    Collect();
}

void LanDiscovery::Answer() {
    NetworkManager* manager = object().GetComponent<NetworkManager>();
    uint8_t buf[512];
    for (int i = 0; i < kPerFrame; ++i) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(advertiseSocket_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) return;
        NetReader r(std::span<const uint8_t>(buf, size_t(n)));
        uint32_t magic = 0, version = 0;
        if (size_t(n) != kRequestSize || !r.Read(magic) || !r.Read(version) || magic != kRequestMagic ||
            version != kVersion)
            continue;  // not ours: ignored
        // Checked after the read, so requests that arrive while the server is inactive are used up
        // and not answered late.
        if (!manager || !manager->server().active()) continue;
        NetWriter w;
        w.Write(kResponseMagic);
        w.Write(kVersion);
        w.Write(serverId);
        w.Write(manager->port);
        w.Write(advertisedHost);
        // Sent from the listening socket, so the port the searcher sees as the source is the
        // discovery port; the port to join travels inside the message.
        sendto(advertiseSocket_, w.data().data(), w.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}

void LanDiscovery::Collect() {
    uint8_t buf[512];
    // The socket is tested on each pass because onServerFound may call StopDiscovery, which closes
    // it in the middle of the loop.
    for (int i = 0; i < kPerFrame && searchSocket_ >= 0; ++i) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(searchSocket_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) return;
        NetReader r(std::span<const uint8_t>(buf, size_t(n)));
        uint32_t magic = 0, version = 0;
        DiscoveryResponse response;
        uint16_t port = 0;
        std::string host;
        r.Read(magic);
        r.Read(version);
        r.Read(response.serverId);
        r.Read(port);
        r.Read(host);
        // One test covers the reads above: the message must end exactly after the host, so extra
        // bytes cause rejection too.
        if (!r.atEnd() || magic != kResponseMagic || version != kVersion) continue;
        char ip[INET_ADDRSTRLEN] = {0};
        inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
        response.endPoint = std::string(ip) + ":" + std::to_string(ntohs(from.sin_port));
        NetUri uri;
        uri.host = host.empty() ? ip : host;
        uri.port = port;
        NetUri check;
        if (!NetUri::Parse(uri.ToString(), check)) continue;  // a host or port no client could join
        response.uri = uri.ToString();
        // Runs for each accepted answer, so a server that keeps answering is reported again after
        // each request; serverId lets the receiver recognise repeats.
        if (onServerFound) onServerFound(response);
    }
}

}  // namespace gh
