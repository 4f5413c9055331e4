/*
 * Runs chunk generation and walkable jobs on worker threads. Request and RequestWalkable fill the
 * queues, Run takes a job and works on it outside the lock, and TakeFinished hands the results to
 * the frame. One mutex guards the queues, the results, busy_ and stop_; wake_ signals new work or
 * the end, and idle_ signals that generation has run dry.
 */
#include "platform/voxel/GenerationPool.h"

#include <algorithm>

#include "platform/voxel/TerrainGenerator.h"

namespace gh {

GenerationPool::GenerationPool(std::shared_ptr<const Content> content, int workers)
    : content_(std::move(content)) {
    // A thread may enter Run before this loop ends; threads_ is declared last, so the members Run
    // uses already exist.
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Run(); });
}

GenerationPool::~GenerationPool() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        // Jobs not started are discarded, while one being worked on is finished before its worker
        // sees stop_.
        jobs_.clear();
        walkableJobs_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void GenerationPool::Request(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(Queued{std::move(job), order_++});
        // std::greater puts the smallest priority on top, and the earliest order among equals.
        std::push_heap(jobs_.begin(), jobs_.end(), std::greater<Queued>());
    }
    wake_.notify_one();
}

// `unwanted` runs with the lock held, so it must not call back into the pool. A dropped job of 3
// layers at (2,0,5) appends (2,0,5), (2,1,5) and (2,2,5).
void GenerationPool::Drop(const std::function<bool(const Job&)>& unwanted, std::vector<IVec3>& dropped) {
    std::lock_guard lock(mutex_);
    const size_t before = jobs_.size();
    std::erase_if(jobs_, [&](const Queued& q) {
        if (!unwanted(q.job)) return false;
        for (int k = 0; k < q.job.layers; ++k) dropped.push_back(q.job.coord + IVec3(0, k, 0));
        return true;
    });
    // Erasing from the middle breaks the heap order that TakeJob relies on.
    if (jobs_.size() != before) std::make_heap(jobs_.begin(), jobs_.end(), std::greater<Queued>());
}

GenerationPool::Job GenerationPool::TakeJob() {
    std::pop_heap(jobs_.begin(), jobs_.end(), std::greater<Queued>());
    Job job = std::move(jobs_.back().job);
    jobs_.pop_back();
    return job;
}

void GenerationPool::RequestWalkable(std::vector<WalkableJob>& jobs) {
    if (jobs.empty()) return;
    {
        std::lock_guard lock(mutex_);
        for (WalkableJob& job : jobs) walkableJobs_.push_back(std::move(job));
    }
    jobs.clear();
    wake_.notify_all();
}

void GenerationPool::TakeFinished(std::vector<Finished>& out, std::vector<WalkableJob::Result>& walkable) {
    // When the lock is taken, the results simply stay for a later call.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    for (Finished& f : finished_) out.push_back(std::move(f));
    finished_.clear();
    walkable.insert(walkable.end(), walkableDone_.begin(), walkableDone_.end());
    walkableDone_.clear();
}

// Touches only the given worker and the constant content_, which is why it can run without the
// lock.
void GenerationPool::Generate(Worker& worker, const Job& job, std::vector<Finished>& out) const {
    if (!worker.generator) worker.generator = std::make_unique<TerrainGenerator>(content_);
    if (worker.version != job.version) {
        worker.generator->SetSteps(*job.steps);
        worker.version = job.version;
    }
    for (int k = 0; k < job.layers; ++k) {
        // Each chunk leaves with its own one-layer job, so its coord names that chunk and not the
        // foot of the column.
        Job one = job;
        one.coord = job.coord + IVec3(0, k, 0);
        one.layers = 1;
        auto chunk = std::make_unique<Chunk>(one.coord);
        worker.generator->Generate(*chunk, job.details);
        chunk->generatedWith = job.version;
        out.push_back(Finished{std::move(chunk), std::move(one)});
    }
}

void GenerationPool::Run() {
    Worker worker;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || !jobs_.empty() || !walkableJobs_.empty(); });
        if (stop_) return;
        if (!walkableJobs_.empty()) {
            WalkableJob job = std::move(walkableJobs_.front());
            walkableJobs_.pop_front();
            // Raised before unlocking; otherwise HelpUntilDone could find the queue empty and
            // return while this job is still running.
            ++busy_;
            lock.unlock();
            WalkableJob::Result result{job.coord, job.id, job.Walkable()};
            lock.lock();
            walkableDone_.push_back(result);
            --busy_;
            if (jobs_.empty() && busy_ == 0) idle_.notify_all();
            continue;
        }
        Job job = TakeJob();
        ++busy_;
        lock.unlock();
        std::vector<Finished> done;
        Generate(worker, job, done);
        lock.lock();
        for (Finished& f : done) finished_.push_back(std::move(f));
        --busy_;
        if (jobs_.empty() && busy_ == 0) idle_.notify_all();
    }
}

void GenerationPool::HelpUntilDone() {
    std::unique_lock lock(mutex_);
    while (!jobs_.empty()) {
        Job job = TakeJob();
        lock.unlock();
        std::vector<Finished> done;
        // helper_ is used outside the lock, so two threads must not be in this method at once.
        Generate(helper_, job, done);
        lock.lock();
        for (Finished& f : done) finished_.push_back(std::move(f));
    }
    idle_.wait(lock, [&] { return busy_ == 0; });
}

}  // namespace gh
