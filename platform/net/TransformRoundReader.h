#pragma once
// Client side of the transform rounds (TransformRounds): reads each round into its streams'
// snapshots, on the server's clock, applying differences to the bases the streams kept, and
// acknowledges the numbered rounds it took whole, at most once an interval: the newest, and which
// of the 16 before it (so that the rounds that carried a far object's state once a second count
// too).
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

    // False, with the reason, for a round the server could not have written. `now`: this side's
    // clock, in seconds.
    bool Read(NetReader& r, const Finder& find, double now, std::string& reason);
    // Sends the acknowledgement, if one is due.
    void Acknowledge(Connection& conn, double now, double interval);

private:
    void TakenWhole(uint64_t round);

    uint64_t newest_ = 0;  // the newest numbered round seen
    uint64_t whole_ = 0;   // the newest taken whole
    uint64_t before_ = 0;  // bit i: round whole_ - 1 - i was taken whole
    bool untold_ = false;  // taken whole since the last acknowledgement
    double toldAt_ = -1e9;
    bool haveClock_ = false;
    int64_t clockMs_ = 0;     // the server's, unwrapped, as last seen
    double clockSeenAt_ = 0;  // then, by this side's clock
};

}  // namespace gh
