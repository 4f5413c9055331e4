/*
 * Keeps one record for each ended hunt and goes on filling in those of dead creatures. `Ended`
 * adds the record, `Watch` has to run each frame to catch new pickups and the body's removal, and
 * `Report` turns what was gathered so far into JSON.
 */
#include "app/HuntLog.h"

#include "combat/NetworkItem.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/ItemDef.h"

namespace gh {

void HuntLog::Ended(Runtime& runtime, int line, const std::string& species, NetworkId id, bool dead,
                    const Vec3& position, double seconds) {
    Hunt h;
    h.line = line;
    h.species = species;
    h.id = id;
    h.dead = dead;
    h.position = position;
    h.seconds = seconds;
    // The time window for pickups starts when the hunt is logged, on the same clock that `Watch`
    // reads.
    h.diedAt = runtime.clock().time();
    // What the death left may have come in the same packet as the death itself.
    if (dead) LookAround(runtime, h);
    hunts_.push_back(std::move(h));
}

void HuntLog::LookAround(Runtime& runtime, Hunt& h) {
    // The insert comes last in the test, so an id is stored only for a pickup within reach, and
    // one seen again in later frames is named once.
    for (NetworkItem* p : runtime.scene().FindComponents<NetworkItem>(true))
        if (p->itemDef && glm::distance(p->transform().position(), h.position) <= kLeftReach &&
            h.leftIds.insert(p->networkId()).second)
            h.left.push_back(p->itemDef->name);
}

void HuntLog::Watch(Runtime& runtime) {
    NetworkManager* manager = NetworkManager::Instance();
    const double now = runtime.clock().time();
    for (Hunt& h : hunts_) {
        if (!h.dead) continue;
        if (now - h.diedAt <= kLeftSeconds) LookAround(runtime, h);
        // Once set, `removed` stays set. Without a network manager it is left as it was.
        if (!h.removed && manager) h.removed = !manager->client().FindSpawned(h.id);
    }
}

nlohmann::json HuntLog::Report() const {
    nlohmann::json out = nlohmann::json::array();
    for (const Hunt& h : hunts_)
        out.push_back({{"line", h.line},
                       {"species", h.species},
                       {"id", h.id},
                       {"dead", h.dead},
                       {"position", nlohmann::json::array({h.position.x, h.position.y, h.position.z})},
                       {"seconds", h.seconds},
                       {"leftBehind", h.left},
                       {"removed", h.removed}});
    return out;
}

}  // namespace gh
