#pragma once
// Keeps the chunks around its object loaded: with loadNearChunks the world creates the chunks
// within chunkReach (in chunks, each way) of the object's chunk, a few a frame, and never
// unloads chunks near an anchor. With drawChunks those chunks are drawn and get walkable data
// even on a dedicated server, where only such chunks and the initial area do.
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace gh {

class VoxelWorld;

class ChunkAnchor : public Component {
public:
    bool drawChunks = true;
    bool loadNearChunks = true;
    IVec3 chunkReach{2, 1, 2};

    // The world holds only live anchors: it reads nothing of the others.
    void OnActivate() override;
    // Finds the world later when it did not exist yet, and rests once it has.
    void OnFrame() override;
    void OnDeactivate() override;

private:
    friend class VoxelWorld;
    friend class ChunkStreaming;
    VoxelWorld* world_ = nullptr;
    // Where the area was last looked at, and the streaming epoch then (0: not settled).
    IVec3 settledAt_{0, 0, 0};
    IVec3 settledReach_{0, 0, 0};
    bool settledDrawing_ = false;
    uint64_t settledEpoch_ = 0;
};

}  // namespace gh
