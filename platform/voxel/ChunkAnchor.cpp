#include "platform/voxel/ChunkAnchor.h"

#include "platform/voxel/VoxelWorld.h"

namespace gh {

void ChunkAnchor::OnEnable() {
    if (world_) return;
    world_ = VoxelWorld::instance();
    if (world_) world_->RegisterAnchor(this);
}

void ChunkAnchor::Update() {
    if (!world_) OnEnable();
}

void ChunkAnchor::OnDestroy() {
    if (world_) world_->UnregisterAnchor(this);
    world_ = nullptr;
}

}  // namespace gh
