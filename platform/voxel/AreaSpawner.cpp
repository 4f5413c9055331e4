/*
 * Runs a repeating check that may bring one creature to a random spot around a random player. A
 * check passes the cheap tests first (server, number alive, chance), then draws a player and a
 * template, and only then tries places on the terrain. What it spawns is remembered by handle, and
 * the counts forget objects that are gone.
 */
#include "platform/voxel/AreaSpawner.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/voxel/VoxelWorld.h"

namespace gh {

namespace {
constexpr int kPlaceTries = 16;
}

AreaSpawner::AreaSpawner() {
    RegisterMethod("CheckSpawn", [this] { CheckSpawn(); });
}

void AreaSpawner::OnBegin() {
    if (checkInterval > 0)
        CallRepeating("CheckSpawn", checkInterval, checkInterval);
    else
        LogWarning("AreaSpawner: the check interval must be above 0; it never spawns");
}

int AreaSpawner::aliveCount() {
    std::erase_if(spawned_, [](const Spawned& s) { return !s.object; });
    return int(spawned_.size());
}

int AreaSpawner::aliveCount(size_t entry) {
    // Called for its side effect: it drops the dead entries before the count.
    aliveCount();
    return int(
        std::count_if(spawned_.begin(), spawned_.end(), [&](const Spawned& s) { return s.entry == entry; }));
}

SceneObject* AreaSpawner::CheckSpawn() {
    VoxelWorld* world = VoxelWorld::instance();
    if (!world || !(world->serverMode || serverActive) || templates.empty()) return nullptr;
    if (aliveCount() >= maxCount) return nullptr;
    Random& random = runtime().random();
    if (random.Unit() >= spawnProbability) return nullptr;
    std::vector<Vec3> players;
    if (playerPositions)
        players = playerPositions();
    else
        for (SceneObject* p : runtime().scene().FindAllByTag("Player"))
            players.push_back(p->transform().position());
    if (players.empty()) return nullptr;
    const Vec3 around = players[size_t(random.Between(0, int(players.size()) - 1))];
    // The creature first: its own biomes decide where it may come.
    const size_t index = size_t(random.Between(0, int(templates.size()) - 1));
    // Templates share the maximum evenly, rounded down but at least 1: with 10 and 3 templates, 3
    // may live of each, so 9 in all. With 20 templates it is 1 of each, and the overall maximum
    // still stops them at 10.
    if (aliveCount(index) >= std::max(1, maxCount / int(templates.size()))) return nullptr;
    const Entry& entry = templates[index];
    // An entry's own biomes replace the spawner's list and are not added to it.
    const std::vector<std::string>& allowed = entry.biomes.empty() ? biomes : entry.biomes;
    const Template* t = runtime().templates().Find(entry.templateName);
    if (!t) {
        LogWarning("AreaSpawner: no template named " + entry.templateName);
        return nullptr;
    }
    for (int attempt = 0; attempt < kPlaceTries; ++attempt) {
        float angle = random.FloatBetween(0, 360);
        // The inner maximum keeps the range valid when minDistance is larger than areaRadius.
        float dist = random.FloatBetween(minDistance, std::max(minDistance, areaRadius));
        Vec3 scene = around + math::RotationAbout(angle, math::Up) * Vec3(0, 0, dist);
        Vec3 voxel = world->ToVoxel(scene);
        float ground = world->GetTerrainHeight(voxel, false);
        // A refused spot uses up one try; when the tries run out, nothing comes until a later
        // check.
        if (dryLandOnly && ground < float(world->waterLevel())) continue;
        if (!allowed.empty()) {
            const Biome* b = world->GetBiome(voxel);
            if (!b || std::find(allowed.begin(), allowed.end(), b->name) == allowed.end()) continue;
        }
        Vec3 at = world->ToScene(Vec3(voxel.x, ground + heightOffset, voxel.z));
        SceneObject* o = spawn ? spawn(*t, at, math::Identity()) : runtime().templates().Spawn(*t, at);
        // A spawn that returns null is not counted, and no other place is tried in this check.
        if (o) spawned_.push_back({o, index});
        return o;
    }
    return nullptr;
}

}  // namespace gh
