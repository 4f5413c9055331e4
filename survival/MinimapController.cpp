/*
 * Finds the tagged player once, then moves this object toward the player's third child after every
 * frame while that child exists.
 */
#include "survival/MinimapController.h"

#include <algorithm>

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"

namespace gh {

void MinimapController::OnAfterFrame() {
    if (!isplayerspawned) {
        SceneObject* found = runtime().scene().FindByTag("Player");
        if (!found) return;
        player = found;
        Transform* child = found->transform().GetChild(2);
        target = child ? &child->object() : nullptr;
        isplayerspawned = true;
        return;
    }
    SceneObject* followed = target.get();
    if (!followed) return;
    const Vec3 goal = followed->transform().position();
    const Vec3 here = transform().position();
    distance = glm::length(goal - here);
    time = distance - distdiff;
    // The share of the gap closed this frame: 20 away with distdiff 5 and a 0.02 s frame gives
    // 0.3. Clamping prevents backing off or overshooting.
    float t = std::clamp(time * runtime().clock().frameTime(), 0.0f, 1.0f);
    transform().SetPosition(glm::mix(here, goal + Vec3(0, AddValue, 0), t));
}

}  // namespace gh
