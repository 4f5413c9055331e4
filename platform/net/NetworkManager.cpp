#include "platform/net/NetworkManager.h"

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/EnetTransport.h"
#include "platform/net/MemoryTransport.h"
#include "platform/net/NetUri.h"
#include "platform/net/NetworkAuthenticator.h"

namespace gh {

NetworkManager::NetworkManager() : server_(*this), client_(*this) {}

NetworkManager::~NetworkManager() = default;

NetworkManager* NetworkManager::Instance() {
    if (!Runtime::CurrentOrNull()) return nullptr;
    return instance_.get();
}

void NetworkManager::Awake() {
    NetworkManager*& current = instance_.get();
    if (current && current != this) LogWarning("a second NetworkManager in one runtime replaces the first");
    current = this;
    receiveHook_ = runtime().AddFrameHook(FramePhase::Receive, [this] {
        server_.Receive();
        client_.Receive();
    });
    sendHook_ = runtime().AddFrameHook(FramePhase::Send, [this] {
        client_.Send();
        server_.Send();
    });
}

void NetworkManager::OnDestroy() {
    StopHost();
    runtime().RemoveFrameHook(receiveHook_);
    runtime().RemoveFrameHook(sendHook_);
    NetworkManager*& current = instance_.get();
    if (current == this) current = nullptr;
}

NetworkAuthenticator* NetworkManager::authenticator() const {
    return object().GetComponent<NetworkAuthenticator>();
}

std::unique_ptr<Transport> NetworkManager::MakeTransport() {
    if (factory_) return factory_();
    return std::make_unique<EnetTransport>();
}

NetworkManagerMode NetworkManager::mode() const {
    if (server_.active())
        return client_.active() && client_.isLocal() ? NetworkManagerMode::Host
                                                     : NetworkManagerMode::ServerOnly;
    return client_.active() ? NetworkManagerMode::ClientOnly : NetworkManagerMode::Offline;
}

bool NetworkManager::StartServer() {
    if (server_.active()) {
        LogWarning("StartServer: the server is running already");
        return false;
    }
    NetSettings s = settings;
    s.transport.maxConnections = maxConnections;
    if (!server_.Start(MakeTransport(), port, s)) {
        LogError("cannot start the server on port " + std::to_string(port));
        return false;
    }
    port = server_.boundPort();
    LogInfo("server listening on port " + std::to_string(port));
    if (NetworkAuthenticator* auth = authenticator()) auth->OnStartServer();
    OnStartServer();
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
    if (localPort == 0 ||
        !StartClientOn(std::make_unique<MemoryTransport>(localNetwork_), "local", localPort, true)) {
        LogError("cannot start the host's own client");
        StopServer();
        return false;
    }
    return true;
}

bool NetworkManager::StartClient() {
    return StartClientOn(MakeTransport(), networkAddress, port, false);
}

bool NetworkManager::StartClient(const std::string& uri) {
    NetUri parsed;
    if (!NetUri::Parse(uri, parsed)) {
        LogError("cannot join '" + uri + "': not an address of the form scheme://host:port");
        return false;
    }
    networkAddress = parsed.host;
    port = parsed.port;
    return StartClient();
}

bool NetworkManager::StartClientOn(std::unique_ptr<Transport> transport, const std::string& host, uint16_t p,
                                   bool local) {
    if (client_.active()) {
        LogWarning("StartClient: the client is running already");
        return false;
    }
    if (!client_.Start(std::move(transport), host, p, settings, local)) {
        LogError("cannot start the client towards " + host + ":" + std::to_string(p));
        return false;
    }
    if (NetworkAuthenticator* auth = authenticator()) auth->OnStartClient();
    OnStartClient();
    return true;
}

void NetworkManager::StopClient() {
    client_.Stop();
}

void NetworkManager::StopServer() {
    if (!server_.active()) return;
    if (client_.isLocal()) client_.Stop();
    if (NetworkAuthenticator* auth = authenticator()) auth->OnStopServer();
    OnStopServer();
    server_.Stop();
    LogInfo("server stopped");
}

void NetworkManager::StopHost() {
    StopClient();
    StopServer();
}

void NetworkManager::OnClientConnect(NetworkConnection&) {
    client_.Ready();
}

bool NetworkManager::RequireServer(const char* operation) const {
    if (server_.active()) return true;
    LogWarning(std::string(operation) + " called where no server is active");
    return false;
}

bool NetworkManager::Spawn(SceneObject* object, NetworkConnection* owner) {
    return RequireServer("Spawn") && server_.Spawn(object, owner);
}

void NetworkManager::Destroy(SceneObject* object) {
    if (RequireServer("Destroy")) server_.Destroy(object);
}

bool NetworkManager::AddPlayerForConnection(NetworkConnection& conn, SceneObject* player) {
    return RequireServer("AddPlayerForConnection") && server_.AddPlayerForConnection(conn, player);
}

}  // namespace gh
