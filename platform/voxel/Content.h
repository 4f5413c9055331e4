#pragma once
// The game content as data: voxel types, items, biomes and the terrain settings, read from the
// JSON files of the content folder. Loaded once at start and shared by every world of the
// process; the game stops with exit code 3 when it cannot be read.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/voxel/Biome.h"
#include "platform/voxel/ItemDef.h"
#include "platform/voxel/TerrainStep.h"
#include "platform/voxel/VoxelType.h"

namespace gh {

struct TerrainSettings {
    uint32_t seed = 1;
    int waterLevel = 20;  // water fills the voxels below this height
    int seaFloor = 6;     // no column is lower
    std::vector<TerrainStep> steps;
    int beachHeight = 2;      // columns up to waterLevel + beachHeight are beach
    int mountainHeight = 16;  // columns from waterLevel + mountainHeight up are mountain
    float moistureScale = 0.01f;
    std::vector<std::pair<const Biome*, float>> moistureBands;  // first band whose floor is below
    int treeCell = 4;  // one tree candidate per treeCell × treeCell columns
    const VoxelType* stone = nullptr;
    const VoxelType* water = nullptr;
    const VoxelType* bedrock = nullptr;
    const Biome* beach = nullptr;
    const Biome* mountain = nullptr;
};

class Content {
public:
    // The exit code of a program whose content cannot be read.
    static constexpr int kExitCode = 3;

    // Reads voxels.json, items.json, biomes.json and terrain.json of `folder`. On failure
    // returns null and `error` names the file and the entry.
    static std::shared_ptr<Content> Load(const std::string& folder, std::string& error);
    // The content folder: "content" beside the executable, else "../share/gullhaven" from it
    // (an installed program), else $GULLHAVEN_CONTENT_DIR. Empty when none holds the content;
    // `looked` then lists the places tried.
    static std::string FindFolder(const std::string& executablePath, std::string& looked);

    // The content new worlds take when none is given.
    static void SetDefault(std::shared_ptr<Content> content);
    static std::shared_ptr<Content> Default();

    // Types by id: 0 is empty space, so the list starts at 1.
    size_t voxelTypeCount() const { return voxelTypes_.size(); }
    VoxelType* GetVoxelType(uint16_t id) const {
        return id >= 1 && id <= voxelTypes_.size() ? voxelTypes_[id - 1].get() : nullptr;
    }
    VoxelType* GetVoxelType(std::string_view name) const;
    const ItemDef* GetItem(std::string_view name) const;
    // The item catalogue in content order: voxel items first, then the other items.
    const std::vector<const ItemDef*>& catalogue() const { return catalogue_; }
    const Biome* GetBiome(std::string_view name) const;
    const std::vector<std::unique_ptr<Biome>>& biomes() const { return biomes_; }
    const TerrainSettings& terrain() const { return terrain_; }
    // The folder it was read from, where the game's own data files lie too.
    const std::string& folder() const { return folder_; }

private:
    bool ReadVoxels(const std::string& folder, std::string& error);
    bool ReadItems(const std::string& folder, std::string& error);
    bool ReadBiomes(const std::string& folder, std::string& error);
    bool ReadTerrain(const std::string& folder, std::string& error);

    std::vector<std::unique_ptr<VoxelType>> voxelTypes_;
    std::vector<std::unique_ptr<ItemDef>> items_;
    std::vector<const ItemDef*> catalogue_;
    std::unordered_map<std::string, VoxelType*> voxelByName_;
    std::unordered_map<std::string, const ItemDef*> itemByName_;
    std::vector<std::unique_ptr<Biome>> biomes_;
    TerrainSettings terrain_;
    std::string folder_;
    std::vector<std::pair<VoxelType*, std::string>> pendingDrops_;  // drop items named by voxel types
};

}  // namespace gh
