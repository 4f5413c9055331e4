#include "platform/net/StreamViewers.h"

#include <cmath>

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

}  // namespace gh
