#include "platform/net/Replicated.h"

#include "platform/net/NetComponent.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetworkManager.h"

namespace gh {

ReplicatedBase::ReplicatedBase(NetComponent* owner, std::type_index level) : owner_(owner) {
    owner->RegisterField(this, index_, level);
}

void ReplicatedBase::MarkDirty() {
    owner_->MarkChanged(bit());
}

bool ReplicatedBase::HostRunsHooks() const {
    if (!owner_->isServer()) return false;
    NetworkManager* m = NetworkManager::Instance();
    return m && m->mode() == NetRole::Host;
}

}  // namespace gh
