#pragma once
// The local player's inventory: entries of an item and a quantity, the selected entry, and the
// attack parameters of what is in the hand.
#include <vector>

#include "platform/voxel/Event.h"
#include "platform/voxel/ItemDef.h"

namespace gh {

class StoredSettings;

class LocalInventory {
public:
    static constexpr const char* kTntItem = "TNT";
    static constexpr const char* kTntStockKey = "TNTITEMCOUNT";
    static constexpr int kTntStockDefault = 5;

    // The current runtime's inventory (the one of its voxel world), or null without a world.
    static LocalInventory* instance();

    explicit LocalInventory(StoredSettings& settings) : settings_(settings) {}

    const std::vector<InventoryEntry>& GetPlayerItems() const { return items_; }
    // Adds to the entry of the same item, or appends a new entry.
    void AddItem(const ItemDef* item, float quantity);
    void RemoveAllItems();
    float GetItemQuantity(const ItemDef* item) const;

    int selectedItemIndex() const { return selected_; }
    // -1 (or any index without an entry) clears the selection. Raises OnSelectionChanged
    // (new index, previous index) when it changes.
    void SetSelectedItemIndex(int index);
    void UnSelect() { SetSelectedItemIndex(-1); }
    // The selected entry, or null.
    const InventoryEntry* GetSelectedItem() const;
    Event<int, int> OnSelectionChanged;

    // Takes one unit (or what is left, if less) of the selected item and returns the item and
    // the amount taken; an empty entry is removed and the selection cleared. Taking a unit of
    // the item "TNT" lowers the stored stock "TNTITEMCOUNT" by one, never below 0.
    InventoryEntry ConsumeItem();
    // Takes the whole selected entry out and clears the selection; an empty entry without one.
    InventoryEntry RemoveSelectedItem();

    float hitRange = 4;
    int hitDamage = 20;
    float hitDelay = 0.5f;

private:
    void EraseSelected();

    StoredSettings& settings_;
    std::vector<InventoryEntry> items_;
    int selected_ = -1;
};

}  // namespace gh
