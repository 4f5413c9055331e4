/*
 * Drives the client end of a connection: transport events become packets, packets become messages,
 * and messages reach objects through a table keyed by network id. Start opens the transport,
 * Receive polls it, Send flushes what is queued and Shutdown takes everything down. A handler that
 * returns false closes the connection, while messages for objects not present here are skipped. In
 * local mode the client shares the server's objects and does not apply their state. A stop
 * requested during polling waits until the poll has returned.
 */
#include "platform/net/NetworkClient.h"

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/NetworkAuthenticator.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/PacketCodec.h"

namespace gh {

NetworkClient::NetworkClient(NetworkManager& manager) : manager_(manager) {
    // Readers of incoming messages get this to turn a network id into an object. An id not spawned
    // here gives null.
    resolver_ = [this](NetId id) -> SceneObject* {
        NetworkIdentity* i = FindSpawned(id);
        return i ? &i->object() : nullptr;
    };
}

NetworkClient::~NetworkClient() = default;

void NetworkClient::LogWarningNotConnected(uint16_t id) const {
    LogWarning("message " + std::to_string(id) + " not sent: the client is not connected");
}

NetworkIdentity* NetworkClient::FindSpawned(NetId id) const {
    auto it = spawned_.find(id);
    return it == spawned_.end() ? nullptr : it->second;
}

bool NetworkClient::Start(std::unique_ptr<Transport> transport, const std::string& host, uint16_t port,
                          const NetSettings& settings, bool local) {
    if (active_) return false;
    disconnectReason_.clear();
    settings_ = settings;
    // The transport is kept only after Connect succeeds, so a failed start leaves the client
    // inactive and free to start again.
    if (!transport->Connect(host, port, settings_.transport)) return false;
    transport_ = std::move(transport);
    local_ = local;
    active_ = true;
    stopRequested_ = false;
    return true;
}

void NetworkClient::Stop() {
    if (!active_) return;
    if (polling_)
        stopRequested_ = true;  // the transport is inside its event loop
    else
        Shutdown();
}

void NetworkClient::Receive() {
    if (!active_) return;
    polling_ = true;
    transport_->Poll([this](const TransportEvent& ev) { OnTransportEvent(ev); });
    polling_ = false;
    // Shutdown destroys the transport, so it must wait until Poll has returned.
    if (stopRequested_) Shutdown();
}

void NetworkClient::OnTransportEvent(const TransportEvent& ev) {
    // Events still to come in the same poll are ignored once a stop is pending.
    if (stopRequested_) return;
    switch (ev.kind) {
        case TransportEvent::Kind::Connected: {
            peer_ = ev.peer;
            connection_ = std::make_shared<NetworkConnection>(0, *this, *transport_, peer_,
                                                              local_ ? "local" : "server", settings_, local_);
            LogInfo("connected to the server");
            if (NetworkAuthenticator* auth = manager_.authenticator())
                auth->OnClientAuthenticate(*connection_);
            else
                Accept();
            break;
        }
        case TransportEvent::Kind::Data:
            if (connection_ && connection_->open_) HandlePacket(ev.data);
            break;
        case TransportEvent::Kind::Disconnected:
            disconnectReason_ =
                connection_ ? "disconnected by the server" : "could not connect to the server";
            LogInfo(disconnectReason_);
            // Marking it closed now keeps the later Shutdown from flushing to, and disconnecting,
            // a peer that has already gone.
            if (connection_) connection_->open_ = false;
            stopRequested_ = true;
            break;
    }
}

void NetworkClient::HandlePacket(std::span<const uint8_t> packet) {
    auto keep = connection_;
    std::span<const uint8_t> body;
    std::string error;
    // A compressed body is unpacked into a buffer of its own: handlers may send meanwhile.
    std::vector<uint8_t> own;
    if (!PacketCodec::Decode(packet, own, settings_.transport.maxPacketSize, body, error)) {
        CloseConnection(*connection_, error, false);
        return;
    }
    MessageCursor cursor(body);
    uint16_t id = 0;
    std::span<const uint8_t> payload;
    // One packet may hold several messages. A handler can close the connection or ask for a stop,
    // and the messages after it are then left unhandled.
    while (!stopRequested_ && keep->open_ && cursor.Next(id, payload)) {
        std::string reason;
        if (!HandleMessage(id, payload, reason)) {
            CloseConnection(*keep, reason, false);
            return;
        }
    }
    // The loop also ends at a broken message, so the cause is sorted out here. Messages ahead of
    // the broken one have already taken effect.
    if (cursor.malformed() && keep->open_) CloseConnection(*keep, "malformed packet", false);
}

bool NetworkClient::HandleMessage(uint16_t id, std::span<const uint8_t> payload, std::string& reason) {
    NetReader r(payload, &resolver_);
    // Built-in messages need an accepted connection. User messages go to their handlers without
    // this test, which lets an authenticator exchange its own messages first.
    if (id < kFirstUserMessageId) {
        if (!connection_->isAuthenticated) {
            reason = "the server sent message " + std::to_string(id) + " before authentication";
            return false;
        }
        switch (id) {
            case wire::kSpawn:
                return HandleSpawn(r, reason);
            case wire::kDestroy:
                return HandleDestroy(r, reason);
            case wire::kState:
                return HandleState(r, reason);
            case wire::kRpc:
                return HandleRpc(r, reason);
            case wire::kStream:
                return HandleStream(r, reason);
            case wire::kCommand:
                return HandleStrayCommand(r, reason);
            default:
                reason = "message " + std::to_string(id) + " is not one a server may send";
                return false;
        }
    }
    return handlers_.Dispatch(id, *connection_, r, reason);
}

// Reads the fixed part of the message, then finds the object in one of three ways: a host takes
// the server's own, a non-zero sceneId picks an object from the scene, and otherwise the template
// is instantiated. ApplySpawn reads what remains.
bool NetworkClient::HandleSpawn(NetReader& r, std::string& reason) {
    uint32_t netId = 0;
    uint64_t sceneId = 0;
    std::string templateName;
    uint8_t flags = 0;
    Vec3 position;
    Quat rotation;
    r.Read(netId);
    r.Read(sceneId);
    r.Read(templateName);
    r.Read(flags);
    r.Read(position);
    r.Read(rotation);
    // One test covers all six reads. ApplySpawn uses flag bit 1 for authority and bit 2 for the
    // local player, so 3 is the highest valid value.
    if (r.failed() || netId == 0 || flags > 3) {
        reason = "malformed spawn message";
        return false;
    }
    if (spawned_.count(netId)) {
        reason = "spawn of object " + std::to_string(netId) + ", which exists already";
        return false;
    }
    if (local_) {
        // A host: the server's object is this client's copy.
        NetworkIdentity* identity = manager_.server().FindSpawned(netId);
        // The shared object already holds its values, so the state left in r is not read. If the
        // server no longer has the object, the spawn is ignored.
        return identity ? ApplySpawn(*identity, flags, r, false, reason) : true;
    }
    Runtime& rt = manager_.runtime();
    NetworkIdentity* identity = nullptr;
    if (sceneId != 0) {
        // Objects that already carry a network id are passed over, so one scene object is not
        // claimed by two spawns. If several match, the last one is taken.
        for (NetworkIdentity* candidate : rt.scene().FindComponents<NetworkIdentity>(true))
            if (candidate->sceneId == sceneId && candidate->netId_ == 0) identity = candidate;
        if (!identity) {
            // The game has not created it yet: keep the description until it starts.
            NetWriter keep;
            // The fields must be written in the order this method reads them, because
            // OnSceneIdentityStarted sends the buffer through it again.
            keep.Write(netId);
            keep.Write(sceneId);
            keep.Write(templateName);
            keep.Write(flags);
            keep.Write(position);
            keep.Write(rotation);
            std::span<const uint8_t> rest;
            r.ReadSpan(r.remaining(), rest);
            keep.Append(rest.data(), rest.size());
            pendingScene_[sceneId] = keep.buffer();
            return true;
        }
    } else {
        const Template* t = rt.templates().Find(templateName);
        // A missing template costs this one object, not the connection: later state, calls and
        // streams for its id find nothing in spawned_ and are skipped.
        if (!t) {
            LogError("the server spawned '" + templateName + "', a template this client does not have");
            return true;
        }
        SceneObject* object = rt.templates().Instantiate(*t, position, rotation);
        identity = object ? object->GetComponent<NetworkIdentity>() : nullptr;
        if (!identity) {
            LogError("template '" + templateName + "' has no NetworkIdentity here");
            if (object) rt.scene().Destroy(object);
            return true;
        }
    }
    // Must come before ApplySpawn, which takes the key for spawned_ from here.
    identity->netId_ = netId;
    return ApplySpawn(*identity, flags, r, true, reason);
}

// Flags and the table entry are set first, so that ids in the state and questions from hooks
// already resolve to this object. Then all components read their state, and only after that do the
// start hooks run: client, local player, authority.
bool NetworkClient::ApplySpawn(NetworkIdentity& identity, uint8_t flags, NetReader& r, bool applyState,
                               std::string& reason) {
    NetId netId = identity.netId_;
    identity.isClient_ = true;
    identity.hasAuthority_ = flags & 1;
    identity.isLocalPlayer_ = flags & 2;
    spawned_[netId] = &identity;
    if (identity.isLocalPlayer_) localPlayer_ = &identity;
    const auto& behaviours = identity.behaviours();
    if (applyState) {
        uint8_t count = 0;
        // State is matched to components by position, so a different count means the two ends
        // built the object differently.
        if (!r.Read(count) || count != behaviours.size()) {
            reason = "spawn of '" + identity.object().name() + "' with " + std::to_string(count) +
                     " components where this client has " + std::to_string(behaviours.size());
            return false;
        }
        for (NetworkBehaviour* b : behaviours) {
            uint32_t len = 0;
            std::span<const uint8_t> state;
            if (!r.Read(len) || !r.ReadSpan(len, state)) {
                reason = "malformed spawn message";
                return false;
            }
            // A reader of its own confines each component to its len bytes. Bytes left over count
            // as an error, just like bytes missing.
            NetReader sub(state, &resolver_);
            if (!b->ReadFullState(sub) || !sub.atEnd()) {
                reason = "malformed state of '" + identity.object().name() + "'";
                return false;
            }
            // A field hook fired by ReadFullState may have destroyed the object. That is no
            // protocol error, so the connection stays.
            if (identity.destroyed()) return true;
        }
        if (!r.atEnd()) {
            reason = "malformed spawn message";
            return false;
        }
    }
    for (NetworkBehaviour* b : behaviours) {
        // Any start hook may destroy the object or end its client side, so both are tested again
        // before each call.
        if (identity.destroyed() || !identity.isClient_) return true;
        b->OnStartClient();
    }
    if (identity.isLocalPlayer_)
        for (NetworkBehaviour* b : behaviours)
            if (!identity.destroyed() && identity.isClient_) b->OnStartLocalPlayer();
    if (identity.hasAuthority_)
        for (NetworkBehaviour* b : behaviours)
            if (!identity.destroyed() && identity.isClient_) b->OnStartAuthority();
    return true;
}

void NetworkClient::OnSceneIdentityStarted(NetworkIdentity& identity) {
    auto it = pendingScene_.find(identity.sceneId);
    if (it == pendingScene_.end() || !connection_) return;
    // The bytes are moved out before the entry goes, because the reader points into them and
    // HandleSpawn may store into the map again.
    std::vector<uint8_t> payload = std::move(it->second);
    pendingScene_.erase(it);
    NetReader r(payload, &resolver_);
    std::string reason;
    if (!HandleSpawn(r, reason)) CloseConnection(*connection_, reason, false);
}

bool NetworkClient::HandleDestroy(NetReader& r, std::string& reason) {
    uint32_t netId = 0;
    if (!r.Read(netId) || !r.atEnd()) {
        reason = "malformed destroy message";
        return false;
    }
    NetworkIdentity* identity = FindSpawned(netId);
    // A host leaves the object to the server; its client side is undone through
    // OnIdentityDestroyed when the object is destroyed.
    if (identity && !local_) Unshow(*identity, true);
    return true;
}

void NetworkClient::Unshow(NetworkIdentity& identity, bool destroyObject) {
    // Erasing first makes the rest run once per spawn: if a stop hook destroys the object and
    // OnIdentityDestroyed comes back here, it returns at once.
    if (!spawned_.erase(identity.netId_)) return;
    if (localPlayer_ == &identity) localPlayer_ = nullptr;
    bool authority = identity.hasAuthority_;
    for (NetworkBehaviour* b : identity.behaviours()) {
        if (authority) b->OnStopAuthority();
        b->OnStopClient();
    }
    // Cleared after the hooks, so that they can still ask for authority or the local player.
    identity.isClient_ = false;
    identity.hasAuthority_ = false;
    identity.isLocalPlayer_ = false;
    if (local_) return;  // the server side owns the object and its id
    // A scene object is kept rather than destroyed, and with its id back at 0 a later spawn can
    // claim it again.
    identity.netId_ = 0;
    if (destroyObject && identity.sceneId == 0 && !identity.object().destroyed())
        manager_.runtime().scene().Destroy(&identity.object());
}

// Destruction is already under way, so Unshow must not ask for it a second time.
void NetworkClient::OnIdentityDestroyed(NetworkIdentity& identity) {
    Unshow(identity, false);
}

bool NetworkClient::HandleState(NetReader& r, std::string& reason) {
    uint32_t netId = 0;
    if (!r.Read(netId)) {
        reason = "malformed state message";
        return false;
    }
    NetworkIdentity* identity = FindSpawned(netId);
    if (!identity || local_) return true;  // gone here, or a host that holds the values already
    const auto& behaviours = identity->behaviours();
    // Each entry is a component index, a length and that many bytes of changes, repeated until the
    // message ends. Components without an entry keep their values.
    while (!r.atEnd()) {
        uint8_t index = 0;
        uint32_t len = 0;
        std::span<const uint8_t> changes;
        if (!r.Read(index) || !r.Read(len) || !r.ReadSpan(len, changes) || index >= behaviours.size()) {
            reason = "malformed state message";
            return false;
        }
        NetReader sub(changes, &resolver_);
        if (!behaviours[index]->ReadChanges(sub) || !sub.atEnd()) {
            reason = "malformed state of '" + identity->object().name() + "'";
            return false;
        }
        // A hook may have ended the object, so the remaining entries are dropped without an error.
        if (identity->destroyed() || !identity->isClient_) return true;
    }
    return !r.failed();
}

bool NetworkClient::HandleRpc(NetReader& r, std::string& reason) {
    uint32_t netId = 0, hash = 0;
    uint8_t index = 0;
    if (!r.Read(netId) || !r.Read(index) || !r.Read(hash)) {
        reason = "malformed call";
        return false;
    }
    NetworkIdentity* identity = FindSpawned(netId);
    // The object may be gone here already, so the call is dropped. A call its component does not
    // declare, by contrast, closes the connection.
    if (!identity) return true;
    const auto& behaviours = identity->behaviours();
    RemoteCallBase* call = index < behaviours.size() ? behaviours[index]->FindCall(hash) : nullptr;
    if (!call) {
        reason = "call that '" + identity->object().name() + "' does not declare";
        return false;
    }
    // A command is meant to run on the server, so it is logged and not invoked, and the connection
    // stays open.
    if (call->kind() == CallKind::Command) {
        LogError("command " + call->name() + " arrived where no server is active: dropped");
        return true;
    }
    if (!call->Invoke(*connection_, r)) {
        reason = "malformed arguments of " + std::string(call->KindName()) + " " + call->name();
        return false;
    }
    return true;
}

// Looks the call up only to name it in the log. If the object, component or call is not found, the
// name is # and the hash, such as #1234.
bool NetworkClient::HandleStrayCommand(NetReader& r, std::string& reason) {
    uint32_t netId = 0, hash = 0;
    uint8_t index = 0;
    if (!r.Read(netId) || !r.Read(index) || !r.Read(hash)) {
        reason = "malformed command";
        return false;
    }
    std::string name = "#";
    name += std::to_string(hash);
    if (NetworkIdentity* identity = FindSpawned(netId))
        if (index < identity->behaviours().size())
            if (RemoteCallBase* call = identity->behaviours()[index]->FindCall(hash)) name = call->name();
    LogError("command " + name + " arrived where no server is active: dropped");
    return true;
}

bool NetworkClient::HandleStream(NetReader& r, std::string& reason) {
    uint32_t netId = 0;
    uint8_t index = 0;
    if (!r.Read(netId) || !r.Read(index)) {
        reason = "malformed stream message";
        return false;
    }
    NetworkIdentity* identity = FindSpawned(netId);
    if (!identity) return true;
    const auto& behaviours = identity->behaviours();
    // The component gets the reader just past the header and judges the payload itself. Its
    // refusal is treated like a bad index.
    if (index >= behaviours.size() || !behaviours[index]->OnStreamMessage(*connection_, r, false)) {
        reason = "malformed stream message for '" + identity->object().name() + "'";
        return false;
    }
    return true;
}

void NetworkClient::Ready() {
    if (!isConnected()) {
        LogWarning("Ready called where the client is not connected");
        return;
    }
    // Repeated calls do nothing, so the server is told once per connection.
    if (connection_->ready_) return;
    connection_->ready_ = true;
    connection_->SendRaw(wire::kReady, {});
}

// An authenticator may answer late, so a connection closed meanwhile is ignored. The flag is set
// before the manager hears of it, and from then on HandleMessage lets built-in messages through.
void NetworkClient::Accept() {
    if (!connection_ || !connection_->open_) return;
    connection_->isAuthenticated = true;
    manager_.OnClientConnect(*connection_);
}

void NetworkClient::Reject() {
    if (!connection_) return;
    // The empty reason keeps a deliberate refusal from being logged as an error.
    CloseConnection(*connection_, "", true);
    disconnectReason_ = "refused by this client's authenticator";
}

void NetworkClient::CloseConnection(NetworkConnection& conn, const std::string& reason, bool flushFirst) {
    // Only the first close counts, so its reason is not overwritten by a later one.
    if (!conn.open_) return;
    if (!reason.empty()) LogError("closing the connection to the server: " + reason);
    disconnectReason_ = reason.empty() ? "closed by this client" : reason;
    if (flushFirst) conn.Flush();
    transport_->Disconnect(peer_, flushFirst);
    conn.open_ = false;
    // Outside a poll this runs Shutdown at once, which releases connection_, so conn must not be
    // used after it. With open_ already false, Shutdown does not disconnect a second time.
    Stop();
}

void NetworkClient::Shutdown() {
    // The hooks called below may call Stop again, and shuttingDown_ turns that into nothing.
    if (!active_ || shuttingDown_) return;
    shuttingDown_ = true;
    stopRequested_ = false;
    auto conn = connection_;
    // Still open only when Stop was called directly; a lost connection or CloseConnection has
    // cleared the flag already. Queued messages get a last chance to leave.
    if (conn && conn->open_) {
        conn->Flush();
        transport_->Disconnect(peer_, true);
        transport_->Flush();
        conn->open_ = false;
    }
    if (!conn)  // the connection was never made: the hook still hears of it
        conn = std::make_shared<NetworkConnection>(0, *this, *transport_, 0, "server", settings_, local_);
    conn->open_ = false;
    conn->ready_ = false;
    // Runs before the objects are removed, so the manager's hook can still find them.
    manager_.OnClientDisconnect(*conn);
    // Unshow erases from spawned_, which would break a loop over the map itself, so the pointers
    // are copied first.
    std::vector<NetworkIdentity*> shown;
    for (auto& [id, identity] : spawned_) shown.push_back(identity);
    for (NetworkIdentity* identity : shown) Unshow(*identity, true);
    spawned_.clear();
    pendingScene_.clear();
    localPlayer_ = nullptr;
    if (NetworkAuthenticator* auth = manager_.authenticator()) auth->OnStopClient();
    manager_.OnStopClient();
    transport_->Shutdown();
    transport_.reset();
    connection_.reset();
    // Cleared only at the end, so a Start called from one of the hooks above is refused.
    active_ = false;
    local_ = false;
    shuttingDown_ = false;
}

void NetworkClient::Send() {
    if (!active_ || !connection_) return;
    // The connection hands its queued messages to the transport first, and then the transport
    // sends them on.
    connection_->Flush();
    transport_->Flush();
}

// Like SendStream, this uses connection_ without a test, so the caller must first make sure the
// client is connected, as NetworkBehaviour::SendStreamToServer does.
void NetworkClient::SendCommand(const NetWriter& payload) {
    connection_->SendRaw(wire::kCommand, payload.data());
}

void NetworkClient::SendStream(const NetWriter& payload, Channel channel) {
    connection_->SendRaw(wire::kStream, payload.data(), channel);
}

}  // namespace gh
