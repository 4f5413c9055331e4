/*
 * Runs the server's half of the network: it admits connections, acts on their messages and keeps
 * the clients' copies of spawned objects current. Receive polls the endpoints, whose events pass
 * through OnTransportEvent to HandlePacket and HandleMessage; Send writes what changed into the
 * connections' batches and then flushes them. A connection is first accepted, then ready, and
 * object traffic reaches it only from then on. While the server runs, a connection's end passes
 * through Forget and an object's through Unspawn, which keep connections_, spawned_ and the owner
 * links in step. Open comes first, since most entry points do nothing while active_ is false.
 */
#include "platform/net/ServerSide.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/Authenticator.h"
#include "platform/net/NetComponent.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/PacketCodec.h"
#include "platform/net/StreamViewers.h"

namespace gh {

namespace {
constexpr double kClosedLinger = 30;  // seconds a closed connection stays readable

double Now() {
    Runtime* rt = Runtime::CurrentOrNull();
    return rt ? rt->clock().realTime() : 0;
}
}  // namespace

ServerSide::ServerSide(NetworkManager& manager) : manager_(manager) {
    // Readers of client messages use this to turn a network id into an object; an id that isn't
    // spawned gives null. It captures this, so the ServerSide must stay where it was built.
    resolver_ = [this](NetworkId id) -> SceneObject* {
        NetObject* i = FindSpawned(id);
        return i ? &i->object() : nullptr;
    };
}

ServerSide::~ServerSide() = default;

uint64_t ServerSide::bytesSent() const {
    // Forget adds a leaving connection's count to endedBytesSent_, so the total still includes
    // clients that have gone.
    uint64_t total = endedBytesSent_;
    for (auto& [id, conn] : connections_) total += conn->bytesSent();
    return total;
}

uint64_t ServerSide::bytesReceived() const {
    uint64_t total = endedBytesReceived_;
    for (auto& [id, conn] : connections_) total += conn->bytesReceived();
    return total;
}

Connection* ServerSide::FindConnection(int connectionId) const {
    auto it = connections_.find(connectionId);
    return it == connections_.end() ? nullptr : it->second.get();
}

NetObject* ServerSide::FindSpawned(NetworkId id) const {
    auto it = spawned_.find(id);
    return it == spawned_.end() ? nullptr : it->second;
}

bool ServerSide::Open(std::unique_ptr<Transport> transport, uint16_t port, const NetSettings& settings) {
    if (active_) return false;
    settings_ = settings;
    // The settings and a fresh gate are in place before Listen, so they stay replaced even when
    // Listen fails. active_ is set last, so after a failure the server still counts as closed and
    // Open can be tried again.
    gate_ = AddressGate(settings_);
    if (!transport->Listen(port, settings_.transport)) return false;
    auto ep = std::make_unique<Endpoint>();
    ep->transport = std::move(transport);
    ep->local = false;
    endpoints_.push_back(std::move(ep));
    active_ = true;
    return true;
}

uint16_t ServerSide::AttachLocal(std::unique_ptr<Transport> local) {
    // The endpoint for the host's own client takes the transport settings Open stored, cut down to
    // a single connection. The caller gets the port that was bound, or 0 when listening failed.
    TransportSettings ts = settings_.transport;
    ts.maxConnections = 1;
    if (!local->Listen(0, ts)) return 0;
    uint16_t port = local->boundPort();
    auto ep = std::make_unique<Endpoint>();
    ep->transport = std::move(local);
    ep->local = true;
    endpoints_.push_back(std::move(ep));
    return port;
}

uint16_t ServerSide::boundPort() const {
    for (auto& ep : endpoints_)
        if (!ep->local) return ep->transport->boundPort();
    return 0;
}

void ServerSide::Stop() {
    if (!active_) return;
    // Spawned objects go; scene objects stay, no longer networked.
    std::vector<NetObject*> objects;
    // Copied out first, because Unspawn erases from spawned_ and would break a loop over it.
    for (auto& [id, netObject] : spawned_) objects.push_back(netObject);
    // Clients' objects first: a player that says goodbye still finds the world it tells.
    std::stable_partition(objects.begin(), objects.end(), [](NetObject* o) { return o->owner_ != nullptr; });
    // Clients get no destroy message for each object here; the goodbye below tells them that
    // everything ends.
    for (NetObject* netObject : objects) Unspawn(*netObject, netObject->presetId == 0, false);
    // The connections are closed by hand: CloseConnection would go on to Forget, which erases from
    // connections_ in the middle of this loop.
    for (auto& [id, conn] : connections_) {
        if (!conn->open_) continue;
        if (!conn->local_) SendGoodbye(*conn, EndReason::ServerStopped, Describe(EndReason::ServerStopped));
        conn->Flush();
        conn->open_ = false;
        conn->transport_.Disconnect(conn->peer_, true);
    }
    for (auto& ep : endpoints_) ep->transport->Shutdown();
    endpoints_.clear();
    connections_.clear();
    transformRounds_ = TransformRounds();
    changed_.clear();
    closed_.clear();
    local_ = nullptr;
    active_ = false;
}

void ServerSide::Receive() {
    if (!active_) return;
    // By index, since a handler run inside Poll may attach another endpoint and move the vector's
    // storage. The Endpoint itself is held by pointer, so ep stays good when the vector grows.
    for (size_t i = 0; i < endpoints_.size(); ++i) {
        Endpoint* ep = endpoints_[i].get();
        ep->transport->Poll([this, ep](const TransportEvent& ev) { OnTransportEvent(*ep, ev); });
        if (!active_) return;  // a handler stopped the server
    }
    // closed_ is filled in time order, so the sweep can stop at the first entry that is young
    // enough. With connections closed at 10 and 25, a sweep at 41 drops the first and keeps the
    // second.
    double now = Now();
    while (!closed_.empty() && now - closed_.front().first > kClosedLinger) closed_.pop_front();
    // Collected first, since Refuse erases from connections_. The shared pointers keep each
    // connection alive until its turn.
    std::vector<std::shared_ptr<Connection>> late;
    for (auto& [id, conn] : connections_)
        if (!conn->isAuthenticated && !conn->isLocal() && conn->isConnected() &&
            now - conn->connectedAt > settings_.authenticationTimeout)
            late.push_back(conn);
    for (auto& conn : late) Refuse(*conn, EndReason::ClosedByServer, "not authenticated in time");
}

// Counts the open remote connections, in all and from the same host; the host's own client takes
// no place. The newcomer isn't in connections_ yet, hence the >= tests: with a limit of 16, the
// sixteenth is let in and the seventeenth refused. The total is tested first, so a full server
// says so even to an address that has used up its own share.
EndReason ServerSide::AdmissionVerdict(const std::string& address) const {
    int total = 0, same = 0;
    const std::string host = AddressGate::HostOf(address);
    for (auto& [id, conn] : connections_) {
        if (conn->local_ || !conn->open_) continue;
        ++total;
        same += AddressGate::HostOf(conn->address_) == host;
    }
    if (total >= settings_.transport.maxConnections) return EndReason::ServerFull;
    if (same >= settings_.transport.maxConnectionsPerAddress) return EndReason::AddressFull;
    return EndReason::None;
}

const char* ServerSide::Describe(EndReason why) {
    switch (why) {
        case EndReason::ServerFull:
            return "server full";
        case EndReason::AddressFull:
            return "too many connections from your address";
        case EndReason::ServerStopped:
            return "the server stopped";
        default:
            return "closed by the server";
    }
}

// Each caller follows this with a flush before it disconnects, so the reason leaves ahead of the
// close.
void ServerSide::SendGoodbye(Connection& conn, EndReason why, const std::string& text) {
    NetWriter w;
    w.Write(uint8_t(why));
    w.Write(text);
    conn.SendRaw(wire::kGoodbye, w.data());
}

void ServerSide::RefuseNewPeer(Endpoint& ep, PeerId peer, const std::string& address, EndReason why,
                               const std::string& text) {
    ++refusals_;
    // One line a second at most, however fast refused peers come.
    double now = Now();
    // Say refusals come at 10.0, 10.2, 10.5 and 11.1 after a quiet spell: the first is logged, the
    // next two are only counted, and the last is logged with "(and 2 more)".
    if (now - refusalLoggedAt_ >= 1.0) {
        std::string more = refusalsUnlogged_ ? " (and " + std::to_string(refusalsUnlogged_) + " more)" : "";
        LogWarning("refused " + address + ": " + text + more);
        refusalLoggedAt_ = now;
        refusalsUnlogged_ = 0;
    } else {
        ++refusalsUnlogged_;
    }
    // A connection on the stack, used just to frame the goodbye. It never enters connections_ or
    // ep.peers, so later data from this peer finds no entry and is ignored. It isn't held by a
    // shared_ptr, so it must not be passed to HandlePacket or Forget, which call shared_from_this.
    Connection stranger(0, *this, *ep.transport, peer, address, settings_, false);
    SendGoodbye(stranger, why, text);
    stranger.Flush();
    ep.transport->Disconnect(peer, true);
}

void ServerSide::Refuse(Connection& conn, EndReason why, const std::string& text) {
    if (!conn.open_) return;
    SendGoodbye(conn, why, text);
    // The flush flag is needed here: without it the goodbye queued above could be lost.
    CloseConnection(conn, text, true);
}

void ServerSide::OnTransportEvent(Endpoint& ep, const TransportEvent& ev) {
    if (!active_) return;
    switch (ev.kind) {
        case TransportEvent::Kind::Connected: {
            // Remote peers are checked before they get an id, so a refused one never shows up as a
            // connection. The local endpoint skips both the address gate and the limits.
            if (!ep.local && !AdmitPeer(ep, ev.peer)) break;
            int id = nextConnection_++;
            auto conn = std::make_shared<Connection>(id, *this, *ep.transport, ev.peer,
                                                     ep.transport->PeerAddress(ev.peer), settings_, ep.local);
            // Entered in both maps before anyone hears of it: the authenticator or Accept may
            // close the connection at once, and CloseConnection and Forget need to find these
            // entries to remove them.
            connections_[id] = conn;
            ep.peers[ev.peer] = id;
            conn->connectedAt = Now();
            if (ep.local) local_ = conn.get();
            LogInfo("client connected: " + conn->Describe());
            // With no authenticator set, a connection counts as authenticated straight away.
            if (Authenticator* auth = manager_.authenticator())
                auth->OnServerAuthenticate(*conn);
            else
                Accept(*conn);
            break;
        }
        case TransportEvent::Kind::Data: {
            auto it = ep.peers.find(ev.peer);
            // A peer that was refused, or that CloseConnection has dropped, has no entry any more;
            // what it still sends is ignored.
            if (it == ep.peers.end()) return;
            auto conn = connections_.find(it->second);
            if (conn != connections_.end()) {
                conn->second->CountReceived(ev.data.size());
                HandlePacket(*conn->second, ev.data);
            }
            break;
        }
        case TransportEvent::Kind::Disconnected: {
            auto it = ep.peers.find(ev.peer);
            if (it == ep.peers.end()) return;
            int id = it->second;
            // CloseConnection removes the entry itself, so an entry found here belongs to a
            // connection that the server didn't close. That way Forget runs once for each
            // connection, whichever side ended it.
            ep.peers.erase(it);
            auto conn = connections_.find(id);
            if (conn != connections_.end()) Forget(*conn->second);
            break;
        }
    }
}

void ServerSide::HandlePacket(Connection& conn, std::span<const uint8_t> packet) {
    // A handler may close this connection, and Forget then erases it from connections_. This
    // reference keeps it alive until the function returns.
    auto keep = conn.shared_from_this();
    // Set false by RecordFailedAuthentication: whatever such a client still sends is dropped
    // unread.
    if (!conn.reading_) return;
    // The host's own client is trusted; every other client has a budget.
    const bool limited = !conn.local_;
    // One time for the whole packet, so each of its messages is charged to the budget at the same
    // moment.
    const double now = Now();
    LogQuota::Scope charge(manager_.runtime().log(), limited ? &conn.logQuota_ : nullptr, now);
    std::span<const uint8_t> body;
    std::string error;
    size_t maxBody = settings_.transport.maxPacketSize;
    // The smaller limit wins for remote clients, and it applies to the unpacked size of a
    // compressed body as well.
    if (limited) maxBody = std::min(maxBody, settings_.maxClientPacketBody);
    // A compressed body is unpacked into a buffer of its own: handlers may send meanwhile.
    std::vector<uint8_t> own;
    bool compact = false;
    if (!PacketCodec::Decode(packet, own, maxBody, body, compact, error)) {
        CloseConnection(conn, error, false);
        return;
    }
    uint16_t id = 0;
    std::span<const uint8_t> payload;
    if (limited) {
        // Counted before any runs: a packet of compressed repeats costs nothing but this walk.
        MessageCursor counter(body, compact);
        // The walk runs no handler. With a limit of 100 messages, the 101st closes the connection
        // before even the first has had an effect.
        int count = 0;
        while (counter.Next(id, payload))
            if (++count > settings_.maxMessagesPerPacket) {
                CloseConnection(
                    conn,
                    "packet of more than " + std::to_string(settings_.maxMessagesPerPacket) + " messages",
                    false);
                return;
            }
    }
    MessageCursor cursor(body, compact);
    // Tested again before each message, since the one before may have closed the connection,
    // stopped its reading or stopped the server. The messages left in the packet are then dropped.
    while (conn.open_ && conn.reading_ && active_ && cursor.Next(id, payload)) {
        // Only this message is skipped. If the budget check closed the connection instead, the
        // loop condition sees that and ends.
        if (limited && !TakeMessageBudget(conn, now)) continue;
        std::string reason;
        if (!HandleMessage(conn, id, payload, reason)) {
            CloseConnection(conn, reason, false);
            return;
        }
    }
    // Messages ahead of the bad header have already run by now. A connection that was closed on
    // the way needs no second reason.
    if (cursor.malformed() && conn.open_ && conn.reading_) CloseConnection(conn, "malformed packet", false);
}

// True when the message may run. Dropped messages are counted by the whole second they fall in,
// and only seconds in a row add up. Drops at 10.2, 10.8, 11.1 and 13.0 make the count 1, 1, 2 and
// then 1 again. With overBudgetSecondsAllowed at 3, a client over its rate in seconds 10, 11 and
// 12 is closed at the first drop of second 12.
bool ServerSide::TakeMessageBudget(Connection& conn, double now) {
    if (conn.messageBudget_.Take(now)) return true;
    auto second = static_cast<long long>(std::floor(now));
    // The warning and the count come once a second; further drops in the same second are silent.
    if (second != conn.lastOverBudgetSecond_) {
        conn.overBudgetSeconds_ = second == conn.lastOverBudgetSecond_ + 1 ? conn.overBudgetSeconds_ + 1 : 1;
        conn.lastOverBudgetSecond_ = second;
        std::string rate = std::to_string(int(settings_.messagesPerSecond)) + " messages a second";
        if (conn.overBudgetSeconds_ >= settings_.overBudgetSecondsAllowed) {
            CloseConnection(
                conn,
                "sent more than " + rate + " for " + std::to_string(conn.overBudgetSeconds_) + " seconds",
                false);
            return false;
        }
        LogWarning("dropping messages from " + conn.Describe() + ": more than " + rate);
    }
    return false;
}

bool ServerSide::AdmitPeer(Endpoint& ep, PeerId peer) {
    std::string address = ep.transport->PeerAddress(peer);
    // Every attempt costs its address, a refused one too: churn against a full server runs out.
    std::string text;
    switch (gate_.Admit(AddressGate::HostOf(address), Now())) {
        case AddressGate::Verdict::Admit:
            break;
        case AddressGate::Verdict::TooManyConnections:
            text = "too many new connections from your address; try again later";
            break;
        case AddressGate::Verdict::TooManyFailures:
            text = "too many wrong passwords from your address; try again later";
            break;
    }
    // A refusal by the gate brings its own text and goes out as ClosedByServer. Only a peer that
    // passed the gate is measured against the connection limits.
    EndReason why = text.empty() ? AdmissionVerdict(address) : EndReason::ClosedByServer;
    if (why == EndReason::None) return true;
    RefuseNewPeer(ep, peer, address, why, text.empty() ? Describe(why) : text);
    return false;
}

// Returning false makes HandlePacket close the connection with reason as its text. A message that
// is merely dropped returns true, so false is kept for input the connection should not survive.
bool ServerSide::HandleMessage(Connection& conn, uint16_t id, std::span<const uint8_t> payload,
                               std::string& reason) {
    NetReader r(payload, &resolver_);
    // This test covers the built-in ids alone; ids from kFirstUserMessageId up go straight to
    // handlers_ together with the connection.
    if (id < kFirstUserMessageId) {
        if (!conn.isAuthenticated) {
            reason = "refused message " + std::to_string(id) + " from a connection that is not authenticated";
            return false;
        }
        switch (id) {
            case wire::kReady:
                return HandleReady(conn, r, reason);
            case wire::kCommand:
                return HandleCommand(conn, r, reason);
            case wire::kStream:
                return HandleStream(conn, r, reason);
            case wire::kRoundAck: {
                uint16_t round = 0, before = 0;
                // Exactly two 16-bit numbers: missing bytes and extra bytes both count as
                // malformed.
                if (!r.Read(round) || !r.Read(before) || !r.atEnd()) {
                    reason = "malformed round acknowledgement";
                    return false;
                }
                transformRounds_.Acknowledge(conn.id_, round, before);
                return true;
            }
            default:
                // Spawning, destroying and replicated state only ever come from the server.
                reason = "message " + std::to_string(id) + " is not one a client may send";
                return false;
        }
    }
    return handlers_.Dispatch(id, conn, r, reason);
}

bool ServerSide::HandleCommand(Connection& conn, NetReader& r, std::string& reason) {
    // The same three fields, in the same order, as RemoteCallBase::Begin writes; the arguments
    // stay in the reader for Run.
    uint32_t networkId = 0, hash = 0;
    uint8_t index = 0;
    if (!r.Read(networkId) || !r.Read(index) || !r.Read(hash)) {
        reason = "malformed command";
        return false;
    }
    NetObject* netObject = FindSpawned(networkId);
    // Common when the object was destroyed while the command travelled; silent, since a
    // packet can hold thousands of these.
    if (!netObject) return true;
    const auto& netComponents = netObject->netComponents();
    // A missing object is a matter of timing and passes quietly, but a live object without this
    // component or call is an error in the message itself, so the connection is closed.
    if (index >= netComponents.size()) {
        reason = "command for a component '" + netObject->object().name() + "' does not have";
        return false;
    }
    RemoteCallBase* call = netComponents[index]->FindCall(hash);
    if (!call) {
        reason = "command that '" + netObject->object().name() + "' does not declare";
        return false;
    }
    // FindCall can return a call of another kind too, so a broadcast or targeted call named by a
    // client has to be stopped here before it runs.
    if (call->kind() != CallKind::Command) {
        LogError(std::string(call->KindName()) + " " + call->name() + " arrived at the server: dropped");
        return true;
    }
    // Tested before Run, so the arguments of a refused command aren't even decoded. A command
    // declared with AnyClient has requiresOwner() false and passes whoever owns the object.
    if (call->requiresOwner() && netObject->owner_ != &conn) {
        LogWarning("refused command " + call->name() + " on '" + netObject->object().name() + "' from " +
                   conn.Describe() + ": it does not own the object");
        return true;
    }
    // Run decodes every argument before it calls the handler, so neither of the two failures
    // leaves a command half done.
    switch (call->Run(conn, r)) {
        case CallOutcome::Ran:
            return true;
        case CallOutcome::NonFinite:
            // A bad value is refused, not punished: the connection stays.
            if (conn.MayWarn("non-finite", manager_.runtime().clock().realTime()))
                LogWarning("refused command " + call->name() + " from " + conn.Describe() +
                           ": an argument is not a finite number");
            return true;
        case CallOutcome::Malformed:
            break;
    }
    reason = "malformed arguments of command " + call->name();
    return false;
}

bool ServerSide::HandleStream(Connection& conn, NetReader& r, std::string& reason) {
    uint32_t networkId = 0;
    uint8_t index = 0;
    if (!r.Read(networkId) || !r.Read(index)) {
        reason = "malformed stream message";
        return false;
    }
    const double now = manager_.runtime().clock().realTime();
    // Taken before the object is looked up, so messages for objects that are gone use up the share
    // too. Going over it loses the message but not the connection.
    if (!conn.TakeStreamShare(now, settings_.maxStreamMessagesPerSecond)) {
        if (conn.MayWarn("streams", now))
            LogWarning("dropped stream messages from " + conn.Describe() + ": more than " +
                       std::to_string(settings_.maxStreamMessagesPerSecond) + " a second");
        return true;
    }
    NetObject* netObject = FindSpawned(networkId);
    if (!netObject) return true;
    const auto& netComponents = netObject->netComponents();
    // The index is tested first, which keeps the lookup after it in range.
    if (index >= netComponents.size() || !netComponents[index]->OnStreamMessage(conn, r, true)) {
        reason = "malformed stream message for '" + netObject->object().name() + "'";
        return false;
    }
    return true;
}

bool ServerSide::HandleReady(Connection& conn, NetReader& r, std::string& reason) {
    // Clients from before the version was sent send nothing: they speak version 1.
    uint32_t version = 1;
    // An empty payload leaves version at 1; any other has to be one 32-bit number with nothing
    // behind it.
    if (r.remaining() > 0 && (!r.Read(version) || !r.atEnd())) {
        reason = "malformed ready message";
        return false;
    }
    if (version != kProtocolVersion) {
        Refuse(conn, EndReason::ClosedByServer,
               "this server speaks network version " + std::to_string(kProtocolVersion) + " and the game " +
                   std::string(version < kProtocolVersion ? "is older" : "is newer") + " (version " +
                   std::to_string(version) + "): play the same version of the game as the server");
        // True although the client was turned away: Refuse has already sent the goodbye and closed
        // it, and the loop in HandlePacket stops on open_.
        return true;
    }
    MarkReady(conn);
    return true;
}

void ServerSide::MarkReady(Connection& conn) {
    // A repeated ready message changes nothing; otherwise the client would be sent each object
    // twice.
    if (conn.ready_) return;
    // Raised before the states are sent, because spawns and calls skip a connection that isn't
    // ready. What OnConnectionReady spawns below therefore reaches this client as well.
    conn.ready_ = true;
    // It spoke this server's version: it reads the compact message headers.
    conn.UseCompactHeaders();
    // A late joiner gets every object with its full state.
    for (auto& [id, netObject] : spawned_) SendSpawn(conn, *netObject);
    // These states may hold text changes that the other clients haven't been sent yet. If a text
    // went out last as "ab" and is now "abc", this client already has "abc", and a difference from
    // "ab" would not fit. The flag makes the next SendChanges send it whole texts instead.
    conn.tookFullStates_ = true;
    manager_.OnConnectionReady(conn);
}

void ServerSide::SendSpawn(Connection& conn, NetObject& netObject) {
    NetWriter w;
    w.Write(uint32_t(netObject.networkId_));
    w.Write(netObject.presetId);
    // The client learns what to show from one of two names: the preset id for a scene object, or
    // the template name when that id is 0.
    w.Write(netObject.presetId ? std::string() : netObject.templateName());
    // Worked out for each receiver: 1 if it owns the object, 2 if the object is its player. A
    // player spawned through AssignPlayer carries 3 to its own client and 0 to the rest.
    uint8_t flags = (netObject.owner_ == &conn ? 1 : 0) | (conn.player_ == &netObject ? 2 : 0);
    w.Write(flags);
    w.Write(netObject.transform().position());
    w.Write(netObject.transform().rotation());
    const auto& netComponents = netObject.netComponents();
    w.Write(uint8_t(netComponents.size()));
    for (NetComponent* b : netComponents) {
        size_t at = w.size();
        // A placeholder for the length, filled in once the state is written. With at = 40 and a
        // state of 10 bytes the size becomes 54, and 54 - 40 - 4 gives 10.
        w.Write(uint32_t(0));
        b->WriteFullState(w);
        w.PatchU32(at, uint32_t(w.size() - at - 4));
    }
    conn.SendRaw(wire::kSpawn, w.data());
}

bool ServerSide::Spawn(SceneObject* object, Connection* owner) {
    if (!active_) {
        LogWarning("Spawn called where no server is active");
        return false;
    }
    if (!object || object->destroyed()) {
        LogError("Spawn called without an object");
        return false;
    }
    auto* netObject = object->GetComponent<NetObject>();
    if (!netObject) {
        LogError("cannot spawn '" + object->name() + "': it has no NetObject");
        return false;
    }
    // A network id of 0 marks an object that isn't spawned; Unspawn sets it back to 0, after which
    // the object can be spawned again.
    if (netObject->networkId_ != 0) {
        LogWarning("'" + object->name() + "' is spawned already");
        return false;
    }
    if (netObject->presetId == 0) {
        std::string name = netObject->templateName();
        // Having a name isn't enough: the template registered under it must be the very one the
        // object was made from, because SendSpawn tells clients nothing but the name.
        if (name.empty() || object->runtime().templates().Find(name) != object->sourceTemplate()) {
            LogError("cannot spawn '" + object->name() + "': it was not made from a registered template");
            return false;
        }
    } else {
        // Clients know a scene object by its preset id, so two spawned objects can't share one.
        for (auto& [id, other] : spawned_)
            if (other->presetId == netObject->presetId) {
                LogError("preset id " + std::to_string(netObject->presetId) + " of '" + object->name() +
                         "' is taken by '" + other->object().name() + "'");
                return false;
            }
    }
    return SpawnNetObject(*netObject, owner);
}

bool ServerSide::SpawnNetObject(NetObject& netObject, Connection* owner) {
    // Ids count upwards, so a late command for a destroyed object doesn't land on the one spawned
    // next.
    NetworkId id = nextNetId_++;
    netObject.networkId_ = id;
    netObject.isServer_ = true;
    netObject.owner_ = owner;
    netObject.server_ = this;
    netObject.changesQueued_ = false;
    netObject.ShareIdentity();
    if (owner) owner->owned_.insert(id);
    // The identity, the owner link and this entry are all in place before the start hooks run, so
    // a hook can already look the object up or unspawn it.
    spawned_[id] = &netObject;
    for (NetComponent* b : netObject.netComponents()) {
        b->OnStartServer();
        // A hook may have destroyed or unspawned the object, or even spawned it anew under another
        // id. In each case this spawn is over and no client is told about it.
        if (netObject.destroyed() || netObject.networkId_ != id) return false;
    }
    // The full state carries whatever was set so far.
    for (NetComponent* b : netObject.netComponents()) b->ClearChanged();
    // The host's own client gets this message too, unlike the state and destroy messages.
    // Connections that aren't ready yet get the object later, from MarkReady.
    for (auto& [cid, conn] : connections_)
        if (conn->ready_ && conn->open_) SendSpawn(*conn, netObject);
    return true;
}

// Objects that already have a network id are passed over, so calling this again spawns just the
// scene objects that are new or were unspawned.
void ServerSide::SpawnSceneObjects() {
    if (!active_) return;
    for (NetObject* netObject : manager_.runtime().scene().FindComponents<NetObject>(true))
        if (netObject->presetId != 0 && netObject->networkId_ == 0) Spawn(&netObject->object());
}

bool ServerSide::AssignPlayer(Connection& conn, SceneObject* player) {
    if (!active_) {
        LogWarning("AssignPlayer called where no server is active");
        return false;
    }
    if (!conn.open_) {
        LogWarning("AssignPlayer: " + conn.Describe() + " is closed");
        return false;
    }
    if (conn.player_) {
        LogWarning("AssignPlayer: " + conn.Describe() + " has a player already");
        return false;
    }
    auto* netObject = player ? player->GetComponent<NetObject>() : nullptr;
    if (!netObject) {
        LogError("AssignPlayer: the player object has no NetObject");
        return false;
    }
    // Set ahead of Spawn, so that SendSpawn can mark the object as the player and the start hooks
    // already find it on the connection.
    conn.player_ = netObject;
    if (!Spawn(player, &conn)) {
        // Undone only if it is still this object, since a hook may have cleared or replaced the
        // player in the meantime.
        if (conn.player_ == netObject) conn.player_ = nullptr;
        return false;
    }
    return true;
}

void ServerSide::Destroy(SceneObject* object) {
    if (!active_) {
        LogWarning("Destroy called where no server is active");
        return;
    }
    auto* netObject = object ? object->GetComponent<NetObject>() : nullptr;
    if (!netObject || !netObject->isServer_) {
        LogWarning("Destroy: the object is not spawned by this server");
        return;
    }
    Unspawn(*netObject, true, true);
}

void ServerSide::OnNetObjectDestroyed(NetObject& netObject) {
    // The object is on its way out already, so it isn't destroyed a second time.
    Unspawn(netObject, false, true);
}

// Takes an object off the network: clients first, then the stop hooks, then the links to its
// owner, and its identity last. destroyObject also removes it from the scene; tellClients is false
// only when the whole server stops.
void ServerSide::Unspawn(NetObject& netObject, bool destroyObject, bool tellClients) {
    NetworkId id = netObject.networkId_;
    // Erasing comes first and doubles as the guard: if a hook or the scene's destruction leads
    // back here, nothing is found and the call ends.
    if (!spawned_.erase(id)) return;
    if (tellClients) {
        NetWriter w;
        w.Write(uint32_t(id));
        for (auto& [cid, conn] : connections_)
            if (conn->ready_ && conn->open_ && !conn->local_) conn->SendRaw(wire::kDestroy, w.data());
    }
    // On a host the local client's copy is this object: stop it there first.
    if (netObject.isClient_) manager_.client().OnNetObjectDestroyed(netObject);
    // The hooks run while the network id and the owner are still set, so they can still use both.
    for (NetComponent* b : netObject.netComponents()) b->OnStopServer();
    if (Connection* owner = netObject.owner_) {
        // Without this the connection would keep the id of an object that is gone, and a pointer
        // to it as its player.
        owner->owned_.erase(id);
        if (owner->player_ == &netObject) owner->player_ = nullptr;
    }
    netObject.isServer_ = false;
    netObject.networkId_ = 0;
    netObject.owner_ = nullptr;
    netObject.server_ = nullptr;
    netObject.changesQueued_ = false;
    netObject.ShareIdentity();
    // Last of all, once the object carries no trace of the server.
    if (destroyObject && !netObject.object().destroyed())
        manager_.runtime().scene().Destroy(&netObject.object());
}

void ServerSide::Accept(Connection& conn) {
    if (!conn.open_) return;
    // Reported before isAuthenticated is set, so a second Accept of the same connection doesn't
    // count again.
    if (!conn.isAuthenticated && !conn.local_) gate_.Authenticated(AddressGate::HostOf(conn.address()));
    conn.isAuthenticated = true;
    manager_.OnConnectionAccepted(conn);
}

void ServerSide::Reject(Connection& conn) {
    conn.isAuthenticated = false;
    // An empty reason writes no warning, and no goodbye is added. The flush still lets out what
    // was queued for the client before the rejection.
    CloseConnection(conn, "", true);
}

void ServerSide::RecordFailedAuthentication(Connection& conn) {
    // Stops the reading but leaves the connection open, so an answer can still be sent. If nobody
    // closes it, Receive does so when authenticationTimeout has passed.
    conn.reading_ = false;
    conn.isAuthenticated = false;
    if (conn.local_) return;
    std::string host = AddressGate::HostOf(conn.address());
    if (gate_.Failed(host, Now()))
        LogWarning("refusing " + host + " for " + std::to_string(int(settings_.failedAuthenticationBlock)) +
                   " seconds: " + std::to_string(settings_.failedAuthenticationsAllowed) +
                   " failed authentications within " +
                   std::to_string(int(settings_.failedAuthenticationWindow)) + " seconds");
}

void ServerSide::CloseConnection(Connection& conn, const std::string& reason, bool flushFirst) {
    if (!conn.open_) return;
    // Once per connection, so never held back.
    LogQuota::Scope uncharged(manager_.runtime().log(), nullptr, 0);
    if (!reason.empty()) LogWarning("closing " + conn.Describe() + ": " + reason);
    // What is queued must leave before the disconnect. After a protocol error flushFirst is false,
    // and the queue is dropped.
    if (flushFirst) conn.Flush();
    conn.transport_.Disconnect(conn.peer_, flushFirst);
    // A connection knows its transport but not its endpoint, hence the search. With the peer's
    // entry gone, a Disconnected event that comes later can't start a second Forget.
    for (auto& ep : endpoints_)
        if (ep->transport.get() == &conn.transport_) ep->peers.erase(conn.peer_);
    Forget(conn);
}

// The single end of a connection while the server runs, reached from CloseConnection and from the
// transport's Disconnected event. It settles the counters, tells the manager, removes what the
// client owned and takes the connection out of the maps.
void ServerSide::Forget(Connection& conn) {
    auto keep = conn.shared_from_this();
    // Lowered first: the hooks and the Unspawn calls below send to open connections, and this one
    // must get nothing more. It also makes a CloseConnection from inside a hook return at once.
    conn.open_ = false;
    conn.logQuota_.Report(manager_.runtime().log());
    LogInfo("client disconnected: " + conn.Describe());
    endedBytesSent_ += conn.bytesSent();
    endedBytesReceived_ += conn.bytesReceived();
    // Called while the player and the owned objects still exist, so the manager can look at them.
    manager_.OnConnectionEnded(conn);
    // A copy, because Unspawn erases from owned_. Each id is looked up again, since the stop hooks
    // of one object may have removed another. Scene objects the client owned are destroyed as
    // well, not just unspawned.
    for (NetworkId id : std::vector<NetworkId>(conn.owned_.begin(), conn.owned_.end()))
        if (NetObject* netObject = FindSpawned(id)) Unspawn(*netObject, true, true);
    conn.owned_.clear();
    conn.player_ = nullptr;
    conn.ready_ = false;
    conn.DropQueued();
    transformRounds_.Forget(conn.id_);
    if (&conn == local_) local_ = nullptr;
    connections_.erase(conn.id_);
    // The shared pointer keeps the connection alive for kClosedLinger seconds, so a reference held
    // a little longer still points at something.
    closed_.emplace_back(Now(), keep);
}

void ServerSide::Send() {
    if (!active_) return;
    // The time of the last call is kept because RoundStarted asks whether a client's round began
    // between that call and this one.
    const double now = Now(), previous = lastSend_;
    lastSend_ = now;
    // Changes and transform rounds go into the batches first; the flushes below then carry them
    // out in the same call.
    SendChanges();
    transformRounds_.Send(connections_, now, settings_);
    // A ready client's batches wait for its round, so what a few frames brought shares one
    // datagram, its headers and acknowledgements, and what goes to every client at once is
    // compressed and sent over the frames of a round, not all in one. The handshake, the host's
    // own client and a backlog past the hold limit go at once.
    for (auto& [id, conn] : connections_)
        if (!conn->ready_ || conn->local_ || conn->queuedBytes() >= settings_.holdLimit ||
            StreamViewers::RoundStarted(id, previous, now, settings_.streamRoundInterval))
            conn->Flush();
    for (auto& ep : endpoints_) ep->transport->Flush();
}

void ServerSide::SendChanges() {
    // [for the owner][against the values sent last]
    NetWriter written[2][2];
    // One object's changes; for any connection but the owner's, without the fields kept to the
    // owner. False when nothing is left to send.
    auto write = [](NetWriter& w, uint32_t id, NetObject& netObject, bool forOwner, bool againstSent) {
        w.Clear();
        w.Write(id);
        bool any = false;
        for (NetComponent* b : netObject.netComponents()) {
            // The owner gets all changed fields, the others all but the owner's own. If fields 1
            // and 4 changed and 4 is kept to the owner, the owner's message has both and the
            // others' has just 1.
            const uint64_t mask = forOwner ? ~uint64_t(0) : ~b->ownerOnlyMask();
            if (!(b->changedMask() & mask)) continue;
            w.Write(uint8_t(b->componentIndex()));
            size_t at = w.size();
            w.Write(uint32_t(0));
            b->WriteChanges(w, mask, againstSent);
            w.PatchU32(at, uint32_t(w.size() - at - 4));
            any = true;
        }
        return any;
    };
    // Rebuilt on each call, so the loop over objects needn't test every connection again for each
    // of them.
    remoteReady_.clear();
    // The host's own client shares these objects: it needs no copy of the change.
    for (auto& [cid, conn] : connections_)
        if (conn->ready_ && conn->open_ && !conn->local_) remoteReady_.push_back(conn.get());
    // Only objects that said they changed are looked at, in id order as clients always got them.
    std::swap(sending_, changed_);
    std::sort(sending_.begin(), sending_.end());
    // After the swap changed_ is empty, so an object that reports a change during this loop waits
    // for the next call and can't disturb the list being walked.
    for (NetworkId id : sending_) {
        NetObject* netObject = FindSpawned(id);
        if (!netObject) continue;  // gone since
        // Lowered even if nothing turns out to have changed, so the object can be queued again.
        netObject->changesQueued_ = false;
        bool dirty = false, ownerOnly = false, differences = false;
        for (NetComponent* b : netObject->netComponents()) {
            dirty |= b->changedMask() != 0;
            ownerOnly |= (b->changedMask() & b->ownerOnlyMask()) != 0;
            differences |= (b->changedMask() & b->differenceMask()) != 0;
        }
        if (!dirty) continue;
        Connection* owner = netObject->ownerConnection();
        const bool forOthers = write(written[0][1], uint32_t(id), *netObject, false, true);
        // Written separately only when a field kept to the owner changed; otherwise the owner gets
        // the same bytes as the rest.
        const bool forOwner =
            ownerOnly && owner && write(written[1][1], uint32_t(id), *netObject, true, true);
        // Written on first need: a client that took full states this frame gets whole texts.
        bool wholeWritten[2] = {!differences, !differences};
        auto whole = [&](bool toOwner) -> const NetWriter& {
            // If no text field changed, both forms would be the same, so the flags start out true
            // and the message already written is used.
            if (!wholeWritten[toOwner]) {
                write(written[toOwner][0], uint32_t(id), *netObject, toOwner, false);
                wholeWritten[toOwner] = true;
            }
            return written[toOwner][differences ? 0 : 1];
        };
        for (Connection* conn : remoteReady_) {
            // When the only changes are kept to the owner, forOthers is false and forOwner true:
            // the owner gets its message and the next line skips everyone else.
            const bool toOwner = forOwner && conn == owner;
            if (!toOwner && !forOthers) continue;
            const NetWriter& w = conn->tookFullStates_ ? whole(toOwner) : written[toOwner][1];
            conn->SendRaw(wire::kState, w.data());
        }
        // Done once all clients have been served, and also when there are none, so that changes
        // don't pile up on an empty server.
        for (NetComponent* b : netObject->netComponents()) b->ClearChanged();
    }
    sending_.clear();
    // Lowered after the last object, since a new client needs whole texts for each object in this
    // pass. From the next call on it gets differences like the others.
    for (auto& [cid, conn] : connections_) conn->tookFullStates_ = false;
}

void ServerSide::QueueChanges(NetObject& netObject) {
    // The id is kept, not the pointer: the object may be gone before SendChanges gets to it.
    changed_.push_back(netObject.networkId_);
}

// A target narrows the call to one connection and includeOwner is then ignored. Without one, it
// goes to each ready client, the host's own included, since handlers have to run there too.
void ServerSide::SendCall(NetObject& netObject, bool includeOwner, Connection* target,
                          const NetWriter& payload) {
    if (target) {
        // Not held back until the client is ready: the call is lost, with a warning.
        if (!target->open_ || !target->ready_) {
            LogWarning("targeted call to " + target->Describe() + ", which is not ready: dropped");
            return;
        }
        target->SendRaw(wire::kCall, payload.data());
        return;
    }
    for (auto& [cid, conn] : connections_)
        if (conn->ready_ && conn->open_ && (includeOwner || conn.get() != netObject.owner_))
            conn->SendRaw(wire::kCall, payload.data());
}

// For remote clients, since the host's own shares the server's objects. With skip null, no one is
// left out.
void ServerSide::SendStream(const NetWriter& payload, Channel channel, const Connection* skip) {
    for (auto& [cid, conn] : connections_)
        if (conn->ready_ && conn->open_ && !conn->local_ && conn.get() != skip)
            conn->SendRaw(wire::kStream, payload.data(), channel);
}

// Does nothing, and says nothing, for a client that isn't ready, is closed or is the host's own.
void ServerSide::SendStreamTo(Connection& conn, const NetWriter& payload, Channel channel) {
    if (conn.ready_ && conn.open_ && !conn.local_) conn.SendRaw(wire::kStream, payload.data(), channel);
}

}  // namespace gh
