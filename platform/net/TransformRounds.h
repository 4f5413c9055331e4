#pragma once
// Server side: each client's round of transform snapshots. A client's round starts at its own
// point in the round interval (so the clients share the frames); then one pass over every
// transform stream writes all the client is due into one message: moving states on the
// unreliable channel, states at rest on the reliable one. A client whose player stands within the
// view distance of an object gets its state at the object's send rate, the others at most once per
// far interval, nobody a state twice; clients without a player yet count as near.
//
// A round: the server's clock as a double, then entries in the order of their objects' ids:
//   varint   the id's step from the entry before (from 0 for the first)
//   byte     the snapshot's forms (low four bits, CompactTransform), bit 4: an age follows,
//            bits 5-7: the component's index (7: a byte with the index follows)
//   [byte]   the component's index
//   [varint] the state's age in milliseconds: it was taken that long before the round
//   ...      position and rotation in their forms
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/net/NetReader.h"
#include "platform/net/NetTypes.h"
#include "platform/net/NetWriter.h"

namespace gh {

class Connection;
class TransformSync;
struct NetSettings;

class TransformRounds {
public:
    struct Entry {
        NetworkId id = 0;
        int index = 0;
        double age = 0;  // seconds
        Vec3 position{0, 0, 0};
        Quat rotation{1, 0, 0, 0};
    };
    // `previous` is the id of the entry before, updated.
    static void WriteEntry(NetWriter& w, NetworkId& previous, const Entry& e);
    static bool ReadEntry(NetReader& r, NetworkId& previous, Entry& e);

    // Streams of spawned objects, from their start on the server to their stop.
    void Add(TransformSync& sync);
    void Remove(TransformSync& sync);
    // A number no state of any stream had before.
    uint64_t NextVersion() { return ++lastVersion_; }

    // Sends the rounds that start this frame.
    void Send(const std::map<int, std::shared_ptr<Connection>>& connections, double now,
              const NetSettings& settings);
    void Forget(int connectionId) { seen_.erase(connectionId); }

private:
    struct Stream {
        NetworkId id;
        int index;
        uint32_t slot;
        TransformSync* sync;
    };
    struct Seen {
        uint64_t version = 0;
        double at = -1e9;
    };
    void SendRound(Connection& conn, std::vector<Seen>& seen, double now, const NetSettings& settings,
                   double roundInterval);

    std::vector<Stream> streams_;  // by id, then component index
    std::vector<Vec3> positions_;  // of streams_, this frame
    std::vector<uint32_t> freeSlots_;
    uint32_t slots_ = 0;
    std::unordered_map<int, std::vector<Seen>> seen_;  // by connection id, then slot
    double lastRound_ = -1e9;
    uint64_t lastVersion_ = 0;
    NetWriter moving_, resting_;
};

}  // namespace gh
