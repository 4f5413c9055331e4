#include "combat/EffectLifetime.h"

#include "platform/net/NetworkManager.h"

namespace gh {

EffectLifetime::EffectLifetime() {
    RegisterMethod("RemoveEverywhere", [this] {
        if (NetworkManager* manager = NetworkManager::Instance()) manager->Destroy(&object());
    });
}

void EffectLifetime::OnBegin() {
    if (isServer()) CallLater("RemoveEverywhere", seconds);
}

}  // namespace gh
