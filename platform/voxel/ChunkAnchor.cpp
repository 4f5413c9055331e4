#include "platform/voxel/ChunkAnchor.h"

#include "platform/voxel/VoxelWorld.h"

namespace gh {

void ChunkAnchor::OnActivate() {
    settledEpoch_ = 0;  // while it was off, work in its area may have been passed over
    if (!world_) world_ = VoxelWorld::instance();
    if (world_) world_->RegisterAnchor(this);
    PauseFrameHook(world_ != nullptr);
}

void ChunkAnchor::OnFrame() {
    if (!world_) OnActivate();
}

void ChunkAnchor::OnDeactivate() {
    // Another world may stand in this one's place by the time the anchor comes back.
    if (world_) world_->UnregisterAnchor(this);
    world_ = nullptr;
}

}  // namespace gh
