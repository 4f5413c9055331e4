// The world folder's cost: what a changed chunk costs the frame that queues it, how long a batch
// of 2 000 chunks takes the writer thread, and how long 2 000 stored chunks take to load at start.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "world/WorldStore.h"

namespace gh {
namespace {

constexpr int kChunks = 2000;
constexpr size_t kChunkBytes = 600;  // about what an edited island chunk encodes to

std::string Folder(const char* name) {
    std::string folder =
        (std::filesystem::temp_directory_path() / ("gullhaven-bench-" + std::string(name))).string();
    std::filesystem::remove_all(folder);
    return folder;
}

std::vector<uint8_t> Bytes() {
    std::vector<uint8_t> bytes(kChunkBytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31);
    return bytes;
}

// One Put on the frame's thread while the writer works on earlier ones.
void BM_QueueAChangedChunk(benchmark::State& state) {
    std::string error;
    auto store = WorldStore::Open(Folder("put"), error);
    std::vector<uint8_t> bytes = Bytes();
    int i = 0;
    for (auto _ : state) {
        store->Put(IVec3(i % 64, 2, (i / 64) % 64), bytes);
        ++i;
    }
}
BENCHMARK(BM_QueueAChangedChunk);

// 2 000 changed chunks to disk in one batch (one transaction, synchronous=FULL).
void BM_WriteABatchOf2000Chunks(benchmark::State& state) {
    std::string error;
    auto store = WorldStore::Open(Folder("batch"), error);
    std::vector<uint8_t> bytes = Bytes();
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < kChunks; ++i) store->Put(IVec3(i % 50, round % 4, i / 50), bytes);
        store->Flush();
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * kChunks);
}
BENCHMARK(BM_WriteABatchOf2000Chunks)->Unit(benchmark::kMillisecond);

// A server's start on a world of 2 000 changed chunks: reading them back.
void BM_Load2000Chunks(benchmark::State& state) {
    std::string error;
    std::string folder = Folder("load");
    {
        auto store = WorldStore::Open(folder, error);
        std::vector<uint8_t> bytes = Bytes();
        for (int i = 0; i < kChunks; ++i) store->Put(IVec3(i % 50, 1, i / 50), bytes);
    }
    auto store = WorldStore::Open(folder, error);
    for (auto _ : state) benchmark::DoNotOptimize(store->LoadChunks().size());
}
BENCHMARK(BM_Load2000Chunks)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gh
