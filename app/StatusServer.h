#pragma once
// The operator's status port: GET /metrics in the Prometheus text format (players, connections,
// frame time p50 and p99, bytes in and out, modified chunks, creatures, refusals) and GET /players
// as JSON. The game is read on the main thread once a second into a snapshot; the HTTP thread only
// ever serves the latest snapshot, so it never touches the world.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace gh {

class Runtime;
class NetworkManager;

class StatusServer {
public:
    StatusServer(Runtime& runtime, NetworkManager& manager);
    ~StatusServer();
    StatusServer(const StatusServer&) = delete;
    StatusServer& operator=(const StatusServer&) = delete;

    // Listens on address:port (TCP); false, with the reason logged, when it cannot.
    bool Open(const std::string& address, int port);
    void Stop();

    // The texts as they would be served now (read on the main thread).
    std::string Metrics() const;
    std::string Players() const;

private:
    void OnFrameStart();
    void OnFrameEnd();
    void TakeSnapshot();

    Runtime& runtime_;
    NetworkManager& manager_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    int startHook_ = 0;
    int endHook_ = 0;
    double frameStartedAt_ = 0;
    double snapshotAt_ = -1;
    std::vector<double> frameSeconds_;  // the last few hundred frames, a ring
    size_t nextFrame_ = 0;
    mutable std::mutex mutex_;
    std::string metrics_;
    std::string players_;
};

}  // namespace gh
