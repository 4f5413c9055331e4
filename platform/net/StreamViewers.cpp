#include "platform/net/StreamViewers.h"

#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/net/NetObject.h"

namespace gh {

bool StreamViewers::Near(const Connection& conn, const Vec3& at, float view) {
    const NetObject* player = conn.netObject();
    return !player || glm::length(player->object().transform().position() - at) <= view;
}

double StreamViewers::PointInInterval(double key) {
    return std::fmod(key * 0.6180339887498949, 1.0);
}

bool StreamViewers::RoundStarted(int connectionId, double previous, double now, double interval) {
    if (interval <= 0) return true;
    const double offset = PointInInterval(double(connectionId));
    return std::floor(previous / interval + offset) != std::floor(now / interval + offset);
}

const StreamViewers::DueList& StreamViewers::DueClients(
    const std::map<int, std::shared_ptr<Connection>>& connections, double previous, double now,
    double interval) {
    // Ids only grow, so the count and the last id tell whether one server's clients changed. The
    // first connection, held weakly, tells the server: another one's map may sit where an ended
    // one's was and start over with the same ids, but never holds this connection.
    struct Cache {
        const void* connections = nullptr;
        std::weak_ptr<Connection> first;
        const Connection* firstAt = nullptr;
        size_t count = 0;
        int lastId = 0;
        double previous = 0, now = 0, interval = 0;
        DueList due;
    };
    // Without an interval every client is due whenever asked: one list, whatever the times.
    thread_local Cache caches[2];
    const bool always = interval <= 0;
    if (always) previous = now = interval = 0;
    Cache& cache = caches[always ? 0 : 1];
    const int lastId = connections.empty() ? 0 : connections.rbegin()->first;
    const std::shared_ptr<Connection>* first = connections.empty() ? nullptr : &connections.begin()->second;
    const Connection* firstAt = first ? first->get() : nullptr;
    if (cache.connections == &connections && cache.count == connections.size() && cache.lastId == lastId &&
        cache.firstAt == firstAt && (!first || !cache.first.expired()) && cache.previous == previous &&
        cache.now == now && cache.interval == interval)
        return cache.due;
    cache.connections = &connections;
    cache.first = first ? std::weak_ptr<Connection>(*first) : std::weak_ptr<Connection>();
    cache.firstAt = firstAt;
    cache.count = connections.size();
    cache.lastId = lastId;
    cache.previous = previous, cache.now = now, cache.interval = interval;
    cache.due.clear();
    for (auto& [id, conn] : connections)
        if (RoundStarted(id, previous, now, interval)) cache.due.emplace_back(id, conn.get());
    return cache.due;
}

}  // namespace gh
