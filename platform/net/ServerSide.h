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

#include "platform/net/AddressGate.h"
#include "platform/net/Connection.h"
#include "platform/net/EndReason.h"
#include "platform/net/MessageHandlers.h"
#include "platform/net/NetMessage.h"
#include "platform/net/NetSettings.h"
#include "platform/net/TransformRounds.h"
#include "platform/net/Transport.h"

namespace gh {

class NetworkManager;
class NetObject;
class SceneObject;

class ServerSide : public Connection::Side {
public:
    explicit ServerSide(NetworkManager& manager);
    ~ServerSide() override;
    ServerSide(const ServerSide&) = delete;
    ServerSide& operator=(const ServerSide&) = delete;

    bool active() const { return active_; }

    // Handlers of client messages. Without requireAuthentication a connection may send the message
    // before it is authenticated (the authenticator's own messages).
    template <NetMessage M>
    void RegisterHandler(std::function<void(Connection&, const M&)> fn, bool requireAuthentication = true) {
        handlers_.Register<M>(std::move(fn), requireAuthentication);
    }
    template <NetMessage M>
    void UnregisterHandler() {
        handlers_.Unregister<M>();
    }
    // To every connection (only the ready ones unless readyOnly is false).
    template <NetMessage M>
    void SendToAll(const M& msg, Channel channel = Channel::Reliable, bool readyOnly = true) {
        NetWriter w;
        WriteMessage(w, msg);
        for (auto& [id, c] : connections_)
            if (c->isConnected() && (c->isReady() || !readyOnly))
                c->SendRaw(uint16_t(M::kId), w.data(), channel);
    }

    const std::map<int, std::shared_ptr<Connection>>& connections() const { return connections_; }
    Connection* FindConnection(int connectionId) const;
    // The host's own client, or null.
    Connection* localConnection() const { return local_; }

    // Spawning. The object must carry a NetObject and come from a registered template (or
    // have a preset id). An owner gets its owner copy.
    bool Spawn(SceneObject* object, Connection* owner = nullptr);
    void Destroy(SceneObject* object);
    bool AssignPlayer(Connection& conn, SceneObject* player);
    NetObject* FindSpawned(NetworkId id) const;
    const std::map<NetworkId, NetObject*>& spawned() const { return spawned_; }

    // Authentication results (called by the authenticator).
    void Accept(Connection& conn);
    void Reject(Connection& conn);
    // A failed authentication: nothing more is read from the connection, and the failure counts
    // against its address.
    void RecordFailedAuthentication(Connection& conn);
    // Tells the client why, then closes the connection (what is queued still goes out).
    void Refuse(Connection& conn, EndReason why, const std::string& text);
    // Peers refused at the door (server full, too many from one address) since the start.
    uint64_t refusals() const { return refusals_; }
    // Packet bytes of every connection since the start, ended ones included.
    uint64_t bytesSent() const;
    uint64_t bytesReceived() const;
    static const char* Describe(EndReason why);

    // Used by the manager and the layer's components.
    bool Open(std::unique_ptr<Transport> transport, uint16_t port, const NetSettings& settings);
    // Listens for the host's own client; returns the port it got, 0 on failure.
    uint16_t AttachLocal(std::unique_ptr<Transport> local);
    // Networks the objects that carry a preset id.
    void SpawnSceneObjects();
    void Stop();
    void Receive();
    void Send();
    uint16_t boundPort() const;
    void CloseConnection(Connection& conn, const std::string& reason, bool flushFirst) override;
    void SendCall(NetObject& netObject, bool includeOwner, Connection* target, const NetWriter& payload);
    void SendStream(const NetWriter& payload, Channel channel, const Connection* skip);
    void SendStreamTo(Connection& conn, const NetWriter& payload, Channel channel);
    void OnNetObjectDestroyed(NetObject& netObject);
    // The object has changes to send at the end of the frame.
    void QueueChanges(NetObject& netObject);
    // Resolves network ids in arguments and fields read on the server.
    const NetworkIdResolver& resolver() const { return resolver_; }
    TransformRounds& transformRounds() { return transformRounds_; }

private:
    struct Endpoint {
        std::unique_ptr<Transport> transport;
        bool local;
        std::unordered_map<PeerId, int> peers;  // peer -> connection id
    };

    void OnTransportEvent(Endpoint& endpoint, const TransportEvent& ev);
    // Whether a new peer from this address may come in: None, or why not.
    EndReason AdmissionVerdict(const std::string& address) const;
    void RefuseNewPeer(Endpoint& endpoint, PeerId peer, const std::string& address, EndReason why,
                       const std::string& text);
    void SendGoodbye(Connection& conn, EndReason why, const std::string& text);
    void HandlePacket(Connection& conn, std::span<const uint8_t> packet);
    // Returns false when the message is malformed or refused; the reason is set.
    bool HandleMessage(Connection& conn, uint16_t id, std::span<const uint8_t> payload, std::string& reason);
    bool HandleCommand(Connection& conn, NetReader& r, std::string& reason);
    bool HandleStream(Connection& conn, NetReader& r, std::string& reason);
    bool HandleReady(Connection& conn, NetReader& r, std::string& reason);
    // Whether a client's next message is within its budget; closes a connection that stays over.
    bool TakeMessageBudget(Connection& conn, double now);
    // Whether a new peer may become a connection; drops it when not.
    bool AdmitPeer(Endpoint& ep, PeerId peer);
    void MarkReady(Connection& conn);
    void SendSpawn(Connection& conn, NetObject& netObject);
    bool SpawnNetObject(NetObject& netObject, Connection* owner);
    void Unspawn(NetObject& netObject, bool destroyObject, bool tellClients);
    void Forget(Connection& conn);
    void SendChanges();

    NetworkManager& manager_;
    NetSettings settings_;
    bool active_ = false;
    std::vector<std::unique_ptr<Endpoint>> endpoints_;
    std::map<int, std::shared_ptr<Connection>> connections_;
    // Closed connections stay a while, so a handler that still holds one finds it closed.
    std::deque<std::pair<double, std::shared_ptr<Connection>>> closed_;
    Connection* local_ = nullptr;
    int nextConnection_ = 1;
    MessageHandlers handlers_;
    std::map<NetworkId, NetObject*> spawned_;
    std::vector<NetworkId> changed_, sending_;  // objects with changes, in the order they came
    std::vector<Connection*> remoteReady_;
    NetworkId nextNetId_ = 1;
    std::vector<uint8_t> scratch_;
    NetworkIdResolver resolver_;
    TransformRounds transformRounds_;
    AddressGate gate_;
    uint64_t refusals_ = 0;
    uint64_t endedBytesSent_ = 0;
    uint64_t endedBytesReceived_ = 0;
    double refusalLoggedAt_ = -1e9;
    double lastSend_ = -1e9;
    int refusalsUnlogged_ = 0;
};

}  // namespace gh
