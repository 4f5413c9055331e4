#include "platform/net/StreamViewers.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/engine/SceneObject.h"
#include "platform/net/NetObject.h"

namespace gh {

bool StreamViewers::Near(const Connection& conn, const Vec3& at, float view) {
    const NetObject* player = conn.netObject();
    return !player || glm::length(player->object().transform().position() - at) <= view;
}

bool StreamViewers::RoundStarted(int connectionId, double previous, double now, double interval) {
    if (interval <= 0) return true;
    // Golden-ratio steps spread any run of ids evenly over the interval.
    const double offset = std::fmod(double(connectionId) * 0.6180339887498949, 1.0);
    return std::floor(previous / interval + offset) != std::floor(now / interval + offset);
}

const StreamViewers::DueList& StreamViewers::DueClients(
    const std::map<int, std::shared_ptr<Connection>>& connections, double previous, double now,
    double interval) {
    // Ids only grow, so the count and the last id tell whether the clients changed. A server
    // started after another may get its map at the same address and the same first ids: the
    // cached connections must still be alive, or they were the other server's.
    struct Cache {
        const void* connections = nullptr;
        size_t count = 0;
        int lastId = 0;
        double previous = 0, now = 0, interval = 0;
        DueList due;
        std::vector<std::weak_ptr<Connection>> alive;
    };
    // Without an interval every client is due whenever asked: one list, whatever the times.
    thread_local Cache caches[2];
    const bool always = interval <= 0;
    if (always) previous = now = interval = 0;
    Cache& cache = caches[always ? 0 : 1];
    const int lastId = connections.empty() ? 0 : connections.rbegin()->first;
    if (cache.connections == &connections && cache.count == connections.size() && cache.lastId == lastId &&
        cache.previous == previous && cache.now == now && cache.interval == interval &&
        std::none_of(cache.alive.begin(), cache.alive.end(), [](const auto& c) { return c.expired(); }))
        return cache.due;
    cache = Cache{&connections,         connections.size(),    lastId, previous, now, interval,
                  std::move(cache.due), std::move(cache.alive)};
    cache.due.clear();
    cache.alive.clear();
    for (auto& [id, conn] : connections)
        if (RoundStarted(id, previous, now, interval)) {
            cache.due.emplace_back(id, conn.get());
            cache.alive.push_back(conn);
        }
    return cache.due;
}

}  // namespace gh
