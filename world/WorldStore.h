#pragma once
// A world folder on disk: "world.sqlite" holds the world's settings (its terrain seed) and the
// raw contents of every chunk that was changed. Changed chunks are written behind the frame by a
// writer thread, a batch in one transaction at least every half second, so a frame never waits
// for the disk and a power cut loses at most about a second of edits; closing the store writes
// everything still waiting. A database that cannot be read is moved aside and a fresh one made.
#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/engine/Math.h"

namespace gh {

class VoxelWorld;
class Log;

class WorldStore {
public:
    static constexpr const char* kFileName = "world.sqlite";

    struct StoredChunk {
        IVec3 coord;
        std::vector<uint8_t> bytes;
    };

    // Opens or creates folder/world.sqlite (the folder too). Null, with the reason, when no
    // database can be made there at all.
    static std::unique_ptr<WorldStore> Open(const std::string& folder, std::string& error);
    ~WorldStore();
    WorldStore(const WorldStore&) = delete;
    WorldStore& operator=(const WorldStore&) = delete;

    const std::string& path() const { return path_; }
    // Where a database that could not be read was moved to; empty when it was sound.
    const std::string& movedAside() const { return movedAside_; }

    // World settings. Read and written on the caller's thread, before the writer is busy.
    std::optional<std::string> Setting(const std::string& key);
    bool SetSetting(const std::string& key, const std::string& value);
    // The terrain seed: the stored one, else `wanted`, else a random one, kept from now on.
    uint32_t Seed(std::optional<uint32_t> wanted);

    std::vector<StoredChunk> LoadChunks();
    // Puts every stored chunk into the voxel world; returns how many were applied.
    int ApplyTo(VoxelWorld& world);

    // Queues a changed chunk's raw contents; a later change of the same chunk replaces them.
    void Put(const IVec3& coord, std::span<const uint8_t> bytes);
    // Waits until everything queued so far is on disk.
    void Flush();
    uint64_t chunksWritten() const;

private:
    WorldStore() = default;
    bool OpenDatabase(std::string& error);
    void Close();
    void WriterLoop();
    bool WriteBatch(const std::map<std::tuple<int, int, int>, std::vector<uint8_t>>& batch);

    std::string path_;
    std::string movedAside_;
    Log* log_ = nullptr;  // the opener's: the writer thread reports there
    sqlite3* db_ = nullptr;
    std::thread writer_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::map<std::tuple<int, int, int>, std::vector<uint8_t>> pending_;
    uint64_t queuedBatches_ = 0;
    uint64_t writtenBatches_ = 0;
    uint64_t chunksWritten_ = 0;
    bool stop_ = false;
};

}  // namespace gh
