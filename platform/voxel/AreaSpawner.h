#pragma once
// Brings creatures from a list of templates to random ground around the players, at a check
// interval with a spawn probability, up to a maximum alive at once. Server only: it runs when
// the world is in server mode or when the game says its server is active.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace gh {

struct Template;

class AreaSpawner : public Component {
public:
    // A template that may come, and the biomes it may come to (none: those of the spawner).
    struct Entry {
        std::string templateName;
        std::vector<std::string> biomes;
    };
    std::vector<Entry> templates;   // one is drawn per spawn
    float spawnProbability = 0.1f;  // chance per check
    float checkInterval = 5;        // seconds
    float minDistance = 15;         // from the chosen player
    float areaRadius = 50;          // around the chosen player
    int maxCount = 10;              // alive at once
    float heightOffset = 0;         // above the ground (birds)
    bool dryLandOnly = true;
    std::vector<std::string> biomes;  // empty: any biome (for entries without their own)
    bool serverActive = false;        // set by the game while its server runs

    // Scene positions of the players; by default the objects tagged "Player".
    std::function<std::vector<Vec3>()> playerPositions;
    // Creates the creature; by default a local instance (the game spawns it on the network).
    std::function<SceneObject*(const Template&, const Vec3&, const Quat&)> spawn;

    AreaSpawner();
    int aliveCount();
    // Alive at once of entry i.
    int aliveCount(size_t entry);
    // One check: draw, pick a place, spawn. Returns the new object, if any.
    SceneObject* CheckSpawn();

    void OnBegin() override;

private:
    struct Spawned {
        ObjectHandle object;
        size_t entry;
    };
    std::vector<Spawned> spawned_;
};

}  // namespace gh
