/*
 * Keeps a networked component's replicated fields and remote calls, and turns the fields into
 * bytes and back. Registration order gives each field its index, its bit in the 64-bit masks and
 * its place in the full state, so both ends must register alike. Full state carries every field,
 * while changes carry just the dirty ones, level by level. Field hooks fire after a whole read has
 * succeeded.
 */
#include "platform/net/NetworkBehaviour.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"

namespace gh {

NetworkIdentity* NetworkBehaviour::identity() const {
    // A failed lookup is not remembered, so an identity added later is still found.
    if (!identity_) identity_ = object().GetComponent<NetworkIdentity>();
    return identity_;
}

bool NetworkBehaviour::isServer() const {
    return identity() && identity()->isServer();
}
bool NetworkBehaviour::isClient() const {
    return identity() && identity()->isClient();
}
bool NetworkBehaviour::isLocalPlayer() const {
    return identity() && identity()->isLocalPlayer();
}
bool NetworkBehaviour::hasAuthority() const {
    return identity() && identity()->hasAuthority();
}
NetworkConnection* NetworkBehaviour::connectionToClient() const {
    return identity() ? identity()->connectionToClient() : nullptr;
}
NetId NetworkBehaviour::netId() const {
    return identity() ? identity()->netId() : 0;
}

void NetworkBehaviour::RegisterField(ReplicatedBase* field, int& index, std::type_index level) {
    if (fields_.size() >= 64) {
        LogError("a networked component has more than 64 replicated fields: the rest are not replicated");
        return;
    }
    // A new level starts when the type differs from the previous field's. Three fields of one
    // level followed by two of the next make levelStarts_ {0, 3}.
    if (fields_.empty() || level != lastLevel_) levelStarts_.push_back(fields_.size());
    lastLevel_ = level;
    index = int(fields_.size());
    fields_.push_back(field);
    allBits_ |= uint64_t(1) << index;
}

void NetworkBehaviour::RegisterCall(RemoteCallBase* call) {
    // FindCall goes by hash alone, so a second call with the same hash could never be reached.
    for (RemoteCallBase* c : calls_)
        if (c->hash() == call->hash()) {
            LogError("remote call " + call->name() + " is declared twice on one component");
            return;
        }
    calls_.push_back(call);
}

RemoteCallBase* NetworkBehaviour::FindCall(uint32_t hash) const {
    for (RemoteCallBase* c : calls_)
        if (c->hash() == hash) return c;
    return nullptr;
}

void NetworkBehaviour::WriteFullState(NetWriter& w) const {
    for (const ReplicatedBase* f : fields_) f->WriteValue(w);
}

void NetworkBehaviour::WriteChanges(NetWriter& w) const {
    for (size_t level = 0; level < levelStarts_.size(); ++level) {
        size_t end = level + 1 < levelStarts_.size() ? levelStarts_[level + 1] : fields_.size();
        // Each level repeats the whole mask before its own values. With levels starting at 0 and 3
        // and fields 1 and 4 dirty, this writes mask 18, field 1, mask 18 again, then field 4.
        w.Write(dirty_);
        for (size_t i = levelStarts_[level]; i < end; ++i)
            if (dirty_ & (uint64_t(1) << i)) fields_[i]->WriteValue(w);
    }
}

bool NetworkBehaviour::ReadFullState(NetReader& r) {
    for (ReplicatedBase* f : fields_)
        if (!f->ReadValue(r)) return false;
    FireHooks();
    return true;
}

// Mirrors WriteChanges level by level. On failure the values read so far stay in place, but no
// hook fires.
bool NetworkBehaviour::ReadChanges(NetReader& r) {
    for (size_t level = 0; level < levelStarts_.size(); ++level) {
        size_t end = level + 1 < levelStarts_.size() ? levelStarts_[level + 1] : fields_.size();
        uint64_t mask = 0;
        if (!r.Read(mask)) return false;
        if (mask & ~allBits_) {  // bits of fields this class does not have
            r.Fail();
            return false;
        }
        for (size_t i = levelStarts_[level]; i < end; ++i)
            if ((mask & (uint64_t(1) << i)) && !fields_[i]->ReadValue(r)) return false;
    }
    FireHooks();
    return true;
}

void NetworkBehaviour::FireHooks() {
    for (ReplicatedBase* f : fields_) {
        if (destroyed()) return;  // a hook may destroy the object
        f->FireHook();
    }
}

// The default refuses streams, and NetworkClient closes the connection on that answer.
bool NetworkBehaviour::OnStreamMessage(NetworkConnection&, NetReader&, bool) {
    return false;
}

// NetworkClient::HandleStream reads this header back in the same order before the component sees
// its payload.
void NetworkBehaviour::BeginStream(NetWriter& w) const {
    w.Write(uint32_t(netId()));
    w.Write(uint8_t(index_));
}

void NetworkBehaviour::SendStreamToServer(const NetWriter& payload, Channel channel) {
    NetworkManager* m = NetworkManager::Instance();
    if (m && m->client().isConnected()) m->client().SendStream(payload, channel);
}

void NetworkBehaviour::SendStreamToClients(const NetWriter& payload, Channel channel,
                                           const NetworkConnection* skip) {
    NetworkManager* m = NetworkManager::Instance();
    if (m && m->server().active()) m->server().SendStream(payload, channel, skip);
}

}  // namespace gh
