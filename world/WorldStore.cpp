/*
 * Keeps world settings and changed chunks in an SQLite database, with a map guarded by a mutex
 * between the callers and one writer thread. Open prepares and checks the database and starts the
 * thread last. Put only fills the map; WriterLoop takes the whole map at each interval, or sooner
 * when Flush or the destructor wakes it, and WriteBatch stores it in one transaction. Loading and
 * settings run on the caller's thread over the same connection, which is closed only after the
 * writer has been joined.
 */
#include "world/WorldStore.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <random>

#include "platform/engine/Log.h"
#include "platform/voxel/VoxelWorld.h"

namespace gh {

namespace {
namespace fs = std::filesystem;

// The longest a changed chunk waits in memory before its batch goes to disk.
constexpr auto kWriteInterval = std::chrono::milliseconds(500);

// Runs at every open, so each table is made only if absent. The key over x, y and z is what lets
// WriteBatch replace a chunk's old row.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS chunks(x INTEGER NOT NULL, y INTEGER NOT NULL, z INTEGER NOT NULL,"
    " data BLOB NOT NULL, PRIMARY KEY(x, y, z)) WITHOUT ROWID;";

// One prepared statement, finalised with the scope.
class Statement {
public:
    // A failed prepare leaves the statement null, which the destructor may still finalise. Check
    // ok() before using it.
    Statement(sqlite3* db, const char* sql) {
        ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    // A copy would finalise the same statement twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return ok_; }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool ok_ = false;
};

// Can run several statements in one text. SQLite allocates the message, so it is copied into error
// and then released with sqlite3_free, which accepts null.
bool Exec(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

std::string Stamp() {
    std::time_t now = std::time(nullptr);
    // The format needs 8 + 1 + 6 = 15 characters and the terminator.
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", std::localtime(&now));
    return text;
}
}  // namespace

std::unique_ptr<WorldStore> WorldStore::Open(const std::string& folder, std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = "cannot make the world folder " + folder + ": " + ec.message();
        return nullptr;
    }
    std::unique_ptr<WorldStore> store(new WorldStore());
    store->path_ = (fs::path(folder) / kFileName).string();
    store->log_ = &Log::Current();
    std::string why;
    if (!store->OpenDatabase(why)) {
        // The connection must let go of the file before it is renamed. OpenDatabase can fail with
        // the handle still open.
        store->Close();
        // Kept for whoever wants to look into it; the server goes on with a fresh world.
        std::string aside = store->path_ + ".corrupt-" + Stamp();
        fs::rename(store->path_, aside, ec);
        if (ec) {
            error = "the world database " + store->path_ + " cannot be read (" + why +
                    ") nor moved aside: " + ec.message();
            return nullptr;
        }
        // These side files belong to the database just moved; left here, they would sit beside the
        // fresh one under its name. They may not exist, so the result is ignored.
        for (const char* suffix : {"-wal", "-shm"}) fs::remove(store->path_ + suffix, ec);
        LogError("the world database " + store->path_ + " cannot be read (" + why + "): moved to " + aside +
                 "; starting a fresh world");
        store->movedAside_ = aside;
        if (!store->OpenDatabase(why)) {
            error = "cannot make a fresh world database at " + store->path_ + ": " + why;
            return nullptr;
        }
    }
    // Started last, so nothing else touches the connection while it is being opened or replaced.
    // The raw pointer stays good because the destructor joins the thread.
    store->writer_ = std::thread([s = store.get()] { s->WriterLoop(); });
    return store;
}

bool WorldStore::OpenDatabase(std::string& error) {
    // FULLMUTEX makes SQLite serialise calls on this connection, which the caller and the writer
    // thread share.
    if (sqlite3_open_v2(path_.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails, and it holds the reason; it is
        // null only when memory ran out.
        error = db_ ? sqlite3_errmsg(db_) : "out of memory";
        return false;
    }
    sqlite3_busy_timeout(db_, 2000);
    // Every batch is on disk when its transaction ends.
    if (!Exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", error) || !Exec(db_, kSchema, error))
        return false;
    // A sound database answers with the single row "ok". Otherwise the first row describes a
    // problem and becomes the error text.
    Statement check(db_, "PRAGMA quick_check");
    if (!check.ok() || sqlite3_step(check.get()) != SQLITE_ROW) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    std::string verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    if (verdict != "ok") {
        error = verdict;
        return false;
    }
    return true;
}

// Clearing the pointer makes a second call harmless, as when Open closes a bad database and the
// destructor follows.
void WorldStore::Close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

WorldStore::~WorldStore() {
    {
        // Set under the lock, so the writer cannot miss it between testing its condition and going
        // to sleep.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Waits for the writer's last batch. There is no thread to join when Open failed before
    // starting one.
    if (writer_.joinable()) writer_.join();
    Close();
}

// A missing key and a failed query both give nullopt.
std::optional<std::string> WorldStore::Setting(const std::string& key) {
    Statement q(db_, "SELECT value FROM settings WHERE key = ?1");
    if (!q.ok()) return std::nullopt;
    sqlite3_bind_text(q.get(), 1, key.c_str(), int(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(q.get()) != SQLITE_ROW) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0)));
}

bool WorldStore::SetSetting(const std::string& key, const std::string& value) {
    Statement q(db_,
                "INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2");
    if (!q.ok()) return false;
    sqlite3_bind_text(q.get(), 1, key.c_str(), int(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(q.get(), 2, value.c_str(), int(value.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(q.get()) == SQLITE_DONE) return true;
    LogError("cannot store the world setting " + key + ": " + sqlite3_errmsg(db_));
    return false;
}

// Zero means no seed: a wanted 0 leads to a random one. Stored text must be a whole number from 1
// to 4294967295, so "0" and "12x" are both replaced. A valid stored seed wins over a different
// wanted one, with a warning.
uint32_t WorldStore::Seed(std::optional<uint32_t> wanted) {
    if (std::optional<std::string> stored = Setting("seed")) {
        char* end = nullptr;
        unsigned long long v = std::strtoull(stored->c_str(), &end, 10);
        if (*end == '\0' && v >= 1 && v <= 0xFFFFFFFFull) {
            if (wanted && *wanted != v)
                LogWarning("the world in " + path_ + " has the seed " + *stored + "; --seed " +
                           std::to_string(*wanted) + " applies to new worlds only");
            return uint32_t(v);
        }
        LogWarning("the world's stored seed '" + *stored + "' is not a seed; choosing another");
    }
    uint32_t seed = wanted.value_or(0);
    while (seed == 0) seed = std::random_device{}();
    SetSetting("seed", std::to_string(seed));
    return seed;
}

std::vector<WorldStore::StoredChunk> WorldStore::LoadChunks() {
    std::vector<StoredChunk> out;
    // Holds off Put and the writer's next batch while reading. Chunks still waiting in the map are
    // not included.
    std::lock_guard lock(mutex_);
    Statement q(db_, "SELECT x, y, z, data FROM chunks ORDER BY y, z, x");
    if (!q.ok()) return out;
    while (sqlite3_step(q.get()) == SQLITE_ROW) {
        StoredChunk c;
        c.coord = IVec3(sqlite3_column_int(q.get(), 0), sqlite3_column_int(q.get(), 1),
                        sqlite3_column_int(q.get(), 2));
        // SQLite's pointer holds only until the next step, so the bytes are copied out.
        auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(q.get(), 3));
        c.bytes.assign(data, data + sqlite3_column_bytes(q.get(), 3));
        out.push_back(std::move(c));
    }
    return out;
}

int WorldStore::ApplyTo(VoxelWorld& world) {
    int applied = 0;
    for (const StoredChunk& c : LoadChunks()) {
        Chunk* chunk = world.GetChunkOrCreateAt(c.coord);
        // A stored chunk the voxel world refuses is logged there and left as generated.
        if (chunk && world.ApplyChunkBytes(chunk, c.bytes.data(), int(c.bytes.size()), true)) ++applied;
    }
    return applied;
}

// Copies the bytes, so the caller's buffer may change at once.
void WorldStore::Put(const IVec3& coord, std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    pending_[{coord.x, coord.y, coord.z}].assign(bytes.begin(), bytes.end());
}

void WorldStore::Flush() {
    std::unique_lock lock(mutex_);
    // Takes a ticket. With 4 queued and 4 written it waits for 5. If the writer is in the middle
    // of a batch, that batch was taken with upTo 4, so it does not release this wait; the next
    // round, which takes the map again, does.
    uint64_t wanted = ++queuedBatches_;
    wake_.notify_all();
    written_.wait(lock, [&] { return writtenBatches_ >= wanted || stop_; });
}

uint64_t WorldStore::chunksWritten() const {
    std::lock_guard lock(mutex_);
    return chunksWritten_;
}

void WorldStore::WriterLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, kWriteInterval, [&] { return stop_ || writtenBatches_ < queuedBatches_; });
        // Batch, ticket and stop flag are read under one lock, so they belong together. The clear
        // is needed because a moved-from map has no promised contents.
        auto batch = std::move(pending_);
        pending_.clear();
        uint64_t upTo = queuedBatches_;
        bool stopping = stop_;
        if (!batch.empty()) {
            // Unlocked during the disk work, so Put can go on filling the map.
            lock.unlock();
            bool ok = WriteBatch(batch);
            lock.lock();
            if (ok) chunksWritten_ += batch.size();
        }
        writtenBatches_ = std::max(writtenBatches_, upTo);
        written_.notify_all();
        // A chunk queued during the last write gets another round before the thread ends.
        if (stopping && pending_.empty()) return;
    }
}

bool WorldStore::WriteBatch(const std::map<std::tuple<int, int, int>, std::vector<uint8_t>>& batch) {
    std::string error;
    // Takes the write lock at once, so a conflict with another connection shows here, before any
    // row is written.
    if (!Exec(db_, "BEGIN IMMEDIATE", error)) {
        log_->Write(LogLevel::Error,
                    "cannot write " + std::to_string(batch.size()) + " chunks to " + path_ + ": " + error);
        return false;
    }
    Statement q(db_,
                "INSERT INTO chunks(x, y, z, data) VALUES(?1, ?2, ?3, ?4) "
                "ON CONFLICT(x, y, z) DO UPDATE SET data = ?4");
    bool ok = q.ok();
    for (auto it = batch.begin(); ok && it != batch.end(); ++it) {
        const auto& [x, y, z] = it->first;
        sqlite3_bind_int(q.get(), 1, x);
        sqlite3_bind_int(q.get(), 2, y);
        sqlite3_bind_int(q.get(), 3, z);
        // SQLITE_STATIC makes no copy: the batch outlives the step that reads these bytes.
        sqlite3_bind_blob(q.get(), 4, it->second.data(), int(it->second.size()), SQLITE_STATIC);
        ok = sqlite3_step(q.get()) == SQLITE_DONE;
        // A statement must be reset before it can take new values and run again.
        sqlite3_reset(q.get());
    }
    if (ok && Exec(db_, "COMMIT", error)) return true;
    // A failed step leaves error empty, so the reason is fetched before the rollback can change
    // it.
    if (error.empty()) error = sqlite3_errmsg(db_);
    // Ends the failed transaction, or the next BEGIN on this connection would be refused.
    Exec(db_, "ROLLBACK", error);
    log_->Write(LogLevel::Error,
                "cannot write " + std::to_string(batch.size()) + " chunks to " + path_ + ": " + error);
    return false;
}

}  // namespace gh
