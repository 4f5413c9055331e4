/*
 * Asks the AdvertManager on the "ADVERTMANAGER" object for the "EntranceBoost" rewarded advert; if
 * either is missing, the press does nothing.
 */
#include "rewards/EntranceWithBoost.h"

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "rewards/AdvertManager.h"

namespace gh {

void EntranceWithBoost::EntrancewithBoost() {
    if (SceneObject* o = runtime().scene().Find("ADVERTMANAGER"))
        if (auto* m = o->GetComponent<AdvertManager>()) m->ShowRewarded("EntranceBoost");
}

void EntranceWithBoost::transformPlayer() {
    player = runtime().scene().FindByTag("Player");
}

}  // namespace gh
