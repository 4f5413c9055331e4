#include "platform/net/Replicated.h"

#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"

namespace gh {

ReplicatedBase::ReplicatedBase(NetworkBehaviour* owner, std::type_index level) : owner_(owner) {
    owner->RegisterField(this, index_, level);
}

void ReplicatedBase::MarkDirty() {
    owner_->SetDirtyBit(bit());
}

bool ReplicatedBase::HostRunsHooks() const {
    if (!owner_->isServer()) return false;
    NetworkManager* m = NetworkManager::Instance();
    return m && m->mode() == NetworkManagerMode::Host;
}

}  // namespace gh
