/*
 * Turns transport events into connections and messages, keeps the table of spawned objects and
 * replicates them to clients. Receive polls the endpoints; a packet passes through HandlePacket
 * and HandleMessage to the code for ready, command, stream or user messages, and a false result
 * closes the connection. Spawning and unspawning keep the identity, the spawned_ table and the
 * owner's owned_ set in step. A client gets objects only after its ready message, first with full
 * state and then as the changes that Send collects. Start must succeed before the rest does its
 * work.
 */
#include "platform/net/NetworkServer.h"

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

namespace {
constexpr double kClosedLinger = 30;  // seconds a closed connection stays readable

// Gives 0 when there is no current runtime, so callers need no check of their own.
double Now() {
    Runtime* rt = Runtime::CurrentOrNull();
    return rt ? rt->clock().realTime() : 0;
}
}  // namespace

NetworkServer::NetworkServer(NetworkManager& manager) : manager_(manager) {
    // Lets readers turn a network id in a message into an object; an id that is not spawned, or no
    // longer spawned, gives null.
    resolver_ = [this](NetId id) -> SceneObject* {
        NetworkIdentity* i = FindSpawned(id);
        return i ? &i->object() : nullptr;
    };
}

NetworkServer::~NetworkServer() = default;

NetworkConnection* NetworkServer::FindConnection(int connectionId) const {
    auto it = connections_.find(connectionId);
    return it == connections_.end() ? nullptr : it->second.get();
}

NetworkIdentity* NetworkServer::FindSpawned(NetId id) const {
    auto it = spawned_.find(id);
    return it == spawned_.end() ? nullptr : it->second;
}

bool NetworkServer::Start(std::unique_ptr<Transport> transport, uint16_t port, const NetSettings& settings) {
    if (active_) return false;
    settings_ = settings;
    // Listening comes before the endpoint is stored and active_ is set, so a failed start leaves
    // the server inactive.
    if (!transport->Listen(port, settings_.transport)) return false;
    auto ep = std::make_unique<Endpoint>();
    ep->transport = std::move(transport);
    ep->local = false;
    endpoints_.push_back(std::move(ep));
    active_ = true;
    return true;
}

uint16_t NetworkServer::AttachLocal(std::unique_ptr<Transport> local) {
    TransportSettings ts = settings_.transport;
    // The link is meant for one peer, the host's own client.
    ts.maxConnections = 1;
    // No fixed port is asked for, so the caller learns from the return value which one the client
    // must connect to.
    if (!local->Listen(0, ts)) return 0;
    uint16_t port = local->boundPort();
    auto ep = std::make_unique<Endpoint>();
    ep->transport = std::move(local);
    ep->local = true;
    endpoints_.push_back(std::move(ep));
    return port;
}

uint16_t NetworkServer::boundPort() const {
    // Skips the in-memory endpoint: its port means nothing to remote clients.
    for (auto& ep : endpoints_)
        if (!ep->local) return ep->transport->boundPort();
    return 0;
}

void NetworkServer::Stop() {
    if (!active_) return;
    // Spawned objects go; scene objects stay, no longer networked.
    std::vector<NetworkIdentity*> objects;
    // Unspawn erases from spawned_, so the loop below runs over a copy. Clients are not told about
    // each object, since their connections are closed right after.
    for (auto& [id, identity] : spawned_) objects.push_back(identity);
    for (NetworkIdentity* identity : objects) Unspawn(*identity, identity->sceneId == 0, false);
    for (auto& [id, conn] : connections_) {
        if (!conn->open_) continue;
        // Queued messages are flushed while the connection still counts as open, then the link
        // ends. This path does not go through Forget, so it does not call OnServerDisconnect
        // itself.
        conn->Flush();
        conn->open_ = false;
        conn->transport_.Disconnect(conn->peer_, true);
    }
    for (auto& ep : endpoints_) ep->transport->Shutdown();
    endpoints_.clear();
    connections_.clear();
    closed_.clear();
    local_ = nullptr;
    active_ = false;
}

void NetworkServer::Receive() {
    if (!active_) return;
    // An index and the raw Endpoint pointer stay usable if a handler attaches another endpoint
    // during Poll, which could reallocate the vector.
    for (size_t i = 0; i < endpoints_.size(); ++i) {
        Endpoint* ep = endpoints_[i].get();
        ep->transport->Poll([this, ep](const TransportEvent& ev) { OnTransportEvent(*ep, ev); });
        if (!active_) return;  // a handler stopped the server
    }
    // Connections are appended as they close, so the oldest is in front and the loop can stop at
    // the first one young enough. One closed at time 100 is dropped once the clock is past 130.
    double now = Now();
    while (!closed_.empty() && now - closed_.front().first > kClosedLinger) closed_.pop_front();
    // CloseConnection erases from connections_, so the late ones are gathered first and closed
    // afterwards. The host's own client has no time limit.
    std::vector<std::shared_ptr<NetworkConnection>> late;
    for (auto& [id, conn] : connections_)
        if (!conn->isAuthenticated && !conn->isLocal() && conn->isConnected() &&
            now - conn->connectedAt > settings_.authenticationTimeout)
            late.push_back(conn);
    for (auto& conn : late) CloseConnection(*conn, "not authenticated in time", false);
}

void NetworkServer::OnTransportEvent(Endpoint& ep, const TransportEvent& ev) {
    if (!active_) return;
    switch (ev.kind) {
        case TransportEvent::Kind::Connected: {
            // Ids count up from 1 and are not reused, not even after Stop and a new Start, so an
            // old id cannot find a newer connection.
            int id = nextConnection_++;
            auto conn = std::make_shared<NetworkConnection>(
                id, *this, *ep.transport, ev.peer, ep.transport->PeerAddress(ev.peer), settings_, ep.local);
            connections_[id] = conn;
            ep.peers[ev.peer] = id;
            conn->connectedAt = Now();
            if (ep.local) local_ = conn.get();
            LogInfo("client connected: " + conn->Describe());
            // With an authenticator the connection stays unauthenticated until Accept or Reject is
            // called, or until the timeout in Receive closes it. Without one it is accepted at
            // once.
            if (NetworkAuthenticator* auth = manager_.authenticator())
                auth->OnServerAuthenticate(*conn);
            else
                Accept(*conn);
            break;
        }
        case TransportEvent::Kind::Data: {
            auto it = ep.peers.find(ev.peer);
            if (it == ep.peers.end()) return;
            auto conn = connections_.find(it->second);
            if (conn != connections_.end()) HandlePacket(*conn->second, ev.data);
            break;
        }
        case TransportEvent::Kind::Disconnected: {
            auto it = ep.peers.find(ev.peer);
            // CloseConnection removes the peer entry itself, so a disconnect event that still
            // follows ends here and Forget does not run twice.
            if (it == ep.peers.end()) return;
            int id = it->second;
            ep.peers.erase(it);
            auto conn = connections_.find(id);
            if (conn != connections_.end()) Forget(*conn->second);
            break;
        }
    }
}

void NetworkServer::HandlePacket(NetworkConnection& conn, std::span<const uint8_t> packet) {
    // A handler may close this connection or stop the server, which drops the tables' references
    // to it; this one keeps the object alive until the function returns.
    auto keep = conn.shared_from_this();
    std::span<const uint8_t> body;
    std::string error;
    // A compressed body is unpacked into a buffer of its own: handlers may send meanwhile.
    std::vector<uint8_t> own;
    if (!PacketCodec::Decode(packet, own, settings_.transport.maxPacketSize, body, error)) {
        CloseConnection(conn, error, false);
        return;
    }
    MessageCursor cursor(body);
    uint16_t id = 0;
    std::span<const uint8_t> payload;
    // Both flags are tested again before each message, because the previous handler may have
    // closed the connection or stopped the server. The rest of the packet is then dropped.
    while (conn.open_ && active_ && cursor.Next(id, payload)) {
        std::string reason;
        if (!HandleMessage(conn, id, payload, reason)) {
            CloseConnection(conn, reason, false);
            return;
        }
    }
    // The fault shows only when the cursor reaches it, so the messages in front of it have been
    // handled by now.
    if (cursor.malformed() && conn.open_) CloseConnection(conn, "malformed packet", false);
}

bool NetworkServer::HandleMessage(NetworkConnection& conn, uint16_t id, std::span<const uint8_t> payload,
                                  std::string& reason) {
    NetReader r(payload, &resolver_);
    // Ids below kFirstUserMessageId belong to the layer itself and all need authentication. For
    // the others the requirement was chosen when the handler was registered.
    if (id < kFirstUserMessageId) {
        if (!conn.isAuthenticated) {
            reason = "refused message " + std::to_string(id) + " from a connection that is not authenticated";
            return false;
        }
        switch (id) {
            case wire::kReady:
                if (!payload.empty()) {
                    reason = "malformed ready message";
                    return false;
                }
                MarkReady(conn);
                return true;
            case wire::kCommand:
                return HandleCommand(conn, r, reason);
            case wire::kStream:
                return HandleStream(conn, r, reason);
            default:
                // Spawning, destroying and replicated state only ever come from the server.
                reason = "message " + std::to_string(id) + " is not one a client may send";
                return false;
        }
    }
    return handlers_.Dispatch(id, conn, r, reason);
}

bool NetworkServer::HandleCommand(NetworkConnection& conn, NetReader& r, std::string& reason) {
    uint32_t netId = 0, hash = 0;
    uint8_t index = 0;
    if (!r.Read(netId) || !r.Read(index) || !r.Read(hash)) {
        reason = "malformed command";
        return false;
    }
    NetworkIdentity* identity = FindSpawned(netId);
    // Common when the object was destroyed while the command travelled; silent, since a
    // packet can hold thousands of these.
    if (!identity) return true;
    const auto& behaviours = identity->behaviours();
    // The index is the component's place in behaviours(): with three components 0 to 2 are valid
    // and 3 is refused.
    if (index >= behaviours.size()) {
        reason = "command for a component '" + identity->object().name() + "' does not have";
        return false;
    }
    RemoteCallBase* call = behaviours[index]->FindCall(hash);
    if (!call) {
        reason = "command that '" + identity->object().name() + "' does not declare";
        return false;
    }
    // A call of the wrong kind is dropped, but returning true keeps the connection; false would
    // close it.
    if (call->kind() != CallKind::Command) {
        LogError(std::string(call->KindName()) + " " + call->name() + " arrived at the server: dropped");
        return true;
    }
    // A refused owner check costs the client only this command. Commands that do not require an
    // owner run for any authenticated connection.
    if (call->requiresOwner() && identity->owner_ != &conn) {
        LogWarning("refused command " + call->name() + " on '" + identity->object().name() + "' from " +
                   conn.Describe() + ": it does not own the object");
        return true;
    }
    if (!call->Invoke(conn, r)) {
        reason = "malformed arguments of command " + call->name();
        return false;
    }
    return true;
}

bool NetworkServer::HandleStream(NetworkConnection& conn, NetReader& r, std::string& reason) {
    uint32_t netId = 0;
    uint8_t index = 0;
    if (!r.Read(netId) || !r.Read(index)) {
        reason = "malformed stream message";
        return false;
    }
    NetworkIdentity* identity = FindSpawned(netId);
    // As with commands, a message for an object that is gone is ignored without closing the
    // connection.
    if (!identity) return true;
    const auto& behaviours = identity->behaviours();
    // The range test must stay first: it stops the expression before behaviours is indexed out of
    // bounds.
    if (index >= behaviours.size() || !behaviours[index]->OnStreamMessage(conn, r, true)) {
        reason = "malformed stream message for '" + identity->object().name() + "'";
        return false;
    }
    return true;
}

void NetworkServer::MarkReady(NetworkConnection& conn) {
    // A repeated ready message does nothing, so the world is sent, and OnServerReady called, once
    // per connection.
    if (conn.ready_) return;
    // Set before the hook below, so that an object spawned inside OnServerReady also reaches this
    // client through SpawnIdentity.
    conn.ready_ = true;
    // A late joiner gets every object with its full state.
    for (auto& [id, identity] : spawned_) SendSpawn(conn, *identity);
    manager_.OnServerReady(conn);
}

void NetworkServer::SendSpawn(NetworkConnection& conn, NetworkIdentity& identity) {
    NetWriter w;
    w.Write(uint32_t(identity.netId_));
    w.Write(identity.sceneId);
    // A scene object is identified by its scene id, so its template name is sent empty.
    w.Write(identity.sceneId ? std::string() : identity.templateName());
    // Bit 1 says the receiver owns the object, bit 2 that it is the receiver's player. A client
    // gets 3 for its own player, 1 for another object it owns and 0 for the rest.
    uint8_t flags = (identity.owner_ == &conn ? 1 : 0) | (conn.player_ == &identity ? 2 : 0);
    w.Write(flags);
    w.Write(identity.transform().position());
    w.Write(identity.transform().rotation());
    const auto& behaviours = identity.behaviours();
    w.Write(uint8_t(behaviours.size()));
    for (NetworkBehaviour* b : behaviours) {
        size_t at = w.size();
        // Holds the place of the length, which is known only after the state is written. If the
        // block starts at 40 and the state takes 12 bytes, the size ends at 56 and 56 - 40 - 4 =
        // 12 is patched in.
        w.Write(uint32_t(0));
        b->WriteFullState(w);
        w.PatchU32(at, uint32_t(w.size() - at - 4));
    }
    conn.SendRaw(wire::kSpawn, w.data());
}

bool NetworkServer::Spawn(SceneObject* object, NetworkConnection* owner) {
    if (!active_) {
        LogWarning("Spawn called where no server is active");
        return false;
    }
    if (!object || object->destroyed()) {
        LogError("Spawn called without an object");
        return false;
    }
    auto* identity = object->GetComponent<NetworkIdentity>();
    if (!identity) {
        LogError("cannot spawn '" + object->name() + "': it has no NetworkIdentity");
        return false;
    }
    // A non-zero id marks a spawned object. Unspawn sets it back to 0, after which the object can
    // be spawned again.
    if (identity->netId_ != 0) {
        LogWarning("'" + object->name() + "' is spawned already");
        return false;
    }
    if (identity->sceneId == 0) {
        std::string name = identity->templateName();
        // Clients receive only the template's name, so that name must lead through the registry to
        // the very template this object came from.
        if (name.empty() || object->runtime().templates().Find(name) != object->sourceTemplate()) {
            LogError("cannot spawn '" + object->name() + "': it was not made from a registered template");
            return false;
        }
    } else {
        // Scene ids must be unique among spawned objects, since SendSpawn gives clients nothing
        // else but the net id to tell them apart.
        for (auto& [id, other] : spawned_)
            if (other->sceneId == identity->sceneId) {
                LogError("scene id " + std::to_string(identity->sceneId) + " of '" + object->name() +
                         "' is taken by '" + other->object().name() + "'");
                return false;
            }
    }
    return SpawnIdentity(*identity, owner);
}

bool NetworkServer::SpawnIdentity(NetworkIdentity& identity, NetworkConnection* owner) {
    NetId id = nextNetId_++;
    // The id, owner and table entry are set before the OnStartServer calls, so a behaviour can
    // already be found by id and see its owner there.
    identity.netId_ = id;
    identity.isServer_ = true;
    identity.owner_ = owner;
    if (owner) owner->owned_.insert(id);
    spawned_[id] = &identity;
    for (NetworkBehaviour* b : identity.behaviours()) {
        b->OnStartServer();
        // OnStartServer may destroy the object, unspawn it, or even spawn it anew under another
        // id. Comparing with the id given here catches each case, and nothing more is sent from
        // this call.
        if (identity.destroyed() || identity.netId_ != id) return false;
    }
    // The full state carries whatever was set so far.
    for (NetworkBehaviour* b : identity.behaviours()) b->ClearDirty();
    // Connections that are not ready are passed over: MarkReady sends them the object later. The
    // host's own client is included here.
    for (auto& [cid, conn] : connections_)
        if (conn->ready_ && conn->open_) SendSpawn(*conn, identity);
    return true;
}

void NetworkServer::SpawnSceneObjects() {
    if (!active_) return;
    // Objects with an id are skipped, so one that a start hook has spawned already causes no
    // warning.
    for (NetworkIdentity* identity : manager_.runtime().scene().FindComponents<NetworkIdentity>(true))
        if (identity->sceneId != 0 && identity->netId_ == 0) Spawn(&identity->object());
}

bool NetworkServer::AddPlayerForConnection(NetworkConnection& conn, SceneObject* player) {
    if (!active_) {
        LogWarning("AddPlayerForConnection called where no server is active");
        return false;
    }
    if (!conn.open_) {
        LogWarning("AddPlayerForConnection: " + conn.Describe() + " is closed");
        return false;
    }
    if (conn.player_) {
        LogWarning("AddPlayerForConnection: " + conn.Describe() + " has a player already");
        return false;
    }
    auto* identity = player ? player->GetComponent<NetworkIdentity>() : nullptr;
    if (!identity) {
        LogError("AddPlayerForConnection: the player object has no NetworkIdentity");
        return false;
    }
    // Set before Spawn because SendSpawn compares player_ with the identity to set the player
    // flag.
    conn.player_ = identity;
    if (!Spawn(player, &conn)) {
        // Takes the assignment back, unless something called during Spawn has already changed it.
        if (conn.player_ == identity) conn.player_ = nullptr;
        return false;
    }
    return true;
}

void NetworkServer::Destroy(SceneObject* object) {
    if (!active_) {
        LogWarning("Destroy called where no server is active");
        return;
    }
    auto* identity = object ? object->GetComponent<NetworkIdentity>() : nullptr;
    if (!identity || !identity->isServer_) {
        LogWarning("Destroy: the object is not spawned by this server");
        return;
    }
    Unspawn(*identity, true, true);
}

void NetworkServer::OnIdentityDestroyed(NetworkIdentity& identity) {
    // The object is on its way out already, so Unspawn must not destroy it again; the clients
    // still have to be told.
    Unspawn(identity, false, true);
}

void NetworkServer::Unspawn(NetworkIdentity& identity, bool destroyObject, bool tellClients) {
    NetId id = identity.netId_;
    // The erase is also the guard against a second run: an object unspawned before has id 0, which
    // is never in the table because ids start at 1.
    if (!spawned_.erase(id)) return;
    if (tellClients) {
        NetWriter w;
        w.Write(uint32_t(id));
        for (auto& [cid, conn] : connections_)
            if (conn->ready_ && conn->open_ && !conn->local_) conn->SendRaw(wire::kDestroy, w.data());
    }
    // On a host the local client's copy is this object: stop it there first.
    if (identity.isClient_) manager_.client().OnIdentityDestroyed(identity);
    // Runs while the id, owner and isServer_ are still set, so behaviours can use them for the
    // last time.
    for (NetworkBehaviour* b : identity.behaviours()) b->OnStopServer();
    if (NetworkConnection* owner = identity.owner_) {
        owner->owned_.erase(id);
        if (owner->player_ == &identity) owner->player_ = nullptr;
    }
    identity.isServer_ = false;
    identity.netId_ = 0;
    identity.owner_ = nullptr;
    // Destruction comes last: if it leads back to OnIdentityDestroyed, the id is already 0 and
    // that call ends at the erase above.
    if (destroyObject && !identity.object().destroyed())
        manager_.runtime().scene().Destroy(&identity.object());
}

void NetworkServer::Accept(NetworkConnection& conn) {
    // An authenticator may answer late; a connection closed in the meantime must not be announced
    // to the manager.
    if (!conn.open_) return;
    conn.isAuthenticated = true;
    manager_.OnServerConnect(conn);
}

void NetworkServer::Reject(NetworkConnection& conn) {
    conn.isAuthenticated = false;
    // Flushes first, so that an answer the authenticator has queued still goes out. The empty
    // reason keeps the warning out of the log.
    CloseConnection(conn, "", true);
}

void NetworkServer::CloseConnection(NetworkConnection& conn, const std::string& reason, bool flushFirst) {
    // Makes a second close harmless, for example when a handler closes the connection and its
    // message is then refused too.
    if (!conn.open_) return;
    if (!reason.empty()) LogWarning("closing " + conn.Describe() + ": " + reason);
    if (flushFirst) conn.Flush();
    // Without flushFirst, messages still batched are not sent; Forget clears them.
    conn.transport_.Disconnect(conn.peer_, flushFirst);
    for (auto& ep : endpoints_)
        if (ep->transport.get() == &conn.transport_) ep->peers.erase(conn.peer_);
    Forget(conn);
}

void NetworkServer::Forget(NetworkConnection& conn) {
    // Erasing from connections_ below could otherwise destroy conn while it is still in use.
    auto keep = conn.shared_from_this();
    // Closed before the hook and the unspawning, so the broadcasts made there skip this
    // connection.
    conn.open_ = false;
    LogInfo("client disconnected: " + conn.Describe());
    manager_.OnServerDisconnect(conn);
    // Unspawn erases each id from owned_, so the loop needs a copy. An id that an earlier step has
    // already unspawned is not found and is skipped.
    for (NetId id : std::vector<NetId>(conn.owned_.begin(), conn.owned_.end()))
        if (NetworkIdentity* identity = FindSpawned(id)) Unspawn(*identity, true, true);
    conn.owned_.clear();
    conn.player_ = nullptr;
    conn.ready_ = false;
    for (auto& b : conn.batch_) b.clear();
    if (&conn == local_) local_ = nullptr;
    connections_.erase(conn.id_);
    // Keeps the object readable for a while after it closed; Receive drops it when the time is up.
    closed_.emplace_back(Now(), keep);
}

void NetworkServer::Send() {
    if (!active_) return;
    // The order carries data outward: changes join the connections' batches, the batches are
    // flushed, then the transports. Collecting changes later would leave them waiting for the next
    // Send.
    SendChanges();
    for (auto& [id, conn] : connections_) conn->Flush();
    for (auto& ep : endpoints_) ep->transport->Flush();
}

void NetworkServer::SendChanges() {
    NetWriter w;
    for (auto& [id, identity] : spawned_) {
        bool dirty = false;
        // A first pass over the masks, so an object without changes produces no message at all.
        for (NetworkBehaviour* b : identity->behaviours()) dirty |= b->dirtyMask() != 0;
        if (!dirty) continue;
        w.Clear();
        w.Write(uint32_t(id));
        for (NetworkBehaviour* b : identity->behaviours()) {
            if (!b->dirtyMask()) continue;
            // Only changed components are written, each with its index and a length patched in
            // afterwards as in SendSpawn.
            w.Write(uint8_t(b->behaviourIndex()));
            size_t at = w.size();
            w.Write(uint32_t(0));
            b->WriteChanges(w);
            w.PatchU32(at, uint32_t(w.size() - at - 4));
            // Cleared even when no client is ready: whoever joins later gets the full state from
            // MarkReady.
            b->ClearDirty();
        }
        // The host's own client shares these objects: it needs no copy of the change.
        for (auto& [cid, conn] : connections_)
            if (conn->ready_ && conn->open_ && !conn->local_) conn->SendRaw(wire::kState, w.data());
    }
}

void NetworkServer::SendRpc(NetworkIdentity& identity, bool includeOwner, NetworkConnection* target,
                            const NetWriter& payload) {
    // With a target, includeOwner plays no part: the call goes to that connection alone or is
    // dropped.
    if (target) {
        if (!target->open_ || !target->ready_) {
            LogWarning("targeted call to " + target->Describe() + ", which is not ready: dropped");
            return;
        }
        target->SendRaw(wire::kRpc, payload.data());
        return;
    }
    // Unlike state changes, calls also go to the host's own client, because sharing the object
    // does not run the call there.
    for (auto& [cid, conn] : connections_)
        if (conn->ready_ && conn->open_ && (includeOwner || conn.get() != identity.owner_))
            conn->SendRaw(wire::kRpc, payload.data());
}

void NetworkServer::SendStream(const NetWriter& payload, Channel channel, const NetworkConnection* skip) {
    // Leaves out the host's own client and the connection in skip; with a null skip every remote
    // client that is ready gets the message.
    for (auto& [cid, conn] : connections_)
        if (conn->ready_ && conn->open_ && !conn->local_ && conn.get() != skip)
            conn->SendRaw(wire::kStream, payload.data(), channel);
}

}  // namespace gh
