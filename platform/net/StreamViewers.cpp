#include "platform/net/StreamViewers.h"

#include "platform/engine/SceneObject.h"
#include "platform/net/NetObject.h"

namespace gh {

bool StreamViewers::Near(const Connection& conn, const Vec3& at, float view) {
    const NetObject* player = conn.netObject();
    return !player || glm::length(player->object().transform().position() - at) <= view;
}

}  // namespace gh
