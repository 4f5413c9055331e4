/*
 * Two triggers lead to SpawnTemplate: the repeating CheckSpawn call, which passes with a set
 * probability, and damage to a sacred voxel, which makes several attempts at once. SpawnTemplate
 * applies the limits on number and distance and picks a template, then Spawn finds the ground,
 * creates the creature and hands it to the network manager. OnBegin subscribes to the voxel world,
 * and the schedule starts only once that world is initialized.
 */
#include "world/ServerRepeatingSpawner.h"

#include <algorithm>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/NetworkPlayer.h"
#include "world/WorldState.h"

namespace gh {

ServerRepeatingSpawner::ServerRepeatingSpawner() {
    RegisterMethod("CheckSpawn", [this] { CheckSpawn(); });
}

void ServerRepeatingSpawner::OnBegin() {
    if (spawnTemplates.empty()) {
        LogInfo("the nightly spawner '" + object().name() + "' has no templates set; switched off");
        SetEnabled(false);
        return;
    }
    env = VoxelWorld::instance();
    if (!env) return;
    initializedSubscription_ = env->OnInitialized.Subscribe([this] { Env_OnInitialized(); });
    damagedSubscription_ = env->OnVoxelAfterDamaged.Subscribe(
        [this](Chunk* chunk, int index, int damage) { Env_OnVoxelAfterDamaged(chunk, index, damage); });
    // A world that is already up has raised its event before this start.
    if (env->initialized()) Env_OnInitialized();
}

void ServerRepeatingSpawner::OnRemove() {
    // The pointers are compared before env is used, because the voxel world may have gone first
    // and env would then dangle.
    if (!env || VoxelWorld::instance() != env) return;
    env->OnInitialized.Unsubscribe(initializedSubscription_);
    env->OnVoxelAfterDamaged.Unsubscribe(damagedSubscription_);
}

void ServerRepeatingSpawner::Env_OnInitialized() {
    Schedule();
}

void ServerRepeatingSpawner::Schedule() {
    // Drops the running repetition first, so a new rate replaces the old one instead of adding a
    // second.
    CancelCall("CheckSpawn");
    if (interval <= 0) {
        // Five minus twice a large creature amount: no schedule can repeat that fast.
        LogWarning("the spawner '" + object().name() + "' has an interval of " + std::to_string(interval) +
                   " s; it only spawns on hits of sacred voxels");
        return;
    }
    CallRepeating("CheckSpawn", interval, interval);
}

void ServerRepeatingSpawner::SetSpawnRate(float newInterval, float newProbability) {
    interval = newInterval;
    probability = newProbability;
    // Before the world is up the values are only stored; Env_OnInitialized schedules with them
    // later.
    if (env && env->initialized()) Schedule();
}

void ServerRepeatingSpawner::CheckSpawn() {
    // With the defaults, a check every 5 s at 0.1 gives about one attempt in 50 s.
    if (runtime().random().Unit() < probability) SpawnTemplate();
}

void ServerRepeatingSpawner::Env_OnVoxelAfterDamaged(Chunk* chunk, int voxelIndex, int) {
    if (sacredVoxels.empty() || !chunk || !env) return;
    if (voxelIndex < 0 || voxelIndex >= Chunk::kVolume) return;
    const VoxelType* type = env->TypeOf(chunk->Get(voxelIndex));
    if (std::find(sacredVoxels.begin(), sacredVoxels.end(), type) == sacredVoxels.end()) return;
    int n = runtime().random().Between(1, 4);
    // Each attempt checks the limits again, so a burst can bring fewer creatures than n, or none.
    for (int i = 0; i < n; ++i) SpawnTemplate();
}

int ServerRepeatingSpawner::aliveCount() {
    // Handles of destroyed creatures read as empty and are dropped here, which frees their places
    // under maxAlive.
    std::erase_if(spawned_, [](const ObjectHandle& h) { return !h; });
    return int(spawned_.size());
}

void ServerRepeatingSpawner::SpawnTemplate() {
    if (aliveCount() >= maxAlive) return;
    Random& random = runtime().random();
    Vec3 half = spawnAreaSize * 0.5f;
    float x = random.FloatBetween(spawnAreaCenter.x - half.x, spawnAreaCenter.x + half.x);
    float z = random.FloatBetween(spawnAreaCenter.z - half.z, spawnAreaCenter.z + half.z);
    WorldState* world = WorldState::instance();
    // The registry is filled on the server only: a client finds nobody and spawns nothing.
    NetworkPlayer* nearest = world && world->isServer() ? world->GetNearestPlayer(Vec3(x, 0, z)) : nullptr;
    if (!nearest) return;
    Vec3 playerPos = nearest->transform().position();
    Vec3 spawnPos(x, playerPos.y, z);
    // The point takes the player's height, so this distance is horizontal: offsets of 12 and 9
    // give 15, which passes. Exactly 10 or 50 does not.
    float d = glm::distance(spawnPos, playerPos);
    if (!(d > 10 && d < 50)) return;
    const Template* t = spawnTemplates[size_t(random.Between(0, int(spawnTemplates.size()) - 1))];
    if (t) Spawn(spawnPos, *t);
}

void ServerRepeatingSpawner::Spawn(Vec3 spawnPos, const Template& t) {
    if (env) {
        spawnPos.y = env->GetTerrainHeight(env->ToVoxel(spawnPos), false);
        // Under the sea a walking creature would wait for ground to stand on for ever.
        if (spawnPos.y < float(env->waterLevel())) return;
    }
    SceneObject* creature = runtime().templates().Spawn(t, spawnPos, math::Identity());
    if (!creature) return;
    spawned_.push_back(creature);
    if (NetworkManager* manager = NetworkManager::Instance()) manager->Spawn(creature);
}

}  // namespace gh
