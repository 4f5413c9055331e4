#pragma once
// Threads that generate chunks for a voxel world and work out their walkable cells. A chunk is
// made whole on a worker, in an object no one else sees yet, and handed to the frame only when
// finished; walkable cells are worked out from a copy the frame took. The frame takes what is
// ready and never waits. Queued jobs are taken lowest priority (nearest) first. Each worker has its own
// terrain generator with the steps the job names, so a chunk comes out the same whatever thread makes it.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/voxel/Chunk.h"
#include "platform/voxel/Content.h"
#include "platform/voxel/TerrainGenerator.h"
#include "platform/voxel/WalkableJob.h"

namespace gh {

class GenerationPool {
public:
    struct Job {
        IVec3 coord;
        int layers = 1;        // this many chunks up from coord: a column shares its heights and biomes
        int priority = 0;      // lower goes first
        uint64_t version = 0;  // of the frame's generator when asked
        std::shared_ptr<const std::vector<TerrainStep>> steps;
        bool details = true;
    };
    struct Finished {
        std::unique_ptr<Chunk> chunk;
        Job job;
    };

    GenerationPool(std::shared_ptr<const Content> content, int workers);
    ~GenerationPool();
    GenerationPool(const GenerationPool&) = delete;
    GenerationPool& operator=(const GenerationPool&) = delete;

    int workers() const { return int(threads_.size()); }
    void Request(Job job);
    // Takes back the jobs not started yet that `unwanted` picks, and appends their coordinates
    // to `dropped`. Runs on the calling thread while the workers wait.
    void Drop(const std::function<bool(const Job&)>& unwanted, std::vector<IVec3>& dropped);
    // Walkable jobs go before generation: they are short and for chunks players stand near.
    // Handed over together, so the workers are woken once.
    void RequestWalkable(std::vector<WalkableJob>& jobs);
    // Moves the finished chunks and walkable results out; nothing when a worker holds the lock
    // just then.
    void TakeFinished(std::vector<Finished>& out, std::vector<WalkableJob::Result>& walkable);
    // Start-up: the calling thread generates queued jobs too until none is left, then waits for
    // the ones still on workers.
    void HelpUntilDone();

private:
    struct Worker {
        std::unique_ptr<TerrainGenerator> generator;
        uint64_t version = 0;
    };
    void Run();
    void Generate(Worker& worker, const Job& job, std::vector<Finished>& out) const;

    std::shared_ptr<const Content> content_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    struct Queued {
        Job job;
        uint64_t order;  // among equal priorities the first asked goes first
        bool operator>(const Queued& o) const {
            return job.priority != o.job.priority ? job.priority > o.job.priority : order > o.order;
        }
    };
    // The job to run next, taken off the heap; the lock is held.
    Job TakeJob();
    std::vector<Queued> jobs_;  // a heap, lowest priority on top
    uint64_t order_ = 0;
    std::vector<Finished> finished_;
    std::deque<WalkableJob> walkableJobs_;
    std::vector<WalkableJob::Result> walkableDone_;
    int busy_ = 0;
    bool stop_ = false;
    Worker helper_;  // the calling thread's own generator while it helps
    std::vector<std::thread> threads_;
};

}  // namespace gh
