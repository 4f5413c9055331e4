/*
 * Ties a field to its component: construction registers it, a change raises its bit there, and
 * text values go out and come in as differences from the last value on the wire.
 */
#include "platform/net/Replicated.h"

#include "platform/engine/Log.h"
#include "platform/net/NetComponent.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/TextDifference.h"

namespace gh {

ReplicatedBase::ReplicatedBase(NetComponent* owner, std::type_index level, bool sendsDifferences)
    : owner_(owner) {
    owner->RegisterField(this, index_, level, sendsDifferences);
}

void ReplicatedBase::MarkDirty() {
    owner_->MarkChanged(bit());
}

bool ReplicatedBase::HostRunsHooks() const {
    // SendChanges skips a host's own client, so no received message would run the hook for it.
    if (!owner_->isServer()) return false;
    NetworkManager* m = NetworkManager::Instance();
    return m && m->mode() == NetRole::Host;
}

void ReplicatedBase::WriteTextChange(NetWriter& w, const std::string* sent, const std::string& value) {
    if (sent)
        TextDifference::Write(w, *sent, value);
    else
        TextDifference::WriteWhole(w, value);
}

bool ReplicatedBase::ReadTextChange(NetReader& r, const std::string& held, std::string& out) {
    std::string error;
    // On failure the caller leaves the field as it was.
    if (TextDifference::Read(r, held, out, error)) return true;
    LogWarning("refused replicated state: " + error);
    return false;
}

}  // namespace gh
