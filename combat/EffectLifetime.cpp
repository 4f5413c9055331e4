/*
 * Ends a networked effect after its time: OnBegin schedules Remove on an active server alone, and
 * Remove has the network manager destroy the object.
 */
#include "combat/EffectLifetime.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetworkManager.h"

namespace gh {

EffectLifetime::EffectLifetime() {
    RegisterMethod("Remove", [this] {
        // Checked again here because the server may have stopped since OnBegin scheduled the call.
        if (NetworkManager* manager = NetworkManager::Instance(); manager && manager->server().active())
            manager->Destroy(&object());
    });
}

void EffectLifetime::OnBegin() {
    NetworkManager* manager = NetworkManager::Instance();
    if (manager && manager->server().active()) CallLater("Remove", seconds);
}

void EffectLifetime::RegisterTemplates(TemplateRegistry& templates) {
    for (auto [name, seconds] :
         {std::pair{kMuzzleFlash, kMuzzleFlashSeconds}, std::pair{kBloodParticles, kBloodSeconds}})
        templates.Register(name, [seconds](SceneObject& o) {
            o.AddComponent<NetObject>();
            // The delay has to be in place before OnBegin reads it.
            o.AddComponent<EffectLifetime>().seconds = seconds;
        });
}

}  // namespace gh
