/*
 * Keeps the entries in a list and the selection as an index into it, or -1. Taking the selected
 * entry out goes through EraseSelected, which also clears the selection. OnSelectionChanged is
 * raised after the list and index are updated, so handlers read the new state.
 */
#include "platform/voxel/LocalInventory.h"

#include <algorithm>

#include "platform/engine/StoredSettings.h"
#include "platform/voxel/VoxelWorld.h"

namespace gh {

LocalInventory* LocalInventory::instance() {
    VoxelWorld* world = VoxelWorld::instance();
    return world ? &world->localInventory() : nullptr;
}

void LocalInventory::AddItem(const ItemDef* item, float quantity) {
    if (!item) return;
    // Items match by pointer, not by name.
    for (auto& e : items_)
        if (e.item == item) {
            e.quantity += quantity;
            return;
        }
    items_.push_back({item, quantity});
}

void LocalInventory::RemoveAllItems() {
    items_.clear();
    SetSelectedItemIndex(-1);
}

float LocalInventory::GetItemQuantity(const ItemDef* item) const {
    for (auto& e : items_)
        if (e.item == item) return e.quantity;
    return 0;
}

void LocalInventory::SetSelectedItemIndex(int index) {
    // With 3 entries, index 3 becomes -1 and so clears the selection.
    if (index < 0 || index >= int(items_.size())) index = -1;
    if (index == selected_) return;
    int previous = selected_;
    selected_ = index;
    OnSelectionChanged.Raise(selected_, previous);
}

const InventoryEntry* LocalInventory::GetSelectedItem() const {
    return selected_ >= 0 && selected_ < int(items_.size()) ? &items_[size_t(selected_)] : nullptr;
}

InventoryEntry LocalInventory::ConsumeItem() {
    if (selected_ < 0 || selected_ >= int(items_.size())) return {};
    InventoryEntry& e = items_[size_t(selected_)];
    // A quantity of 2.5 gives 1 and leaves 1.5; a quantity of 0.4 is taken whole, and the entry
    // then goes.
    InventoryEntry taken{e.item, e.quantity < 1 ? e.quantity : 1};
    e.quantity -= taken.quantity;
    // Units added without stock (a reward shown before it is stored) must not drive it negative.
    if (taken.item && taken.item->name == kTntItem)
        settings_.SetInt(kTntStockKey, std::max(0, settings_.GetInt(kTntStockKey, kTntStockDefault) - 1));
    if (e.quantity <= 0) EraseSelected();
    return taken;
}

void LocalInventory::EraseSelected() {
    items_.erase(items_.begin() + selected_);
    // The entries after it moved down; nothing is selected any more.
    int previous = selected_;
    // The previous index is only a number by now: with B selected in A, B, C, handlers get 1,
    // where C now stands.
    selected_ = -1;
    OnSelectionChanged.Raise(-1, previous);
}

InventoryEntry LocalInventory::RemoveSelectedItem() {
    if (selected_ < 0 || selected_ >= int(items_.size())) return {};
    InventoryEntry taken = items_[size_t(selected_)];
    EraseSelected();
    return taken;
}

}  // namespace gh
