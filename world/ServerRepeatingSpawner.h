#pragma once
// Brings creatures to a random point of an area at an interval with a probability, and in
// bursts when a sacred voxel is hit, but only where a player is neither too close nor too far,
// on ground above the water, and while fewer than maxAlive of its creatures live.
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/net/NetComponent.h"

namespace gh {

class VoxelWorld;
class Chunk;
struct Template;
struct VoxelType;

class ServerRepeatingSpawner : public NetComponent {
public:
    ServerRepeatingSpawner();

    float interval = 5;
    float probability = 0.1f;
    Vec3 spawnAreaCenter{0, 0, 0};
    Vec3 spawnAreaSize{30, 0, 30};
    std::vector<const Template*> spawnTemplates;
    std::vector<const VoxelType*> sacredVoxels;
    VoxelWorld* env = nullptr;
    // Its creatures never leave by themselves: without a bound a long-running server fills up.
    int maxAlive = 8;

    void SetSpawnRate(float newInterval, float newProbability);
    int aliveCount();

    void OnBegin() override;
    void OnRemove() override;

private:
    void Env_OnInitialized();
    void Env_OnVoxelAfterDamaged(Chunk* chunk, int voxelIndex, int damage);
    void Schedule();
    void CheckSpawn();
    void SpawnTemplate();
    void Spawn(Vec3 spawnPos, const Template& t);

    std::vector<ObjectHandle> spawned_;
    uint64_t initializedSubscription_ = 0;
    uint64_t damagedSubscription_ = 0;
};

}  // namespace gh
