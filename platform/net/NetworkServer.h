#pragma once
// The server side of a runtime's network manager: connections, the objects it has spawned, the
// messages and commands it accepts, and the end-of-frame sending of replicated changes.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/MessageHandlers.h"
#include "platform/net/NetSettings.h"
#include "platform/net/NetworkConnection.h"
#include "platform/net/NetworkMessage.h"
#include "platform/net/Transport.h"

namespace gh {

class NetworkManager;
class NetworkIdentity;
class SceneObject;

class NetworkServer : public NetworkConnection::Side {
public:
    explicit NetworkServer(NetworkManager& manager);
    ~NetworkServer() override;
    NetworkServer(const NetworkServer&) = delete;
    NetworkServer& operator=(const NetworkServer&) = delete;

    bool active() const { return active_; }

    // Handlers of client messages. Without requireAuthentication a connection may send the message
    // before it is authenticated (the authenticator's own messages).
    template <NetworkMessage M>
    void RegisterHandler(std::function<void(NetworkConnection&, const M&)> fn,
                         bool requireAuthentication = true) {
        handlers_.Register<M>(std::move(fn), requireAuthentication);
    }
    template <NetworkMessage M>
    void UnregisterHandler() {
        handlers_.Unregister<M>();
    }
    // To every connection (only the ready ones unless readyOnly is false).
    template <NetworkMessage M>
    void SendToAll(const M& msg, Channel channel = Channel::Reliable, bool readyOnly = true) {
        NetWriter w;
        WriteMessage(w, msg);
        for (auto& [id, c] : connections_)
            if (c->isConnected() && (c->isReady() || !readyOnly))
                c->SendRaw(uint16_t(M::kId), w.data(), channel);
    }

    const std::map<int, std::shared_ptr<NetworkConnection>>& connections() const { return connections_; }
    NetworkConnection* FindConnection(int connectionId) const;
    // The host's own client, or null.
    NetworkConnection* localConnection() const { return local_; }

    // Spawning. The object must carry a NetworkIdentity and come from a registered template (or
    // have a scene id). An owner gets authority over it.
    bool Spawn(SceneObject* object, NetworkConnection* owner = nullptr);
    void Destroy(SceneObject* object);
    bool AddPlayerForConnection(NetworkConnection& conn, SceneObject* player);
    NetworkIdentity* FindSpawned(NetId id) const;
    const std::map<NetId, NetworkIdentity*>& spawned() const { return spawned_; }

    // Authentication results (called by the authenticator).
    void Accept(NetworkConnection& conn);
    void Reject(NetworkConnection& conn);

    // Used by the manager and the layer's components.
    bool Start(std::unique_ptr<Transport> transport, uint16_t port, const NetSettings& settings);
    // Listens for the host's own client; returns the port it got, 0 on failure.
    uint16_t AttachLocal(std::unique_ptr<Transport> local);
    // Networks the objects that carry a scene id.
    void SpawnSceneObjects();
    void Stop();
    void Receive();
    void Send();
    uint16_t boundPort() const;
    void CloseConnection(NetworkConnection& conn, const std::string& reason, bool flushFirst) override;
    void SendRpc(NetworkIdentity& identity, bool includeOwner, NetworkConnection* target,
                 const NetWriter& payload);
    void SendStream(const NetWriter& payload, Channel channel, const NetworkConnection* skip);
    void OnIdentityDestroyed(NetworkIdentity& identity);
    // Resolves network ids in arguments and fields read on the server.
    const NetIdResolver& resolver() const { return resolver_; }

private:
    struct Endpoint {
        std::unique_ptr<Transport> transport;
        bool local;
        std::unordered_map<PeerId, int> peers;  // peer -> connection id
    };

    void OnTransportEvent(Endpoint& endpoint, const TransportEvent& ev);
    void HandlePacket(NetworkConnection& conn, std::span<const uint8_t> packet);
    // Returns false when the message is malformed or refused; the reason is set.
    bool HandleMessage(NetworkConnection& conn, uint16_t id, std::span<const uint8_t> payload,
                       std::string& reason);
    bool HandleCommand(NetworkConnection& conn, NetReader& r, std::string& reason);
    bool HandleStream(NetworkConnection& conn, NetReader& r, std::string& reason);
    void MarkReady(NetworkConnection& conn);
    void SendSpawn(NetworkConnection& conn, NetworkIdentity& identity);
    bool SpawnIdentity(NetworkIdentity& identity, NetworkConnection* owner);
    void Unspawn(NetworkIdentity& identity, bool destroyObject, bool tellClients);
    void Forget(NetworkConnection& conn);
    void SendChanges();

    NetworkManager& manager_;
    NetSettings settings_;
    bool active_ = false;
    std::vector<std::unique_ptr<Endpoint>> endpoints_;
    std::map<int, std::shared_ptr<NetworkConnection>> connections_;
    // Closed connections stay a while, so a handler that still holds one finds it closed.
    std::deque<std::pair<double, std::shared_ptr<NetworkConnection>>> closed_;
    NetworkConnection* local_ = nullptr;
    int nextConnection_ = 1;
    MessageHandlers handlers_;
    std::map<NetId, NetworkIdentity*> spawned_;
    NetId nextNetId_ = 1;
    std::vector<uint8_t> scratch_;
    NetIdResolver resolver_;
};

}  // namespace gh
