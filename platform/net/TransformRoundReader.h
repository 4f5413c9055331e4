#pragma once
// Client side of the transform rounds (TransformRounds): reads each round into its streams'
// snapshots, on the server's clock, applying differences to the bases the streams kept, and
// acknowledges the newest numbered round it took whole, at most once an interval.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/net/NetReader.h"
#include "platform/net/NetTypes.h"

namespace gh {

class Connection;
class NetObject;

class TransformRoundReader {
public:
    // The object of that id shown here, or null.
    using Finder = std::function<NetObject*(NetworkId)>;

    // False, with the reason, for a round the server could not have written.
    bool Read(NetReader& r, const Finder& find, std::string& reason);
    // Sends the acknowledgement, if one is due.
    void Acknowledge(Connection& conn, double now, double interval);
    // Differences dropped for want of their base, since the start.
    uint64_t dropped() const { return dropped_; }

private:
    uint64_t newest_ = 0;  // the newest numbered round seen
    uint64_t whole_ = 0;   // the newest taken whole
    uint64_t told_ = 0;    // the newest acknowledged
    double toldAt_ = -1e9;
    bool haveClock_ = false;
    uint32_t clockMs_ = 0;
    double clock_ = 0;  // seconds, unwrapped
    uint64_t dropped_ = 0;
};

}  // namespace gh
