#pragma once
// Keeps a mesh on the GPU for every loaded chunk of a voxel world near the camera. It follows
// the world through its public face only: the chunk list (new and unloaded chunks), the
// chunk-changed event, the generator's version, and a rolling checksum of modified chunks (so
// contents applied from the network, which raise no event, are seen too). Meshing runs on
// worker threads on copies; uploads happen on the main thread, newest request first. While it
// lives it keeps each chunk's rendered flag: set once its mesh is on the GPU, or once it lies
// beyond the drawn distance.
#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/render/ChunkMesher.h"
#include "platform/render/MeshWorkers.h"

namespace gh {

class VoxelWorld;

class ChunkMeshes {
public:
    struct GpuPart {
        GLuint vao = 0, vertexBuffer = 0, indexBuffer = 0;
        GLsizei indexCount = 0;
    };
    struct Entry {
        Chunk* chunk = nullptr;
        uint64_t seenFrame = 0;
        uint64_t revision = 0;     // the newest meshing request
        bool dirty = true;         // needs a new mesh
        bool drawn = false;        // a mesh is on the GPU (possibly an older one while dirty)
        bool wasModified = false;  // to notice contents applied from elsewhere
        uint64_t checksum = 0;     // of a modified chunk's contents when last meshed
        GpuPart solid, translucent;
    };

    ChunkMeshes(VoxelWorld& world, int workerThreads = 0);
    ~ChunkMeshes();
    ChunkMeshes(const ChunkMeshes&) = delete;
    ChunkMeshes& operator=(const ChunkMeshes&) = delete;

    // Follows the world's changes, hands out meshing work for chunks within `reach` chunk
    // columns of `centre` (nearest first), and uploads finished meshes.
    void Refresh(const IVec3& centre, int reach);

    const std::unordered_map<uint64_t, Entry>& entries() const { return entries_; }
    bool IsDrawn(const IVec3& coord) const;
    // Every chunk column within reach is loaded and has its current meshes on the GPU.
    bool settled() const { return settled_; }
    int workerThreads() const { return workers_.threadCount(); }

    // Copies a chunk and the border layer of its neighbours for meshing.
    static void Gather(const VoxelWorld& world, const Chunk& chunk, ChunkBlock& out);
    static uint64_t Checksum(const Chunk& chunk);
    static uint64_t Key(const IVec3& coord);

private:
    void MarkDirty(const IVec3& coord, bool withNeighbours);
    void FollowChunkList();
    void CheckModified();
    void Dispatch(const IVec3& centre, int reach);
    void Upload(MeshWorkers::Result& result);
    static void UploadPart(GpuPart& gpu, const MeshPart& part);
    static void FreePart(GpuPart& gpu);

    VoxelWorld& world_;
    Ref<VoxelWorld> worldRef_;  // the subscription is only given back to a world that still exists
    std::shared_ptr<const ChunkMesher> mesher_;
    MeshWorkers workers_;
    std::unordered_map<uint64_t, Entry> entries_;
    std::vector<Chunk*> chunkList_;
    std::vector<MeshWorkers::Result> results_;
    uint64_t frame_ = 0;
    uint64_t generatorVersion_ = 0;
    bool generatorDetails_ = true;
    uint64_t changedSubscription_ = 0;
    size_t checkCursor_ = 0;
    bool settled_ = false;
};

}  // namespace gh
