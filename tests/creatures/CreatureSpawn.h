#pragma once
// Spawns a creature template from the server on the ground of a game cluster's starting area.
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/NetworkManager.h"
#include "tests/world/GameCluster.h"

namespace gh::test {

template <class T>
T* SpawnOnGround(GameCluster& game, const std::string& templateName) {
    RuntimeScope scope(game.server());
    VoxelWorld* voxels = GameCluster::Voxels(game.server());
    Vec3 voxel(3.5f, 0, 2.5f);
    voxel.y = voxels->GetTerrainHeight(voxel);
    SceneObject* o = game.server().templates().Spawn(templateName, voxels->ToScene(voxel));
    NetworkManager::Instance()->Spawn(o);
    return o->GetComponent<T>();
}

}  // namespace gh::test
