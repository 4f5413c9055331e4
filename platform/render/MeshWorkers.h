#pragma once
// Worker threads that mesh chunk copies. The main thread hands in blocks and takes back finished
// meshes; workers never touch the voxel world, so chunks may change or unload meanwhile.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/render/ChunkMesher.h"

namespace gh {

class MeshWorkers {
public:
    struct Job {
        uint64_t key = 0;       // which chunk
        uint64_t revision = 0;  // which request for it: only the newest result counts
        std::unique_ptr<ChunkBlock> block;
    };
    struct Result {
        uint64_t key = 0;
        uint64_t revision = 0;
        ChunkMesh mesh;
    };

    // threads 0: one less than the machine's cores, at least one.
    MeshWorkers(std::shared_ptr<const ChunkMesher> mesher, int threads = 0);
    ~MeshWorkers();
    MeshWorkers(const MeshWorkers&) = delete;
    MeshWorkers& operator=(const MeshWorkers&) = delete;

    void Submit(Job job);
    // Moves every finished result into `out` (appended).
    void TakeFinished(std::vector<Result>& out);
    // Jobs handed in and not yet taken back.
    int inFlight() const;
    int threadCount() const { return int(threads_.size()); }

private:
    void Work();

    std::shared_ptr<const ChunkMesher> mesher_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::vector<Result> finished_;
    int inFlight_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace gh
