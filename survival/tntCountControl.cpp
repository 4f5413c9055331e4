/*
 * Ties the HUD's TNT label and button to the stored stock and the voxel world's inventory: the
 * label is rebuilt from the settings on every frame, while both actions first fetch the world
 * through one helper and do nothing without it.
 */
#include "survival/tntCountControl.h"

#include "platform/engine/Runtime.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/Text.h"
#include "platform/voxel/LocalInventory.h"
#include "platform/voxel/VoxelWorld.h"

namespace gh {

// The pointers are kept once the world is found; until then each call tries again.
bool tntCountControl::TakeWorld() {
    if (!env) {
        env = VoxelWorld::instance();
        localInventory = env ? &env->localInventory() : nullptr;
    }
    return env && localInventory;
}

int tntCountControl::Stock() {
    return runtime().settings().GetInt(LocalInventory::kTntStockKey, LocalInventory::kTntStockDefault);
}

void tntCountControl::OnFrame() {
    if (Text* label = tntCount.get()) label->text = kLabel + std::to_string(Stock());
}

void tntCountControl::adTnt() {
    if (!TakeWorld() || Stock() <= 0) return;
    // The TNT entry is found by name: its place in the list follows the content's catalogue.
    const auto& items = localInventory->GetPlayerItems();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].item && items[i].item->name == LocalInventory::kTntItem) {
            // Without a TNT entry the selection stays as it was, yet the panel still closes.
            localInventory->SetSelectedItemIndex(int(i));
            break;
        }
    env->console().ShowInventoryPanel(false);
}

void tntCountControl::maxRewardTNT() {
    if (!TakeWorld()) return;
    if (const ItemDef* tnt = env->FindItem(LocalInventory::kTntItem)) {
        localInventory->AddItem(tnt, float(Stock()));
        env->console().RefreshInventory(*localInventory);
    }
}

}  // namespace gh
