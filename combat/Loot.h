#pragma once
// One row of a loot table: an item that may drop, its chance and the range of its quantity.
namespace gh {

struct ItemDef;

struct Loot {
    const ItemDef* item = nullptr;
    float probability = 0;  // 0..1, the chance the row drops
    int minAmount = 0;      // inclusive
    int maxAmount = 0;      // inclusive
};

}  // namespace gh
