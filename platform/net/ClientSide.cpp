/*
 * Runs the client's end of one connection, from Open to Shutdown, and keeps the spawned objects by
 * network id. Receive polls the transport, whose events pass through OnTransportEvent and
 * HandlePacket to a handler for each kind of message; Send acknowledges transform rounds and
 * flushes. A handler that returns false gives a reason, and the connection is closed with it. Stop
 * during a poll only sets a flag, and Receive tears down afterwards. On a host, where local_ is
 * set, the server's objects are also the client's, so no state is read into them.
 */
#include "platform/net/ClientSide.h"

#include <cmath>
#include <cstdio>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/Authenticator.h"
#include "platform/net/NetComponent.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/PacketCodec.h"

namespace gh {

ClientSide::ClientSide(NetworkManager& manager) : manager_(manager) {
    // Readers use this to turn a network id in a message into an object; an id that is not spawned
    // here gives null.
    resolver_ = [this](NetworkId id) -> SceneObject* {
        NetObject* i = FindSpawned(id);
        return i ? &i->object() : nullptr;
    };
}

ClientSide::~ClientSide() = default;

void ClientSide::LogWarningNotConnected(uint16_t id) const {
    LogWarning("message " + std::to_string(id) + " not sent: the client is not connected");
}

NetObject* ClientSide::FindSpawned(NetworkId id) const {
    auto it = spawned_.find(id);
    return it == spawned_.end() ? nullptr : it->second;
}

// True means only that connecting has begun; the Connected event arrives later, through Receive.
// If the transport refuses, active_ stays false and Open may be called again.
bool ClientSide::Open(std::unique_ptr<Transport> transport, const std::string& host, uint16_t port,
                      const NetSettings& settings, bool local) {
    if (active_) return false;
    disconnectReason_.clear();
    endReason_ = EndReason::None;
    target_ = host + ":" + std::to_string(port);
    Runtime* rt = Runtime::CurrentOrNull();
    // The connect timeout in Receive counts from here.
    startedAt_ = rt ? rt->clock().realTime() : 0;
    settings_ = settings;
    if (!transport->Connect(host, port, settings_.transport)) return false;
    transport_ = std::move(transport);
    local_ = local;
    active_ = true;
    stopRequested_ = false;
    return true;
}

void ClientSide::Stop() {
    if (!active_) return;
    // A reason set earlier, such as the server's goodbye, is kept. Shutdown destroys the
    // transport, so it must not run while Poll is still on the stack.
    if (endReason_ == EndReason::None) endReason_ = EndReason::LeftHere;
    if (polling_)
        stopRequested_ = true;  // the transport is inside its event loop
    else
        Shutdown();
}

void ClientSide::Receive() {
    if (!active_) return;
    polling_ = true;
    transport_->Poll([this](const TransportEvent& ev) { OnTransportEvent(ev); });
    polling_ = false;
    // The timeout covers only the wait for a remote server's first answer: it ends once a
    // connection exists, and a setting of 0 turns it off.
    if (!stopRequested_ && !connection_ && !local_ && settings_.connectTimeout > 0 &&
        manager_.runtime().clock().realTime() - startedAt_ > settings_.connectTimeout) {
        endReason_ = EndReason::NoAnswer;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", settings_.connectTimeout);
        disconnectReason_ = "nobody answered at " + target_ + " within " + seconds + " s";
        LogInfo(disconnectReason_);
        stopRequested_ = true;
    }
    // Poll has returned, so the transport can now be destroyed.
    if (stopRequested_) Shutdown();
}

void ClientSide::OnTransportEvent(const TransportEvent& ev) {
    // One poll can deliver several events; those after a stop request are dropped.
    if (stopRequested_) return;
    switch (ev.kind) {
        case TransportEvent::Kind::Connected: {
            peer_ = ev.peer;
            // Shared, so that HandlePacket and Shutdown can keep the connection alive through the
            // callbacks they make.
            connection_ = std::make_shared<Connection>(0, *this, *transport_, peer_,
                                                       local_ ? "local" : "server", settings_, local_);
            LogInfo("connected to the server");
            if (Authenticator* auth = manager_.authenticator())
                auth->OnClientAuthenticate(*connection_);
            else
                Accept();
            break;
        }
        case TransportEvent::Kind::Data:
            // After a goodbye or a close the connection is no longer open, and data still arriving
            // is ignored.
            if (connection_ && connection_->open_) {
                connection_->CountReceived(ev.data.size());
                HandlePacket(ev.data);
            }
            break;
        case TransportEvent::Kind::Disconnected:
            if (endReason_ != EndReason::None) break;  // the goodbye said why
            if (connection_) {
                endReason_ = EndReason::ConnectionLost;
                disconnectReason_ = "the connection to " + target_ + " was lost";
            } else {
                endReason_ = EndReason::NoAnswer;
                disconnectReason_ = "nobody answered at " + target_;
            }
            LogInfo(disconnectReason_);
            // Marked closed first, so Shutdown does not try to flush to a peer that is gone.
            if (connection_) connection_->open_ = false;
            stopRequested_ = true;
            break;
    }
}

void ClientSide::HandlePacket(std::span<const uint8_t> packet) {
    // Holds the connection for the whole loop, whatever the handlers do to connection_.
    auto keep = connection_;
    std::span<const uint8_t> body;
    std::string error;
    // A compressed body is unpacked into a buffer of its own: handlers may send meanwhile.
    std::vector<uint8_t> own;
    bool compact = false;
    if (!PacketCodec::Decode(packet, own, settings_.transport.maxPacketSize, body, compact, error)) {
        CloseConnection(*connection_, error, false);
        return;
    }
    // A server that writes the compact headers reads them too.
    if (compact) connection_->UseCompactHeaders();
    MessageCursor cursor(body, compact);
    uint16_t id = 0;
    std::span<const uint8_t> payload;
    // Both conditions are tested again before each message, because a handler may stop the client
    // or close the connection. Messages handled before a bad one keep their effect.
    while (!stopRequested_ && keep->open_ && cursor.Next(id, payload)) {
        std::string reason;
        if (!HandleMessage(id, payload, reason)) {
            CloseConnection(*keep, reason, false);
            return;
        }
    }
    // Next ends the loop for a finished packet and for a broken one alike, so the difference is
    // asked for here.
    if (cursor.malformed() && keep->open_) CloseConnection(*keep, "malformed packet", false);
}

bool ClientSide::HandleMessage(uint16_t id, std::span<const uint8_t> payload, std::string& reason) {
    NetReader r(payload, &resolver_);
    // Handled before the authentication check, so a server can say why it turns away a client that
    // has not yet been accepted.
    if (id == wire::kGoodbye) return HandleGoodbye(r, reason);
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
            case wire::kCall:
                return HandleCall(r, reason);
            case wire::kStream:
                return HandleStream(r, reason);
            case wire::kTransformRound:
                return HandleTransformRound(r, reason);
            // A command is meant for a server; it is logged and dropped, and the connection stays
            // open.
            case wire::kCommand:
                return HandleStrayCommand(r, reason);
            default:
                reason = "message " + std::to_string(id) + " is not one a server may send";
                return false;
        }
    }
    return handlers_.Dispatch(id, *connection_, r, reason);
}

bool ClientSide::HandleGoodbye(NetReader& r, std::string& reason) {
    uint8_t why = 0;
    std::string text;
    // Zero is EndReason::None and gives no reason; the upper bound keeps the cast below within the
    // enum. A reason added after ClosedByServer would be refused here until the bound moves.
    if (!r.Read(why) || !r.Read(text) || why == 0 || why > uint8_t(EndReason::ClosedByServer)) {
        reason = "malformed goodbye message";
        return false;
    }
    // The disconnect follows; until then nothing more from this server counts.
    endReason_ = EndReason(why);
    disconnectReason_ = text;
    LogInfo("the server closes the connection: " + text);
    if (connection_) connection_->open_ = false;
    stopRequested_ = true;
    return true;
}

bool ClientSide::HandleSpawn(NetReader& r, std::string& reason) {
    uint32_t networkId = 0;
    uint64_t presetId = 0;
    std::string templateName;
    uint8_t flags = 0;
    Vec3 position;
    Quat rotation;
    // The reads go unchecked because the reader remembers a failure, and one test below covers all
    // six.
    r.Read(networkId);
    r.Read(presetId);
    r.Read(templateName);
    r.Read(flags);
    r.Read(position);
    r.Read(rotation);
    // Bit 1 of the flags marks the owner's copy and bit 2 the client's own player, so 3 is the
    // highest valid value.
    if (r.failed() || networkId == 0 || flags > 3) {
        reason = "malformed spawn message";
        return false;
    }
    if (spawned_.count(networkId)) {
        reason = "spawn of object " + std::to_string(networkId) + ", which exists already";
        return false;
    }
    if (local_) {
        // A host: the server's object is this client's copy.
        NetObject* netObject = manager_.server().FindSpawned(networkId);
        // The state that follows is left unread, as the object already holds it. If the server's
        // object is already gone, there is nothing to show.
        return netObject ? ApplySpawn(*netObject, flags, r, false, reason) : true;
    }
    Runtime& rt = manager_.runtime();
    NetObject* netObject = nullptr;
    if (presetId != 0) {
        // A preset object is already in the scene and is matched by its preset id; one that has a
        // network id is in use and does not count.
        for (NetObject* candidate : rt.scene().FindComponents<NetObject>(true))
            if (candidate->presetId == presetId && candidate->networkId_ == 0) netObject = candidate;
        if (!netObject) {
            // The game has not created it yet: keep the description until it starts.
            NetWriter keep;
            // Written in the order HandleSpawn reads, with the unread component states appended,
            // so OnPresetObjectStarted can run the same handler on it again.
            keep.Write(networkId);
            keep.Write(presetId);
            keep.Write(templateName);
            keep.Write(flags);
            keep.Write(position);
            keep.Write(rotation);
            std::span<const uint8_t> rest;
            r.ReadSpan(r.remaining(), rest);
            keep.Append(rest.data(), rest.size());
            pendingScene_[presetId] = keep.buffer();
            return true;
        }
    } else {
        const Template* t = rt.templates().Find(templateName);
        if (!t) {
            LogError("the server spawned '" + templateName + "', a template this client does not have");
            // A missing template costs this one object, not the connection. Later messages for its
            // id find nothing and are ignored.
            return true;
        }
        SceneObject* object = rt.templates().Spawn(*t, position, rotation);
        netObject = object ? object->GetComponent<NetObject>() : nullptr;
        if (!netObject) {
            LogError("template '" + templateName + "' has no NetObject here");
            // Without a NetObject it could never be addressed or removed by the server.
            if (object) rt.scene().Destroy(object);
            return true;
        }
    }
    // Set before ApplySpawn, which files the object under this id.
    netObject->networkId_ = networkId;
    return ApplySpawn(*netObject, flags, r, true, reason);
}

// The order matters: identity and the spawned_ entry come first, so that state can refer to the
// object itself; then every component's state is read; only then do the start hooks run, so each
// hook sees its sibling components filled in. The own-player and ownership hooks come last.
bool ClientSide::ApplySpawn(NetObject& netObject, uint8_t flags, NetReader& r, bool applyState,
                            std::string& reason) {
    NetworkId networkId = netObject.networkId_;
    netObject.isClient_ = true;
    netObject.isOwnerCopy_ = flags & 1;
    netObject.isOwnPlayer_ = flags & 2;
    netObject.ShareIdentity();
    spawned_[networkId] = &netObject;
    if (netObject.isOwnPlayer_) ownPlayer_ = &netObject;
    const auto& netComponents = netObject.netComponents();
    if (applyState) {
        uint8_t count = 0;
        // States are matched to components by position alone, so both peers must have the same
        // number.
        if (!r.Read(count) || count != netComponents.size()) {
            reason = "spawn of '" + netObject.object().name() + "' with " + std::to_string(count) +
                     " components where this client has " + std::to_string(netComponents.size());
            return false;
        }
        for (NetComponent* b : netComponents) {
            uint32_t len = 0;
            std::span<const uint8_t> state;
            if (!r.Read(len) || !r.ReadSpan(len, state)) {
                reason = "malformed spawn message";
                return false;
            }
            // Each component gets a reader over just its own bytes. It cannot run into the next
            // one's state, and bytes left over show that the two sides disagree.
            NetReader sub(state, &resolver_);
            if (!b->ReadFullState(sub) || !sub.atEnd()) {
                reason = "malformed state of '" + netObject.object().name() + "'";
                return false;
            }
            // Reading state can run game callbacks that destroy the object. That is no fault of
            // the message, so the result is still true.
            if (netObject.destroyed()) return true;
        }
        if (!r.atEnd()) {
            reason = "malformed spawn message";
            return false;
        }
    }
    for (NetComponent* b : netComponents) {
        // An earlier hook may have destroyed the object or ended its life on this client; the
        // remaining hooks are then skipped.
        if (netObject.destroyed() || !netObject.isClient_) return true;
        b->OnStartClient();
    }
    if (netObject.isOwnPlayer_)
        for (NetComponent* b : netComponents)
            if (!netObject.destroyed() && netObject.isClient_) b->OnOwnPlayerStart();
    if (netObject.isOwnerCopy_)
        for (NetComponent* b : netComponents)
            if (!netObject.destroyed() && netObject.isClient_) b->OnOwnershipGained();
    return true;
}

// Replays a spawn that arrived before the game had created its preset object. Without a stored
// spawn or a connection nothing happens.
void ClientSide::OnPresetObjectStarted(NetObject& netObject) {
    auto it = pendingScene_.find(netObject.presetId);
    if (it == pendingScene_.end() || !connection_) return;
    // Taken out of the map before the replay, because HandleSpawn may store it under the same key
    // again.
    std::vector<uint8_t> payload = std::move(it->second);
    pendingScene_.erase(it);
    NetReader r(payload, &resolver_);
    std::string reason;
    if (!HandleSpawn(r, reason)) CloseConnection(*connection_, reason, false);
}

bool ClientSide::HandleDestroy(NetReader& r, std::string& reason) {
    uint32_t networkId = 0;
    if (!r.Read(networkId) || !r.atEnd()) {
        reason = "malformed destroy message";
        return false;
    }
    NetObject* netObject = FindSpawned(networkId);
    // An unknown id is accepted quietly. On a host the server side removes the object itself.
    if (netObject && !local_) Unshow(*netObject, true);
    return true;
}

void ClientSide::Unshow(NetObject& netObject, bool destroyObject) {
    // The erase also guards against a second run: destroying the object below can lead back here
    // through OnNetObjectDestroyed, which then finds no entry.
    if (!spawned_.erase(netObject.networkId_)) return;
    if (ownPlayer_ == &netObject) ownPlayer_ = nullptr;
    bool ownerCopy = netObject.isOwnerCopy_;
    // The hooks run while the flags and the network id are still set, so they can still ask what
    // the object was; ownership ends before the client's part does.
    for (NetComponent* b : netObject.netComponents()) {
        if (ownerCopy) b->OnOwnershipLost();
        b->OnStopClient();
    }
    netObject.isClient_ = false;
    netObject.isOwnerCopy_ = false;
    netObject.isOwnPlayer_ = false;
    if (!local_) netObject.networkId_ = 0;  // on a host the server side owns the object and its id
    netObject.ShareIdentity();
    if (local_) return;
    // Only objects made from a template are destroyed. A preset object stays in the scene, and
    // with its id back at 0 it can be matched by a later spawn.
    if (destroyObject && netObject.presetId == 0 && !netObject.object().destroyed())
        manager_.runtime().scene().Destroy(&netObject.object());
}

void ClientSide::OnNetObjectDestroyed(NetObject& netObject) {
    // The object is already being destroyed, so it must not be destroyed again from here.
    Unshow(netObject, false);
}

bool ClientSide::HandleState(NetReader& r, std::string& reason) {
    uint32_t networkId = 0;
    if (!r.Read(networkId)) {
        reason = "malformed state message";
        return false;
    }
    NetObject* netObject = FindSpawned(networkId);
    if (!netObject || local_) return true;  // gone here, or a host that holds the values already
    const auto& netComponents = netObject->netComponents();
    // The rest of the message is a run of entries, each a component index, a length and that many
    // bytes of changes.
    while (!r.atEnd()) {
        uint8_t index = 0;
        uint32_t len = 0;
        std::span<const uint8_t> changes;
        if (!r.Read(index) || !r.Read(len) || !r.ReadSpan(len, changes) || index >= netComponents.size()) {
            reason = "malformed state message";
            return false;
        }
        NetReader sub(changes, &resolver_);
        if (!netComponents[index]->ReadChanges(sub) || !sub.atEnd()) {
            reason = "malformed state of '" + netObject->object().name() + "'";
            return false;
        }
        // A change callback may have removed the object; the entries left have no target then.
        if (netObject->destroyed() || !netObject->isClient_) return true;
    }
    return !r.failed();
}

bool ClientSide::HandleCall(NetReader& r, std::string& reason) {
    uint32_t networkId = 0, hash = 0;
    uint8_t index = 0;
    if (!r.Read(networkId) || !r.Read(index) || !r.Read(hash)) {
        reason = "malformed call";
        return false;
    }
    NetObject* netObject = FindSpawned(networkId);
    // The object may have gone while the call was on its way, so this is no error. A call that an
    // existing object does not declare is one, and closes the connection.
    if (!netObject) return true;
    const auto& netComponents = netObject->netComponents();
    RemoteCallBase* call = index < netComponents.size() ? netComponents[index]->FindCall(hash) : nullptr;
    if (!call) {
        reason = "call that '" + netObject->object().name() + "' does not declare";
        return false;
    }
    if (call->kind() == CallKind::Command) {
        LogError("command " + call->name() + " arrived where no server is active: dropped");
        return true;
    }
    switch (call->Run(*connection_, r)) {
        case CallOutcome::Ran:
            return true;
        // The arguments were readable but held an infinity or a NaN: this call is dropped and the
        // connection stays. Malformed arguments close it.
        case CallOutcome::NonFinite:
            LogError(std::string(call->KindName()) + " " + call->name() +
                     " with a non-finite argument: dropped");
            return true;
        case CallOutcome::Malformed:
            break;
    }
    reason = "malformed arguments of " + std::string(call->KindName()) + " " + call->name();
    return false;
}

bool ClientSide::HandleStrayCommand(NetReader& r, std::string& reason) {
    uint32_t networkId = 0, hash = 0;
    uint8_t index = 0;
    if (!r.Read(networkId) || !r.Read(index) || !r.Read(hash)) {
        reason = "malformed command";
        return false;
    }
    // The log shows the bare hash, such as #1234, unless the object and its component are known
    // here and declare the command.
    std::string name = "#";
    name += std::to_string(hash);
    if (NetObject* netObject = FindSpawned(networkId))
        if (index < netObject->netComponents().size())
            if (RemoteCallBase* call = netObject->netComponents()[index]->FindCall(hash)) name = call->name();
    LogError("command " + name + " arrived where no server is active: dropped");
    return true;
}

bool ClientSide::HandleStream(NetReader& r, std::string& reason) {
    uint32_t networkId = 0;
    uint8_t index = 0;
    if (!r.Read(networkId) || !r.Read(index)) {
        reason = "malformed stream message";
        return false;
    }
    NetObject* netObject = FindSpawned(networkId);
    if (!netObject) return true;
    const auto& netComponents = netObject->netComponents();
    // The component itself judges the payload; false from it closes the connection, so it must
    // return true for data it merely ignores.
    if (index >= netComponents.size() || !netComponents[index]->OnStreamMessage(*connection_, r, false)) {
        reason = "malformed stream message for '" + netObject->object().name() + "'";
        return false;
    }
    return true;
}

// The lookup gives null for ids that are not spawned here, and for every id on a host.
bool ClientSide::HandleTransformRound(NetReader& r, std::string& reason) {
    // A host's objects are the server's: it reads nothing into them.
    return rounds_.Read(
        r, [this](NetworkId id) { return local_ ? nullptr : FindSpawned(id); },
        manager_.runtime().clock().realTime(), reason);
}

void ClientSide::RequestWorld() {
    if (!isConnected()) {
        LogWarning("RequestWorld called where the client is not connected");
        return;
    }
    // Sent once per connection: ready_ is set before sending, and later calls do nothing.
    if (connection_->ready_) return;
    connection_->ready_ = true;
    NetWriter w;
    w.Write(kProtocolVersion);
    connection_->SendRaw(wire::kReady, w.data());
}

void ClientSide::Accept() {
    // An authenticator may answer late, when the connection has already closed; the answer then
    // has no effect.
    if (!connection_ || !connection_->open_) return;
    connection_->isAuthenticated = true;
    manager_.OnClientConnect(*connection_);
}

void ClientSide::Reject() {
    if (!connection_) return;
    CloseConnection(*connection_, "", true);
    // CloseConnection writes a general reason of its own, so the refusal is recorded after it.
    endReason_ = EndReason::RefusedHere;
    disconnectReason_ = "refused by this client's authenticator";
}

// A non-empty reason reports a fault and ends as ConnectionLost; an empty one means this client
// chose to leave. The open_ test makes a second close do nothing, so the first reason stays.
void ClientSide::CloseConnection(Connection& conn, const std::string& reason, bool flushFirst) {
    if (!conn.open_) return;
    if (!reason.empty()) LogError("closing the connection to the server: " + reason);
    disconnectReason_ = reason.empty() ? "closed by this client" : reason;
    endReason_ = reason.empty() ? EndReason::LeftHere : EndReason::ConnectionLost;
    if (flushFirst) conn.Flush();
    // The peer is disconnected and the reason set before Stop, which keeps a reason it finds and
    // may tear everything down at once.
    transport_->Disconnect(peer_, flushFirst);
    conn.open_ = false;
    Stop();
}

void ClientSide::Shutdown() {
    // The hooks called below may call Stop again; shuttingDown_ turns that into a no-op.
    if (!active_ || shuttingDown_) return;
    shuttingDown_ = true;
    stopRequested_ = false;
    auto conn = connection_;
    // Still open means that this side is leaving on its own, so queued messages are sent before
    // the disconnect.
    if (conn && conn->open_) {
        conn->Flush();
        transport_->Disconnect(peer_, true);
        transport_->Flush();
        conn->open_ = false;
    }
    if (!conn)  // the connection was never made: the hook still hears of it
        conn = std::make_shared<Connection>(0, *this, *transport_, 0, "server", settings_, local_);
    conn->open_ = false;
    conn->ready_ = false;
    // Called while the objects are still shown, so the hook can look at them and at the own
    // player.
    manager_.OnClientDisconnect(*conn);
    // Copied first, because Unshow erases from spawned_ and would break a loop over it.
    std::vector<NetObject*> shown;
    for (auto& [id, netObject] : spawned_) shown.push_back(netObject);
    for (NetObject* netObject : shown) Unshow(*netObject, true);
    spawned_.clear();
    pendingScene_.clear();
    ownPlayer_ = nullptr;
    if (Authenticator* auth = manager_.authenticator()) auth->OnStopClient();
    manager_.OnStopClient();
    // The transport goes only after all hooks have run, since the connection passed to them refers
    // to it.
    transport_->Shutdown();
    transport_.reset();
    connection_.reset();
    // A fresh reader, so that nothing from this connection's rounds carries over to the next.
    rounds_ = TransformRoundReader();
    // Cleared near the end: until then Open refuses, so a hook cannot start a new connection in
    // the middle of the teardown.
    active_ = false;
    local_ = false;
    shuttingDown_ = false;
}

void ClientSide::Send() {
    if (!active_ || !connection_) return;
    // Queued before the flush, so the acknowledgement leaves with this frame's messages.
    if (connection_->isConnected())
        rounds_.Acknowledge(*connection_, manager_.runtime().clock().realTime(), settings_.roundAckInterval);
    connection_->Flush();
    transport_->Flush();
}

// Needs an existing connection, as does SendStream: connection_ is null before the Connected event
// and after Shutdown.
void ClientSide::SendCommand(const NetWriter& payload) {
    connection_->SendRaw(wire::kCommand, payload.data());
}

void ClientSide::SendStream(const NetWriter& payload, Channel channel) {
    connection_->SendRaw(wire::kStream, payload.data(), channel);
}

}  // namespace gh
