#pragma once
// One server runtime and N client runtimes in one process, stepped in turn with a fixed frame
// time, over the in-memory transport or over real UDP on 127.0.0.1 with a port the server picks.
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/Runtime.h"
#include "platform/net/MemoryNetwork.h"
#include "platform/net/NetworkManager.h"

namespace gh::test {

enum class ClusterTransport { Memory, Udp };

struct ClusterOptions {
    int clients = 2;
    ClusterTransport transport = ClusterTransport::Memory;
    float frameTime = 1.0f / 60.0f;
    MemoryLinkSettings link;  // in-memory only
    uint64_t seed = 1;
    // Builds a runtime's scene: registers the templates and makes the manager object (with its
    // authenticator). index is -1 for the server, 0.. for the clients.
    std::function<NetworkManager&(Runtime& rt, int index)> setup;
};

class NetCluster {
public:
    explicit NetCluster(ClusterOptions options);
    ~NetCluster();
    NetCluster(const NetCluster&) = delete;
    NetCluster& operator=(const NetCluster&) = delete;

    Runtime& server() { return *server_; }
    Runtime& client(int i) { return *clients_.at(size_t(i)); }
    int clientCount() const { return int(clients_.size()); }
    NetworkManager& serverManager() { return *serverManager_; }
    NetworkManager& clientManager(int i) { return *clientManagers_.at(size_t(i)); }
    MemoryNetwork& network() { return network_; }
    const ClusterOptions& options() const { return options_; }

    // Starts the server (a host when asked); false if it cannot listen.
    bool StartServer(bool host = false);
    // Points client i at the server and starts it.
    bool StartClient(int i);
    // A client runtime made now, such as a late joiner; returns its index.
    int AddClient();
    // Starts the server and every client, and steps until all clients are ready.
    bool ConnectAll();

    // One frame of every runtime, server first.
    void Step(int frames = 1);
    // Steps until done() holds; false after maxFrames frames (or a generous wall-clock limit
    // over UDP, where packets take real time).
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 600);

private:
    void Prepare(NetworkManager& manager);

    ClusterOptions options_;
    MemoryNetwork network_;  // outlives every runtime's transports
    std::unique_ptr<Runtime> server_;
    NetworkManager* serverManager_ = nullptr;
    std::vector<std::unique_ptr<Runtime>> clients_;
    std::vector<NetworkManager*> clientManagers_;
};

}  // namespace gh::test
