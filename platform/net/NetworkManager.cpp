/*
 * Starts and stops a runtime's server, its client or both, and drives them through two frame
 * hooks: one receives for the server and then the client, the other sends for the client and then
 * the server. A start opens the side first and calls the authenticator's and the manager's start
 * hooks only once that succeeded; StopServer calls the stop hooks while the server side is still
 * open. A host is a server plus a client linked to it in memory, so StartHost builds on
 * StartServer, and StopHost takes the client down first.
 */
#include "platform/net/NetworkManager.h"

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/Authenticator.h"
#include "platform/net/EnetTransport.h"
#include "platform/net/MemoryTransport.h"
#include "platform/net/NetUri.h"

namespace gh {

NetworkManager::NetworkManager() : server_(*this), client_(*this) {}

NetworkManager::~NetworkManager() = default;

// The pointer is kept per runtime, so a current runtime must exist before its slot is read;
// without one the result is null.
NetworkManager* NetworkManager::Instance() {
    if (!Runtime::CurrentOrNull()) return nullptr;
    return instance_.get();
}

void NetworkManager::OnCreate() {
    NetworkManager*& current = instance_.get();
    if (current && current != this) LogWarning("a second NetworkManager in one runtime replaces the first");
    current = this;
    // Both hooks capture this, so their ids are kept for OnRemove to unregister them.
    receiveHook_ = runtime().AddFrameHook(FramePhase::Receive, [this] {
        server_.Receive();
        client_.Receive();
    });
    sendHook_ = runtime().AddFrameHook(FramePhase::Send, [this] {
        client_.Send();
        server_.Send();
    });
}

void NetworkManager::OnRemove() {
    StopHost();
    runtime().RemoveFrameHook(receiveHook_);
    runtime().RemoveFrameHook(sendHook_);
    NetworkManager*& current = instance_.get();
    // A second manager may have taken the slot in OnCreate; only the one still registered clears
    // it.
    if (current == this) current = nullptr;
}

Authenticator* NetworkManager::authenticator() const {
    return object().GetComponent<Authenticator>();
}

std::unique_ptr<Transport> NetworkManager::MakeTransport() {
    if (factory_) return factory_();
    return std::make_unique<EnetTransport>();
}

NetRole NetworkManager::mode() const {
    // Host needs the client to be the in-memory one: an active server beside a client joined to
    // another address still counts as Server.
    if (server_.active()) return client_.active() && client_.isLocal() ? NetRole::Host : NetRole::Server;
    return client_.active() ? NetRole::Client : NetRole::None;
}

bool NetworkManager::StartServer() {
    if (server_.active()) {
        LogWarning("StartServer: the server is running already");
        return false;
    }
    // Works on a copy, so maxConnections overrides the transport's limit without changing the
    // public settings.
    NetSettings s = settings;
    s.transport.maxConnections = maxConnections;
    if (!server_.Open(MakeTransport(), port, s)) {
        LogError("cannot start the server on port " + std::to_string(port));
        return false;
    }
    // Keeps the port really bound, which a later StartClient without a URI will use.
    port = server_.boundPort();
    LogInfo("server listening on port " + std::to_string(port));
    if (Authenticator* auth = authenticator()) auth->OnStartServer();
    OnStartServer();
    // Comes after both start hooks, so whatever they set up is in place before the first scene
    // object is networked.
    server_.SpawnSceneObjects();
    return true;
}

bool NetworkManager::StartHost() {
    if (client_.active()) {
        LogWarning("StartHost: a client is running already");
        return false;
    }
    if (!StartServer()) return false;
    uint16_t localPort = server_.AttachLocal(std::make_unique<MemoryTransport>(localNetwork_));
    // Port 0 means the local endpoint could not listen; the client start is then skipped and the
    // failure branch runs.
    if (localPort == 0 ||
        !StartClientOn(std::make_unique<MemoryTransport>(localNetwork_), "local", localPort, true)) {
        LogError("cannot start the host's own client");
        // A host starts whole or not at all: this undoes the StartServer above, stop hooks
        // included.
        StopServer();
        return false;
    }
    return true;
}

bool NetworkManager::StartClient() {
    return StartClientOn(MakeTransport(), serverAddress, port, false);
}

bool NetworkManager::StartClient(const std::string& uri) {
    NetUri parsed;
    if (!NetUri::Parse(uri, parsed)) {
        LogError("cannot join '" + uri + "': not an address of the form scheme://host:port");
        return false;
    }
    // The parsed host and port replace the settings, so a later StartClient without a URI goes to
    // the same place.
    serverAddress = parsed.host;
    port = parsed.port;
    return StartClient();
}

bool NetworkManager::StartClientOn(std::unique_ptr<Transport> transport, const std::string& host, uint16_t p,
                                   bool local) {
    if (client_.active()) {
        LogWarning("StartClient: the client is running already");
        return false;
    }
    if (!client_.Open(std::move(transport), host, p, settings, local)) {
        LogError("cannot start the client towards " + host + ":" + std::to_string(p));
        return false;
    }
    if (Authenticator* auth = authenticator()) auth->OnStartClient();
    OnStartClient();
    return true;
}

void NetworkManager::StopClient() {
    client_.Stop();
}

void NetworkManager::StopServer() {
    if (!server_.active()) return;
    // The host's own client leaves while its server is still active; a client joined elsewhere is
    // left running.
    if (client_.isLocal()) client_.Stop();
    if (Authenticator* auth = authenticator()) auth->OnStopServer();
    OnStopServer();
    server_.Stop();
    LogInfo("server stopped");
}

void NetworkManager::StopHost() {
    StopClient();
    StopServer();
}

void NetworkManager::OnClientConnect(Connection&) {
    client_.RequestWorld();
}

bool NetworkManager::RequireServer(const char* operation) const {
    if (server_.active()) return true;
    LogWarning(std::string(operation) + " called where no server is active");
    return false;
}

bool NetworkManager::Spawn(SceneObject* object, Connection* owner) {
    return RequireServer("Spawn") && server_.Spawn(object, owner);
}

void NetworkManager::Destroy(SceneObject* object) {
    if (RequireServer("Destroy")) server_.Destroy(object);
}

bool NetworkManager::AssignPlayer(Connection& conn, SceneObject* player) {
    return RequireServer("AssignPlayer") && server_.AssignPlayer(conn, player);
}

}  // namespace gh
