/*
 * Ties each menu button to a fixed advert name: four go to ShowRewarded and characterType goes to
 * ShowInter. Without an AdvertManager instance a press has no effect.
 */
#include "rewards/admanagerMenu.h"

#include "rewards/AdvertManager.h"

namespace gh {

namespace {

void Rewarded(const char* value) {
    if (AdvertManager* m = AdvertManager::Instance()) m->ShowRewarded(value);
}

}  // namespace

void admanagerMenu::TntAdRequest() {
    Rewarded("TNTInmenu");
}

void admanagerMenu::FlydRequest() {
    Rewarded("FLYIngame");
}

void admanagerMenu::nameChange() {
    Rewarded("NAMECHANGE");
}

void admanagerMenu::goldAd() {
    Rewarded("GOLD");
}

void admanagerMenu::characterType() {
    if (AdvertManager* m = AdvertManager::Instance()) m->ShowInter("characterType");
}

}  // namespace gh
