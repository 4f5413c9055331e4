/*
 * Builds a server runtime and its clients in one process and drives them frame by frame on the
 * calling thread. Each runtime is set up inside its own RuntimeScope, and Prepare then points its
 * manager at the shared memory network or at loopback UDP. ConnectAll starts whatever is not yet
 * active and steps until the clients are ready. The server has to start before a client does,
 * because StartClient copies the server manager's port.
 */
#include "tests/support/net/NetCluster.h"

#include <thread>

#include "platform/net/MemoryTransport.h"
#include "tests/support/QuietOptions.h"

namespace gh::test {

NetCluster::NetCluster(ClusterOptions options) : options_(std::move(options)), network_(options_.seed) {
    network_.link = options_.link;
    server_ = std::make_unique<Runtime>(QuietOptions("server", options_.seed));
    {
        RuntimeScope scope(*server_);
        serverManager_ = &options_.setup(*server_, -1);
        Prepare(*serverManager_);
    }
    for (int i = 0; i < options_.clients; ++i) AddClient();
}

NetCluster::~NetCluster() {
    // Clients first, so the server sees them leave rather than the other way round.
    clients_.clear();
    server_.reset();
}

void NetCluster::Prepare(NetworkManager& manager) {
    if (options_.transport == ClusterTransport::Memory) {
        manager.SetTransportFactory([this] { return std::make_unique<MemoryTransport>(network_); });
    } else {
        manager.settings.transport.bindAddress = "127.0.0.1";
        manager.port = 0;  // the server picks a free port
    }
    manager.serverAddress = "127.0.0.1";
}

int NetCluster::AddClient() {
    int index = int(clients_.size());
    // Each runtime gets a seed of its own: with seed 1 the server has 1, client 0 has 2 and client
    // 1 has 3.
    clients_.push_back(
        std::make_unique<Runtime>(QuietOptions("client" + std::to_string(index), options_.seed + 1 + index)));
    RuntimeScope scope(*clients_.back());
    NetworkManager& m = options_.setup(*clients_.back(), index);
    Prepare(m);
    clientManagers_.push_back(&m);
    return index;
}

bool NetCluster::StartServer(bool host) {
    RuntimeScope scope(*server_);
    if (options_.transport == ClusterTransport::Memory) serverManager_->port = 7777;
    return host ? serverManager_->StartHost() : serverManager_->StartServer();
}

bool NetCluster::StartClient(int i) {
    RuntimeScope scope(client(i));
    clientManager(i).port = serverManager_->port;
    return clientManager(i).StartClient();
}

bool NetCluster::ConnectAll() {
    // Managers that are already active are skipped, so this can be called again after AddClient.
    if (!serverManager_->server().active() && !StartServer()) return false;
    for (int i = 0; i < clientCount(); ++i)
        if (!clientManager(i).client().active() && !StartClient(i)) return false;
    return StepUntil([this] {
        for (int i = 0; i < clientCount(); ++i)
            if (!clientManager(i).client().isReady()) return false;
        return true;
    });
}

void NetCluster::Step(int frames) {
    for (int f = 0; f < frames; ++f) {
        // Network time moves by the same fixed frame time as the runtimes, before any of them
        // steps.
        network_.Advance(options_.frameTime);
        server_->Step(options_.frameTime);
        for (auto& c : clients_) c->Step(options_.frameTime);
    }
}

bool NetCluster::StepUntil(const std::function<bool()>& done, int maxFrames) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int f = 0; f < maxFrames; ++f) {
        if (done()) return true;
        Step();
        if (options_.transport == ClusterTransport::Udp) {
            if (std::chrono::steady_clock::now() > deadline) break;
            // Real packets need real time. Without the pause the frames could run out before a
            // reply arrives.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }
    // Asked once more because the last Step may have met the condition.
    return done();
}

}  // namespace gh::test
