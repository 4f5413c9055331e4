/*
 * Times each frame between a hook in the Receive phase and one in the Send phase, and keeps those
 * times in a ring that feeds the quantiles. The end hook also renders both texts about once a
 * second, on the thread that runs the frames. The handlers on the HTTP thread only copy out the
 * stored texts, and the mutex guards that pair of strings and nothing else. Everything else here,
 * the ring included, has no lock and must stay on the frame thread.
 */
#include "app/StatusServer.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/NetworkPlayer.h"
#include "world/WorldState.h"

namespace gh {

namespace {
constexpr size_t kFramesKept = 600;  // ten seconds at 60 a second
constexpr double kSnapshotInterval = 1;

// The steady clock doesn't jump when the system time is set, so a difference of two readings is a
// true duration.
double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes the values by copy because nth_element reorders them, and the caller's ring must keep its
// order. The index is q times the count, cut to a whole number and held to the last element: 600
// values at 0.5 give index 300, and 4 values at 0.99 give 3.96, so index 3.
double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    size_t at = std::min(values.size() - 1, size_t(q * double(values.size())));
    std::nth_element(values.begin(), values.begin() + long(at), values.end());
    return values[at];
}

// The help text goes in through the string and may be any length, but name and value share the
// 160-byte line, and snprintf would cut a longer one. Whole numbers print without a decimal point.
void Metric(std::string& out, const char* name, const char* type, const char* help, double value) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    char line[160];
    std::snprintf(line, sizeof line, "%s %.17g\n", name, value);
    out += line;
}
}  // namespace

StatusServer::StatusServer(Runtime& runtime, NetworkManager& manager) : runtime_(runtime), manager_(manager) {
    frameSeconds_.reserve(kFramesKept);
    startHook_ = runtime_.AddFrameHook(FramePhase::Receive, [this] { OnFrameStart(); });
    endHook_ = runtime_.AddFrameHook(FramePhase::Send, [this] { OnFrameEnd(); });
}

// The HTTP thread ends first, while the strings and mutex its handlers use still exist. The hooks
// capture this, so they must be gone before the object is.
StatusServer::~StatusServer() {
    Stop();
    runtime_.RemoveFrameHook(startHook_);
    runtime_.RemoveFrameHook(endHook_);
}

bool StatusServer::Open(const std::string& address, int port) {
    // Taken before the port opens, so that the first request finds both texts filled in.
    TakeSnapshot();
    http_ = std::make_unique<httplib::Server>();
    http_->Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        res.set_content(metrics_, "text/plain; version=0.0.4");
    });
    http_->Get("/players", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        res.set_content(players_, "application/json");
    });
    // Binding happens here rather than on the new thread, so the caller learns of a failure from
    // the return value. Dropping the server then makes a later Stop do nothing.
    if (!http_->bind_to_port(address, port)) {
        LogError("cannot serve the status on " + address + ":" + std::to_string(port));
        http_.reset();
        return false;
    }
    // The thread holds a bare pointer to the server, which is why Stop joins it before resetting
    // http_.
    thread_ = std::thread([server = http_.get()] { server->listen_after_bind(); });
    LogInfo("status on http://" + address + ":" + std::to_string(port) + "/metrics and /players");
    return true;
}

void StatusServer::Stop() {
    if (!http_) return;
    http_->stop();
    if (thread_.joinable()) thread_.join();
    http_.reset();
}

void StatusServer::OnFrameStart() {
    frameStartedAt_ = Seconds();
}

void StatusServer::OnFrameEnd() {
    // Measured before any snapshot below, so rendering the texts doesn't count towards this
    // frame's time.
    double took = Seconds() - frameStartedAt_;
    if (frameSeconds_.size() < kFramesKept)
        frameSeconds_.push_back(took);
    else
        frameSeconds_[nextFrame_] = took;
    // Advances while the ring is still filling too: after the 600th frame it is back at 0, which
    // is then the oldest entry.
    nextFrame_ = (nextFrame_ + 1) % kFramesKept;
    double now = runtime_.clock().realTime();
    if (snapshotAt_ < 0 || now - snapshotAt_ >= kSnapshotInterval) TakeSnapshot();
}

std::string StatusServer::Metrics() const {
    RuntimeScope scope(runtime_);
    const ServerSide& server = manager_.server();
    WorldState* world = WorldState::instance();
    size_t modified = 0;
    // With no voxel world the count stays 0, as players and creatures do without a world state.
    if (VoxelWorld* voxels = VoxelWorld::instance()) {
        std::vector<Chunk*> chunks;
        voxels->GetChunks(chunks, ChunkFilter::OnlyModified);
        modified = chunks.size();
    }
    std::string out;
    Metric(out, "gullhaven_players", "gauge", "Players on the island.",
           world ? double(world->networkPlayers.size()) : 0);
    Metric(out, "gullhaven_connections", "gauge", "Open client connections.",
           double(server.connections().size()));
    out +=
        "# HELP gullhaven_frame_seconds Time one server frame took, over the last 600 frames.\n"
        "# TYPE gullhaven_frame_seconds summary\n";
    char line[160];
    for (double q : {0.5, 0.99}) {
        std::snprintf(line, sizeof line, "gullhaven_frame_seconds{quantile=\"%g\"} %.9f\n", q,
                      Quantile(frameSeconds_, q));
        out += line;
    }
    Metric(out, "gullhaven_received_bytes_total", "counter", "Packet bytes received from clients.",
           double(server.bytesReceived()));
    Metric(out, "gullhaven_sent_bytes_total", "counter", "Packet bytes sent to clients.",
           double(server.bytesSent()));
    Metric(out, "gullhaven_modified_chunks", "gauge", "Chunks that differ from the generated terrain.",
           double(modified));
    Metric(out, "gullhaven_creatures", "gauge", "Living creatures.",
           world ? double(world->networkMobs.size()) : 0);
    Metric(out, "gullhaven_refusals_total", "counter",
           "Connections refused at the door (full, too many per address).", double(server.refusals()));
    return out;
}

std::string StatusServer::Players() const {
    RuntimeScope scope(runtime_);
    nlohmann::json list = nlohmann::json::array();
    if (WorldState* world = WorldState::instance())
        for (const Ref<NetworkPlayer>& ref : world->networkPlayers) {
            NetworkPlayer* p = ref.get();
            // A reference that no longer leads to a player is skipped; a player without a
            // connection is listed with an empty address and connection 0.
            if (!p) continue;
            Connection* conn = p->ownerConnection();
            list.push_back({{"name", p->playerName.get()},
                            {"address", conn ? conn->address() : std::string()},
                            {"connection", conn ? conn->connectionId() : 0}});
        }
    return nlohmann::json{{"players", list}}.dump() + "\n";
}

void StatusServer::TakeSnapshot() {
    // Both texts are built before the lock is taken, so a request waits only for two moves, not
    // for the walk over the world.
    std::string metrics = Metrics(), players = Players();
    std::lock_guard lock(mutex_);
    metrics_ = std::move(metrics);
    players_ = std::move(players);
    snapshotAt_ = runtime_.clock().realTime();
}

}  // namespace gh
