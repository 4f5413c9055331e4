#include "platform/voxel/ChunkAnchor.h"

#include "platform/voxel/VoxelWorld.h"

namespace gh {

void ChunkAnchor::OnActivate() {
    if (!transform().watcher()) transform().SetWatcher(this);
    if (!world_) world_ = VoxelWorld::instance();
    if (world_) world_->RegisterAnchor(this);
    PauseFrameHook(world_ != nullptr);
}

void ChunkAnchor::OnFrame() {
    if (!world_) OnActivate();
}

void ChunkAnchor::OnDeactivate() {
    if (transform().watcher() == this) transform().SetWatcher(nullptr);
    // Another world may stand in this one's place by the time the anchor comes back.
    if (world_) world_->UnregisterAnchor(this);
    world_ = nullptr;
}

void ChunkAnchor::PoseChanged() {
    if (!world_ || noted_) return;
    // Under a parent it is looked at every frame anyway.
    if (!transform().parent() && VoxelWorld::ChunkCoord(world_->ToVoxel(transform().position())) == chunk_)
        return;
    world_->AnchorChanged(this);
}

void ChunkAnchor::NoteChange() {
    if (world_ && !noted_) world_->AnchorChanged(this);
}

bool ChunkAnchor::HearsEveryMove() const {
    return !transform().parent() && transform().watcher() == this;
}

}  // namespace gh
