/*
 * Tracks a component's replicated fields and remote calls, and turns them into full states or
 * change payloads and back. Each field gets a bit by order of registration; MarkChanged sets it in
 * dirty_, WriteChanges picks fields by it, and ClearChanged drops it once the changes are out.
 * Reader and writer walk the same fields in the same order, so both peers must register them
 * alike. The stream helpers bypass this state and go straight to the client or server side.
 */
#include "platform/net/NetComponent.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetworkManager.h"

namespace gh {

NetObject* NetComponent::netObject() const {
    // Only a found object is remembered; while there is none, each call looks again.
    if (!netObject_) netObject_ = object().GetComponent<NetObject>();
    return netObject_;
}

const NetIdentity& NetComponent::LookUpIdentity() const {
    const NetObject* o = netObject();
    // Stored in a member because the caller gets a reference; the next lookup overwrites it.
    lookedUp_ = o ? o->identity() : NetIdentity{};
    return lookedUp_;
}

void NetComponent::RegisterField(ReplicatedBase* field, int& index, std::type_index level,
                                 bool sendsDifferences) {
    // Each field needs its own bit in the 64-bit masks, so 63 is the last usable index.
    if (fields_.size() >= 64) {
        LogError("a networked component has more than 64 replicated fields: the rest are not replicated");
        return;
    }
    // A new level starts where the declaring class changes: three fields of a base and two of a
    // derived class give starts 0 and 3. Fields of one class must therefore register in one run.
    if (fields_.empty() || level != lastLevel_) levelStarts_.push_back(fields_.size());
    lastLevel_ = level;
    index = int(fields_.size());
    fields_.push_back(field);
    allBits_ |= uint64_t(1) << index;
    if (sendsDifferences) differenceBits_ |= uint64_t(1) << index;
}

void NetComponent::RegisterCall(RemoteCallBase* call) {
    // FindCall returns the first match, so a second call with the same hash could never be
    // reached.
    for (RemoteCallBase* c : calls_)
        if (c->hash() == call->hash()) {
            LogError("remote call " + call->name() + " is declared twice on one component");
            return;
        }
    calls_.push_back(call);
}

RemoteCallBase* NetComponent::FindCall(uint32_t hash) const {
    for (RemoteCallBase* c : calls_)
        if (c->hash() == hash) return c;
    return nullptr;
}

void NetComponent::WriteFullState(NetWriter& w) const {
    for (const ReplicatedBase* f : fields_) f->WriteValue(w);
}

void NetComponent::WriteChanges(NetWriter& w, uint64_t mask, bool againstSent) const {
    // dirty_ is only read here, so the same changes can be written for several connections with
    // different masks before ClearChanged.
    const uint64_t bits = dirty_ & mask;
    for (size_t level = 0; level < levelStarts_.size(); ++level) {
        size_t end = level + 1 < levelStarts_.size() ? levelStarts_[level + 1] : fields_.size();
        // Every level repeats the whole mask, not just its own bits. With starts 0 and 3 and
        // fields 1 and 3 dirty, the payload is mask 10, field 1, mask 10, field 3.
        w.Write(bits);
        for (size_t i = levelStarts_[level]; i < end; ++i)
            if (bits & (uint64_t(1) << i)) fields_[i]->WriteChange(w, againstSent);
    }
}

void NetComponent::QueueChanges() {
    if (NetObject* o = netObject()) o->QueueChanges();
}

void NetComponent::MarkChangesSent() {
    const uint64_t bits = dirty_ & differenceBits_;
    for (size_t i = 0; i < fields_.size(); ++i)
        if (bits & (uint64_t(1) << i)) fields_[i]->MarkSent();
}

void NetComponent::KeepChangesToOwner(const ReplicatedBase& field) {
    ownerOnly_ |= field.bit();
}

void NetComponent::KeepOutOfChanges(const ReplicatedBase& field) {
    fullStateOnly_ |= field.bit();
    // Also drops a change marked before this call, since MarkChanged filters only later ones.
    dirty_ &= ~fullStateOnly_;
}

bool NetComponent::ReadFullState(NetReader& r) {
    for (ReplicatedBase* f : fields_)
        if (!f->ReadValue(r)) return false;
    FireHooks();
    return true;
}

bool NetComponent::ReadChanges(NetReader& r) {
    for (size_t level = 0; level < levelStarts_.size(); ++level) {
        size_t end = level + 1 < levelStarts_.size() ? levelStarts_[level + 1] : fields_.size();
        uint64_t mask = 0;
        if (!r.Read(mask)) return false;
        if (mask & ~allBits_) {  // bits of fields this class does not have
            // Failing the reader as well makes whatever is read after this component fail too.
            r.Fail();
            return false;
        }
        // Bits of other levels are ignored here; their fields follow their own copy of the mask.
        for (size_t i = levelStarts_[level]; i < end; ++i)
            if ((mask & (uint64_t(1) << i)) && !fields_[i]->ReadChange(r)) return false;
    }
    FireHooks();
    return true;
}

void NetComponent::FireHooks() {
    for (ReplicatedBase* f : fields_) {
        // Asked before each hook, as the one just run may have ended this component.
        if (destroyed()) return;  // a hook may destroy the object
        f->FireHook();
    }
}

bool NetComponent::OnStreamMessage(Connection&, NetReader&, bool) {
    return false;
}

void NetComponent::BeginStream(NetWriter& w) const {
    w.Write(uint32_t(networkId()));
    // One byte is enough, because a net object numbers at most 255 components.
    w.Write(uint8_t(index_));
}

void NetComponent::SendStreamToServer(const NetWriter& payload, Channel channel) {
    NetworkManager* m = NetworkManager::Instance();
    if (m && m->client().isConnected()) m->client().SendStream(payload, channel);
}

void NetComponent::SendStreamToClients(const NetWriter& payload, Channel channel, const Connection* skip) {
    NetworkManager* m = NetworkManager::Instance();
    if (m && m->server().active()) m->server().SendStream(payload, channel, skip);
}

void NetComponent::SendStreamToClient(Connection& client, const NetWriter& payload, Channel channel) {
    NetworkManager* m = NetworkManager::Instance();
    if (m && m->server().active()) m->server().SendStreamTo(client, payload, channel);
}

}  // namespace gh
