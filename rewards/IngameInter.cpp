/*
 * Passes the entrance boost and the death screen's continue to the AdvertManager instance,
 * skipping the request when there is none, and looks up the player's properties at the start.
 */
#include "rewards/IngameInter.h"

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "rewards/AdvertManager.h"
#include "rewards/PlayerProperties.h"

namespace gh {

void IngameInter::OnBegin() {
    if (SceneObject* player = runtime().scene().Find("Player")) pp = player->GetComponent<PlayerProperties>();
}

void IngameInter::EntranceBoostRewardAdRequest() {
    if (AdvertManager* m = AdvertManager::Instance()) m->ShowRewarded("EntranceBoost");
}

void IngameInter::DeathInter() {
    if (AdvertManager* m = AdvertManager::Instance()) m->ContinueGame();
}

}  // namespace gh
