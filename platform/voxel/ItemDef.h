#pragma once
// Items: what an inventory holds and a pickup stands for.
#include <cstdint>
#include <map>
#include <string>

namespace gh {

struct VoxelType;

// As it travels on the wire: a 32-bit signed integer.
enum class ItemKind : int32_t { Voxel = 0, Torch = 1, Model = 2, General = 10 };

struct ItemDef {
    std::string name;
    ItemKind kind = ItemKind::General;
    std::string title;
    std::string icon;
    std::string worldTemplate;  // name of the template of its pickup and hand model
    std::string useSound, pickupSound;
    const VoxelType* voxelType = nullptr;  // for kind Voxel
    std::map<std::string, int> intProperties;
    std::map<std::string, float> floatProperties;  // every numeric property, ints included
    std::map<std::string, std::string> textProperties;

    int GetPropertyInt(const std::string& key, int def = 0) const {
        auto it = intProperties.find(key);
        return it == intProperties.end() ? def : it->second;
    }
    float GetPropertyFloat(const std::string& key, float def = 0) const {
        auto it = floatProperties.find(key);
        return it == floatProperties.end() ? def : it->second;
    }
    std::string GetPropertyText(const std::string& key, const std::string& def = "") const {
        auto it = textProperties.find(key);
        return it == textProperties.end() ? def : it->second;
    }
};

struct InventoryEntry {
    const ItemDef* item = nullptr;
    float quantity = 0;
};

}  // namespace gh
