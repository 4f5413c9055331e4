#pragma once
// LAN discovery: a searching client sends a request datagram to the search address; a server
// that advertises answers with its 64-bit server id and the URI to join it. The addresses and the
// port are settings; on a LAN the search address is the LAN's broadcast address.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine/Component.h"

namespace gh {

struct DiscoveryResponse {
    uint64_t serverId = 0;
    std::string uri;       // scheme://host:port to join
    std::string endPoint;  // address:port the answer came from
};

class LanDiscovery : public Component {
public:
    // Settings.
    uint16_t discoveryPort = 47777;
    std::string searchAddress = "127.255.255.255";
    std::string advertiseAddress = "0.0.0.0";  // where an advertising server listens for requests
    std::string advertisedHost;                // host in the URI; empty: the address the answer came from
    float searchInterval = 1.0f;               // seconds between requests while searching
    uint64_t serverId = 0;                     // drawn at random when 0

    std::function<void(const DiscoveryResponse&)> onServerFound;

    bool StartDiscovery();
    void StopDiscovery();
    // Answers requests while this runtime's server is active.
    bool StartAdvertising();
    void StopAdvertising();
    bool searching() const { return searchSocket_ >= 0; }
    bool advertising() const { return advertiseSocket_ >= 0; }
    // The port the advertiser listens on (discoveryPort, or the one picked for port 0).
    uint16_t advertisePort() const { return advertisePort_; }

    void OnCreate() override;
    void OnFrame() override;
    void OnRemove() override;

    static constexpr size_t kRequestSize = 64;

private:
    void Answer();
    void Collect();

    int searchSocket_ = -1;
    int advertiseSocket_ = -1;
    uint16_t advertisePort_ = 0;
    double nextRequest_ = 0;
};

}  // namespace gh
