/*
 * Polls two buttons each frame and turns a press into a rewarded advert request, whose name later
 * selects the reward in AdvertManager::GiveReward.
 */
#include "rewards/AdManager.h"

#include "platform/voxel/InputController.h"
#include "platform/voxel/VoxelWorld.h"
#include "rewards/AdvertManager.h"

namespace gh {

void AdManager::OnBegin() {
    env = VoxelWorld::instance();
    input = env ? &env->input() : nullptr;
}

void AdManager::OnFrame() {
    // The world may come after this component.
    if (!VoxelWorld::instance()) return;
    // Also true on the first frame with a world, so input has been taken from the current world
    // before it is read.
    if (env != VoxelWorld::instance()) OnBegin();
    if (input->ButtonDown(InputButton::TntAdvert)) TntAdRequest();
    if (input->ButtonDown(InputButton::FlyAdvert)) FlydRequest();
}

void AdManager::TntAdRequest() {
    if (AdvertManager* m = AdvertManager::Instance()) m->ShowRewarded("TNTIngame");
}

void AdManager::FlydRequest() {
    if (AdvertManager* m = AdvertManager::Instance()) m->ShowRewarded("FLYIngame");
}

}  // namespace gh
