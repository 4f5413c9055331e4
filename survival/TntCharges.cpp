/*
 * Lights TNT in two halves. On the owner's copy, LightUnderCrosshair takes a unit from the
 * inventory and Place sends the position to the server. There OnCmdPlaceTnt checks the request,
 * places the voxel and spawns the networked charge, remembering it in charges_ so that the limit
 * on live charges can be applied.
 */
#include "survival/TntCharges.h"

#include <algorithm>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/FirstPersonController.h"
#include "platform/voxel/LocalInventory.h"
#include "platform/voxel/VoxelType.h"
#include "platform/voxel/VoxelWorld.h"

namespace gh {

namespace {
constexpr double kWarnInterval = 1;
constexpr float kChargeHeight = 1;
constexpr float kWarningSeconds = 2;
constexpr int kSolidOpacity = 6;
}  // namespace

void TntCharges::Place(const Vec3& placePos) {
    if (VoxelWorld* world = VoxelWorld::instance()) world->ShowMessage(kWarning, kWarningSeconds, true);
    CmdPlaceTnt(placePos);
}

bool TntCharges::LightUnderCrosshair() {
    VoxelWorld* world = VoxelWorld::instance();
    FirstPersonController* fp = object().FindInChildren<FirstPersonController>(true);
    if (!world || !fp || !isOwnerCopy()) return false;
    // All checks that can fail come before the inventory is touched, so a false return costs no
    // TNT.
    const VoxelHit& hit = fp->aimHit();
    if (!hit.isVoxel()) return false;
    LocalInventory& inventory = world->localInventory();
    const auto& items = inventory.GetPlayerItems();
    auto tnt = std::find_if(items.begin(), items.end(), [](const InventoryEntry& e) {
        return e.item && e.item->name == LocalInventory::kTntItem && e.quantity > 0;
    });
    if (tnt == items.end()) return false;
    // ConsumeItem takes no argument and works on the selection, so the TNT entry must be selected
    // first.
    inventory.SetSelectedItemIndex(int(tnt - items.begin()));
    inventory.ConsumeItem();
    world->console().RefreshInventory(inventory);
    // Next to a solid voxel; a voxel that lets light through gives up its own cell.
    const bool solid = hit.type && hit.type->opacity >= kSolidOpacity;
    // Aiming at the top of an opaque block gives the cell above it; aiming at a voxel with opacity
    // below 6 gives that voxel's own cell.
    Place(world->ToScene(hit.voxelCenter + (solid ? hit.normal : Vec3(0))));
    return true;
}

void TntCharges::Refuse(const std::string& why) {
    // One line a second at most: a client must not fill the server's log.
    const double now = runtime().clock().realTime();
    // warnedAt_ starts far in the past, so the first refusal is logged.
    if (now - warnedAt_ < kWarnInterval) return;
    warnedAt_ = now;
    LogWarning("CmdPlaceTnt refused: " + why);
}

void TntCharges::OnCmdPlaceTnt(const Vec3& placePos) {
    VoxelWorld* world = VoxelWorld::instance();
    NetworkManager* manager = NetworkManager::Instance();
    if (!world || !manager) return;
    const ItemDef* item = world->FindItem(LocalInventory::kTntItem);
    const VoxelType* type = item ? item->voxelType : nullptr;
    if (!type) return Refuse("this world has no TNT voxel");
    if (glm::distance(placePos, transform().position()) > maxReach)
        return Refuse("out of the player's reach");
    const Vec3 voxel = world->ToVoxel(placePos);
    // Handles of charges that no longer exist test false. Dropping them before the count frees
    // their places under maxLiveCharges.
    std::erase_if(charges_, [](const ObjectHandle& h) { return !h; });
    if (int(charges_.size()) >= maxLiveCharges) return Refuse("too many charges burning");
    const Template* t = runtime().templates().Find(kChargeTemplate);
    if (!t) return Refuse("no charge template");

    world->PlaceVoxel(voxel, type);
    SceneObject* charge = runtime().templates().Spawn(*t, placePos + Vec3(0, kChargeHeight, 0));
    if (!charge) return;
    // A charge the network did not accept would exist on the server alone, so it is destroyed and
    // not counted.
    if (!manager->Spawn(charge)) {
        runtime().scene().Destroy(charge);
        return;
    }
    charges_.push_back(charge);
}

}  // namespace gh
