#pragma once
// The settings of the world's creature spawners as data: the four area spawners that bring
// creatures around the players and the repeating spawner of the skeletons. Which creatures each
// one brings is said by the creatures' own entries. Read from "spawners.json" in the content folder.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

namespace gh {

struct SpawnerSettings {
    std::string name;  // the WorldState field it fills, e.g. "wildLifeSpawner"
    bool repeating = false;
    // Area spawners.
    float checkInterval = 5;
    int maxCount = 10;
    float minDistance = 15;
    float areaRadius = 50;
    float heightOffset = 0;
    bool dryLandOnly = true;
    std::vector<std::string> biomes;
    // The repeating spawner.
    Vec3 spawnAreaCenter{0, 0, 0};
    Vec3 spawnAreaSize{30, 0, 30};
    std::vector<std::string> sacredVoxels;
    int maxAlive = 8;
};

class SpawnerContent {
public:
    static constexpr const char* kFileName = "spawners.json";
    static constexpr const char* kRepeatingName = "skeletonSpawner";
    static constexpr const char* kAreaNames[] = {"cannibalSpawner", "birdSpawner", "wildLifeSpawner",
                                                 "crabSpawner"};

    // Null with `error` naming the file and the entry when the file cannot be read.
    static std::shared_ptr<SpawnerContent> Load(const std::string& folder, std::string& error);
    // The content folder's spawners, read once per process; null (logged) when unreadable.
    static std::shared_ptr<SpawnerContent> ForFolder(const std::string& folder);
    static bool KnowsName(const std::string& name);

    const std::vector<SpawnerSettings>& spawners() const { return spawners_; }

private:
    std::vector<SpawnerSettings> spawners_;
};

}  // namespace gh
