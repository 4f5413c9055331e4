#pragma once
// A network inside the process for in-memory transports: listeners by port, links between a
// client and a server endpoint, and delivery after an optional latency and jitter, with loss on
// the unreliable channel only. Time is the network's own, advanced by whoever steps the peers,
// so a runtime made late still shares the timeline.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/net/Transport.h"

namespace gh {

class MemoryTransport;

struct MemoryLinkSettings {
    float latency = 0;  // seconds, one way
    float jitter = 0;   // up to this much more, seconds
    float loss = 0;     // chance that an unreliable packet is lost
};

class MemoryNetwork {
public:
    explicit MemoryNetwork(uint64_t seed = 1) : random_(seed) {}
    MemoryNetwork(const MemoryNetwork&) = delete;
    MemoryNetwork& operator=(const MemoryNetwork&) = delete;

    MemoryLinkSettings link;
    void Advance(double seconds) { time_ += seconds; }
    double time() const { return time_; }

private:
    friend class MemoryTransport;
    struct Item {
        double at;
        TransportEvent::Kind kind;
        Channel channel;
        std::vector<uint8_t> data;
    };
    struct Link {
        MemoryTransport* server = nullptr;
        MemoryTransport* client = nullptr;
        std::deque<Item> toServer, toClient;
        double lastToServer = 0, lastToClient = 0;  // keeps each direction in order
        std::string clientHost;                     // the address a client chose to come from
    };

    uint16_t Bind(MemoryTransport* t, uint16_t port);
    void Unbind(uint16_t port);
    // Returns 0 when nobody listens or the listener is full.
    PeerId Open(MemoryTransport* client, uint16_t port, const std::string& clientHost);
    void Push(PeerId link, bool toServer, TransportEvent::Kind kind, Channel ch,
              std::span<const uint8_t> data);
    void Detach(PeerId link, MemoryTransport* side);

    std::map<uint16_t, MemoryTransport*> listeners_;
    std::map<PeerId, Link> links_;
    PeerId nextLink_ = 1;
    double time_ = 0;
    std::mt19937_64 random_;
};

}  // namespace gh
