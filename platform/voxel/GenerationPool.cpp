#include "platform/voxel/GenerationPool.h"

#include "platform/voxel/TerrainGenerator.h"

namespace gh {

GenerationPool::GenerationPool(std::shared_ptr<const Content> content, int workers)
    : content_(std::move(content)) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Run(); });
}

GenerationPool::~GenerationPool() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void GenerationPool::Request(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void GenerationPool::TakeFinished(std::vector<Finished>& out) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    for (Finished& f : finished_) out.push_back(std::move(f));
    finished_.clear();
}

GenerationPool::Finished GenerationPool::Generate(Worker& worker, Job job) const {
    if (!worker.generator) worker.generator = std::make_unique<TerrainGenerator>(content_);
    if (worker.version != job.version) {
        worker.generator->SetSteps(*job.steps);
        worker.version = job.version;
    }
    auto chunk = std::make_unique<Chunk>(job.coord);
    worker.generator->Generate(*chunk, job.details);
    chunk->generatedWith = job.version;
    return Finished{std::move(chunk), std::move(job)};
}

void GenerationPool::Run() {
    Worker worker;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        ++busy_;
        lock.unlock();
        Finished done = Generate(worker, std::move(job));
        lock.lock();
        finished_.push_back(std::move(done));
        --busy_;
        if (jobs_.empty() && busy_ == 0) idle_.notify_all();
    }
}

void GenerationPool::HelpUntilDone() {
    std::unique_lock lock(mutex_);
    while (!jobs_.empty()) {
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        Finished done = Generate(helper_, std::move(job));
        lock.lock();
        finished_.push_back(std::move(done));
    }
    idle_.wait(lock, [&] { return busy_ == 0; });
}

}  // namespace gh
