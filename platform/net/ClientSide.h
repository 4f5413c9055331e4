#pragma once
// The client side of a runtime's network manager: the connection to the server, the objects the
// server has spawned here, and the messages and calls it accepts.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net/Connection.h"
#include "platform/net/EndReason.h"
#include "platform/net/MessageHandlers.h"
#include "platform/net/NetMessage.h"
#include "platform/net/NetSettings.h"
#include "platform/net/TransformRoundReader.h"
#include "platform/net/Transport.h"

namespace gh {

class NetworkManager;
class NetObject;

class ClientSide : public Connection::Side {
public:
    explicit ClientSide(NetworkManager& manager);
    ~ClientSide() override;
    ClientSide(const ClientSide&) = delete;
    ClientSide& operator=(const ClientSide&) = delete;

    // Started: connecting or connected.
    bool active() const { return active_; }
    bool isConnected() const { return connection_ && connection_->isConnected(); }
    bool isReady() const { return connection_ && connection_->isReady(); }
    // The host's own client.
    bool isLocal() const { return local_; }
    Connection* connection() const { return connection_.get(); }
    NetObject* ownPlayer() const { return ownPlayer_; }
    // Why the last connection ended: empty while it lasts or when this client left by itself.
    const std::string& disconnectReason() const { return disconnectReason_; }
    // The kind of ending; None while the connection lasts.
    EndReason endReason() const { return endReason_; }

    template <NetMessage M>
    void RegisterHandler(std::function<void(Connection&, const M&)> fn, bool requireAuthentication = true) {
        handlers_.Register<M>(std::move(fn), requireAuthentication);
    }
    template <NetMessage M>
    void UnregisterHandler() {
        handlers_.Unregister<M>();
    }
    template <NetMessage M>
    void Send(const M& msg, Channel channel = Channel::Reliable) {
        if (!isConnected()) {
            LogWarningNotConnected(M::kId);
            return;
        }
        connection_->Send(msg, channel);
    }

    // Asks the server for the world; the base client-connect step does this.
    void RequestWorld();
    NetObject* FindSpawned(NetworkId id) const;
    const std::map<NetworkId, NetObject*>& spawned() const { return spawned_; }

    // Authentication results (called by the authenticator).
    void Accept();
    void Reject();

    // Used by the manager and the layer's components.
    bool Open(std::unique_ptr<Transport> transport, const std::string& host, uint16_t port,
              const NetSettings& settings, bool local);
    void Stop();
    void Receive();
    void Send();
    void CloseConnection(Connection& conn, const std::string& reason, bool flushFirst) override;
    void SendCommand(const NetWriter& payload);
    void SendStream(const NetWriter& payload, Channel channel);
    void OnNetObjectDestroyed(NetObject& netObject);
    // A scene object that appeared after the server described it.
    void OnPresetObjectStarted(NetObject& netObject);
    const NetworkIdResolver& resolver() const { return resolver_; }

private:
    void LogWarningNotConnected(uint16_t id) const;
    void OnTransportEvent(const TransportEvent& ev);
    void HandlePacket(std::span<const uint8_t> packet);
    bool HandleMessage(uint16_t id, std::span<const uint8_t> payload, std::string& reason);
    bool HandleGoodbye(NetReader& r, std::string& reason);
    bool HandleSpawn(NetReader& r, std::string& reason);
    bool ApplySpawn(NetObject& netObject, uint8_t flags, NetReader& r, bool applyState, std::string& reason);
    bool HandleDestroy(NetReader& r, std::string& reason);
    bool HandleStrayCommand(NetReader& r, std::string& reason);
    // Takes an object off this client: stop hooks, then destroy it (scene objects stay).
    void Unshow(NetObject& netObject, bool destroyObject);
    bool HandleState(NetReader& r, std::string& reason);
    bool HandleCall(NetReader& r, std::string& reason);
    bool HandleStream(NetReader& r, std::string& reason);
    bool HandleTransformRound(NetReader& r, std::string& reason);
    // Ends the client: hooks, then the objects it was shown.
    void Shutdown();

    NetworkManager& manager_;
    NetSettings settings_;
    bool active_ = false;
    bool local_ = false;
    bool stopRequested_ = false;
    bool polling_ = false;
    bool shuttingDown_ = false;
    std::unique_ptr<Transport> transport_;
    PeerId peer_ = 0;
    std::shared_ptr<Connection> connection_;
    MessageHandlers handlers_;
    std::map<NetworkId, NetObject*> spawned_;
    // Scene objects the server described before they existed here: the spawn payload waits.
    std::map<uint64_t, std::vector<uint8_t>> pendingScene_;
    NetObject* ownPlayer_ = nullptr;
    std::string disconnectReason_;
    EndReason endReason_ = EndReason::None;
    std::string target_;  // host:port as this client was started towards
    double startedAt_ = 0;
    std::vector<uint8_t> scratch_;
    NetworkIdResolver resolver_;
    TransformRoundReader rounds_;
};

}  // namespace gh
