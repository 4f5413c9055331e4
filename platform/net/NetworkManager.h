#pragma once
// The network manager: a component on the manager object of a runtime. It starts and stops the
// host, server or client, owns both sides, and calls the virtual hooks a game's manager
// overrides. There is no automatic player creation: the game adds players itself.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/PerRuntime.h"
#include "platform/net/ClientSide.h"
#include "platform/net/MemoryNetwork.h"
#include "platform/net/NetSettings.h"
#include "platform/net/ServerSide.h"

namespace gh {

class Authenticator;
class SceneObject;
struct Template;

enum class NetRole { None, Server, Client, Host };

class NetworkManager : public Component {
public:
    NetworkManager();
    ~NetworkManager() override;

    // Settings.
    std::string serverAddress = "127.0.0.1";
    uint16_t port = 7777;
    int maxConnections = 32;
    const Template* playerTemplate = nullptr;  // the default player template
    NetSettings settings;

    // The current runtime's manager, or null.
    static NetworkManager* Instance();

    bool StartServer();
    bool StartHost();
    bool StartClient();
    // A URI as discovery reports it: scheme://host:port.
    bool StartClient(const std::string& uri);
    void StopHost();
    void StopServer();
    void StopClient();

    NetRole mode() const;
    bool isActive() const { return server_.active() || client_.active(); }
    ServerSide& server() { return server_; }
    ClientSide& client() { return client_; }
    Authenticator* authenticator() const;

    // Server API; each logs a warning naming itself when no server is active.
    bool Spawn(SceneObject* object, Connection* owner = nullptr);
    void Destroy(SceneObject* object);
    bool AssignPlayer(Connection& conn, SceneObject* player);

    // Transport for StartServer and StartClient; ENet unless a test gives another.
    void SetTransportFactory(std::function<std::unique_ptr<Transport>()> factory) {
        factory_ = std::move(factory);
    }

    // Hooks for a derived manager.
    virtual void OnStartServer() {}
    virtual void OnStopServer() {}
    virtual void OnStartClient() {}
    virtual void OnStopClient() {}
    // A client has connected and passed authentication.
    virtual void OnConnectionAccepted(Connection&) {}
    // A client's connection has ended; its objects are destroyed after this returns.
    virtual void OnConnectionEnded(Connection&) {}
    // A client has asked for the world and has been sent every object.
    virtual void OnConnectionReady(Connection&) {}
    // This client has connected and passed authentication. The base marks the client ready:
    // an override calls it first.
    virtual void OnClientConnect(Connection& conn);
    // This client's connection has ended (or could not be made).
    virtual void OnClientDisconnect(Connection&) {}

    void OnCreate() override;
    void OnRemove() override;

private:
    friend class ServerSide;
    friend class ClientSide;
    bool StartClientOn(std::unique_ptr<Transport> transport, const std::string& host, uint16_t port,
                       bool local);
    std::unique_ptr<Transport> MakeTransport();
    bool RequireServer(const char* operation) const;

    static inline PerRuntime<NetworkManager*> instance_{nullptr};

    // Declared before the sides: the host's own client link outlives both endpoints.
    MemoryNetwork localNetwork_;
    ServerSide server_;
    ClientSide client_;
    std::function<std::unique_ptr<Transport>()> factory_;
    int receiveHook_ = 0;
    int sendHook_ = 0;
};

}  // namespace gh
