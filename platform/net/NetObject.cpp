/*
 * Ties a scene object to the network: it numbers the object's net components, gives them copies of
 * its identity, and reports its start, changes and removal to the server or client side. The
 * component list is gathered once, on first use, and stays fixed after that, so a component added
 * later gets no index and no shared identity.
 */
#include "platform/net/NetObject.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/NetComponent.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/ServerSide.h"

namespace gh {

std::string NetObject::templateName() const {
    const Template* t = object().sourceTemplate();
    return t ? t->name : "";
}

const std::vector<NetComponent*>& NetObject::netComponents() const {
    if (!collected_) {
        // Fixed at the first look: the order must be the same on every peer.
        netComponents_ = object().GetComponents<NetComponent>();
        // Leaves indexes 0 to 254, which fit the single byte of a stream header.
        if (netComponents_.size() > 255) netComponents_.resize(255);
        for (size_t i = 0; i < netComponents_.size(); ++i) netComponents_[i]->index_ = int(i);
        // Set before identities are handed out, so an OnIdentityChanged that asks for this list
        // gets it instead of gathering it again.
        collected_ = true;
        for (NetComponent* c : netComponents_) c->TakeIdentity(identity());
    }
    return netComponents_;
}

void NetObject::ShareIdentity() {
    const NetIdentity now = identity();
    // The first call may gather the list, which already shares the identity, so OnIdentityChanged
    // can run twice with the same values.
    for (NetComponent* c : netComponents()) c->TakeIdentity(now);
}

void NetObject::OnBegin() {
    if (presetId == 0 || networkId_ != 0) return;
    // A scene object created after the network started: join it now.
    NetworkManager* m = NetworkManager::Instance();
    if (!m) return;
    // The server is asked first, so on a peer running both sides the object is spawned rather than
    // joined as a client's.
    if (m->server().active())
        m->server().Spawn(&object());
    else if (m->client().active())
        m->client().OnPresetObjectStarted(*this);
}

void NetObject::QueueChanges() {
    // The flag keeps an object from being queued again when several of its components change.
    if (!server_ || changesQueued_) return;
    changesQueued_ = true;
    server_->QueueChanges(*this);
}

void NetObject::OnRemove() {
    NetworkManager* m = NetworkManager::Instance();
    if (!m) return;
    // A copy that belongs to both sides reports to both.
    if (isClient_) m->client().OnNetObjectDestroyed(*this);
    if (isServer_) m->server().OnNetObjectDestroyed(*this);
}

}  // namespace gh
