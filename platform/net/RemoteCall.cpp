/*
 * Gives each remote call its identity and frames it for sending. The constructor hashes the name
 * and registers the call with its component; a call then passes through Begin, which checks the
 * side and writes the header, has its arguments appended, and leaves through Finish. The receiver
 * finds the call again by object id, component index and name hash.
 */
#include "platform/net/RemoteCall.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/NetComponent.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetworkManager.h"

namespace gh {

uint32_t RemoteCallBase::HashName(std::string_view name) {
    uint32_t h = 2166136261u;  // FNV-1a: stable across builds and peers
    for (char c : name) {
        h ^= uint8_t(c);
        h *= 16777619u;
    }
    return h;
}

RemoteCallBase::RemoteCallBase(NetComponent* owner, const char* name, CallKind kind)
    : owner_(owner), name_(name), hash_(HashName(name)), kind_(kind) {
    // The owner gets the pointer while the derived parts aren't built yet, so the handler and the
    // owner flags set there can't be used during registration.
    owner->RegisterCall(this);
}

const char* RemoteCallBase::KindName() const {
    switch (kind_) {
        case CallKind::Command:
            return "command";
        case CallKind::BroadcastCall:
            return "broadcast call";
        case CallKind::TargetedCall:
            return "targeted call";
    }
    return "call";
}

bool RemoteCallBase::Begin(NetWriter& w) const {
    NetworkManager* m = NetworkManager::Instance();
    NetObject* id = owner_->netObject();
    if (kind_ == CallKind::Command) {
        if (!m || !m->client().isConnected()) {
            LogError(std::string("command ") + name_ + " called where no client is active: dropped");
            return false;
        }
        if (!id || !id->isClient()) {
            LogError(std::string("command ") + name_ +
                     " called on an object this client was not shown: dropped");
            return false;
        }
    } else {
        if (!m || !m->server().active()) {
            LogError(std::string(KindName()) + " " + name_ + " called where no server is active: dropped");
            return false;
        }
        if (!id || !id->isServer()) {
            LogError(std::string(KindName()) + " " + name_ +
                     " called on an object that is not spawned: dropped");
            return false;
        }
    }
    // Nine header bytes, in the order ServerSide::HandleCommand reads them: 4 for the object, 1
    // for the component, 4 for the hash.
    w.Write(uint32_t(id->networkId()));
    w.Write(uint8_t(owner_->componentIndex()));
    w.Write(hash_);
    return true;
}

void RemoteCallBase::Finish(NetWriter& w, Connection* target) const {
    // Neither pointer is tested: Begin has just found both.
    NetworkManager* m = NetworkManager::Instance();
    NetObject* id = owner_->netObject();
    if (kind_ == CallKind::Command)
        m->client().SendCommand(w);
    else
        m->server().SendCall(*id, includesOwner_, kind_ == CallKind::TargetedCall ? target : nullptr, w);
}

}  // namespace gh
