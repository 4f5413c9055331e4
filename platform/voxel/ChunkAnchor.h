#pragma once
// Keeps the chunks around its object loaded: with checkNearChunks the world creates the chunks
// within chunkExtents (in chunks, each way) of the object's chunk, a few a frame, and never
// unloads chunks near an anchor. With renderChunks those chunks are drawn and get walkable data
// even on a dedicated server, where only such chunks and the initial area do.
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace gh {

class VoxelWorld;

class ChunkAnchor : public Component {
public:
    bool renderChunks = true;
    bool checkNearChunks = true;
    IVec3 chunkExtents{2, 1, 2};

    void OnEnable() override;
    // Finds the world later when it did not exist yet.
    void Update() override;
    void OnDestroy() override;

private:
    friend class VoxelWorld;
    VoxelWorld* world_ = nullptr;
};

}  // namespace gh
