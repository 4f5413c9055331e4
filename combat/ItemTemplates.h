#pragma once
// The templates of things that stand for items: the pickup of every item of the catalogue that
// names a template (registered under that name), the generic pickup of a dropped voxel, the hand
// model of every such item, and the loot chest.
#include <string>

namespace gh {

class Content;
class Runtime;
class SceneObject;
struct ItemDef;

class ItemTemplates {
public:
    static constexpr const char* kVoxelPickup = "VoxelPickup";
    static constexpr const char* kChest = "Chest";
    static constexpr const char* kChestLoot = "Chest";  // the chest's loot table
    static constexpr const char* kTriggerName = "PickupTrigger";
    static constexpr float kBodyRadius = 0.25f;
    static constexpr float kTriggerRadius = 1;
    static constexpr int kTriggerLayer = 9;

    static void Register(Runtime& runtime, const Content& content);
    // The template of the model an item shows in a player's hand.
    static std::string HandModelName(const ItemDef& item);

    // A pickup: a falling body on the pickups layer, its trigger sphere (off until the pickup is
    // collectable) on a layer of its own that meets players only, a look, and the NetworkItem
    // standing for the named item (none for the voxel pickup, which learns its voxel type).
    static void BuildPickup(SceneObject& o, const std::string& itemName);
};

}  // namespace gh
