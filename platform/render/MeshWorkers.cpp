/*
 * Runs chunk meshing on a fixed pool of threads. Submit queues a job and wakes one worker; Work
 * takes the oldest job, builds its mesh without holding the lock, and stores the result until
 * TakeFinished collects it. One mutex guards both queues, the in-flight count and the stop flag.
 */
#include "platform/render/MeshWorkers.h"

#include <algorithm>

namespace gh {

MeshWorkers::MeshWorkers(std::shared_ptr<const ChunkMesher> mesher, int threads)
    : mesher_(std::move(mesher)) {
    if (threads <= 0) threads = std::max(1, int(std::thread::hardware_concurrency()) - 1);
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

MeshWorkers::~MeshWorkers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void MeshWorkers::Submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        ++inFlight_;
    }
    wake_.notify_one();
}

void MeshWorkers::TakeFinished(std::vector<Result>& out) {
    std::lock_guard lock(mutex_);
    inFlight_ -= int(finished_.size());
    for (Result& r : finished_) out.push_back(std::move(r));
    finished_.clear();
}

int MeshWorkers::inFlight() const {
    std::lock_guard lock(mutex_);
    return inFlight_;
}

void MeshWorkers::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            // Checked before the queue is looked at, so jobs still waiting at shutdown are
            // dropped, while a mesh already being built is finished before the destructor's join
            // returns.
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Result result{job.key, job.revision, {}};
        mesher_->Build(*job.block, result.mesh);
        std::lock_guard lock(mutex_);
        finished_.push_back(std::move(result));
    }
}

}  // namespace gh
