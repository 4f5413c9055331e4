#pragma once
// Server side: which clients a stream of one object's state reaches, and when. A client whose
// player stands within the view distance gets each new state in its next round; others get it at
// most once per far interval; nobody gets a state twice. Clients without a player yet count as
// near. Each client has its own point in an interval at which its round starts (TransformRounds
// sends each client's transforms then), so the clients share the frames instead of all being
// served in the same one.
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/net/Connection.h"

namespace gh {

class ServerSide;

class StreamViewers {
public:
    // Whether the client's player stands within `view` of `at` (or it has no player).
    static bool Near(const Connection& conn, const Vec3& at, float view);

    // Whether client `connectionId`'s round started after `previous` and by `now`; with no
    // interval, every call starts one.
    static bool RoundStarted(int connectionId, double previous, double now, double interval);
    // Where key's turn falls in an interval, as a share of it in [0, 1): golden-ratio steps spread
    // any run of keys evenly.
    static double PointInInterval(double key);
    using DueList = std::vector<std::pair<int, Connection*>>;
    // The clients whose round started after `previous` and by `now`; worked out once a frame for
    // every object that asks the same.
    static const DueList& DueClients(const std::map<int, std::shared_ptr<Connection>>& connections,
                                     double previous, double now, double interval);

    // Calls send(connection, seen) for every ready remote client but `skip` whose round started
    // since the last call and that is due state `version`; `seen` is the version it got last
    // (0: none), so a sender can write only what changed since. True when every ready remote
    // client but `skip` holds `version` afterwards (only known without an interval), so the
    // sender need not ask again until it has a new one: a client that gets ready later has it
    // from the full state.
    template <class Send>
    bool Distribute(const std::map<int, std::shared_ptr<Connection>>& connections, uint64_t version,
                    const Vec3& at, float view, const Connection* skip, double now, double interval,
                    double farInterval, Send&& send) {
        const double previous = lastCall_;
        lastCall_ = now;
        bool everyone = interval <= 0;
        for (auto& [id, conn] : DueClients(connections, previous, now, interval)) {
            if (!conn->isReady() || !conn->isConnected() || conn->isLocal() || conn == skip) continue;
            Seen& seen = seen_[id];
            if (seen.version == version) continue;
            if (!Near(*conn, at, view) && now - seen.at < farInterval) {
                everyone = false;
                continue;
            }
            send(*conn, seen.version);
            seen = Seen{version, now};
        }
        if (seen_.size() > connections.size() + 16)
            std::erase_if(seen_, [&](const auto& s) { return !connections.contains(s.first); });
        return everyone;
    }

private:
    struct Seen {
        uint64_t version = 0;
        double at = -1e9;
    };
    std::unordered_map<int, Seen> seen_;
    double lastCall_ = -1e9;
};

}  // namespace gh
