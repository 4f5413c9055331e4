#include "platform/net/NetworkIdentity.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkManager.h"

namespace gh {

std::string NetworkIdentity::templateName() const {
    const Template* t = object().sourceTemplate();
    return t ? t->name : "";
}

const std::vector<NetworkBehaviour*>& NetworkIdentity::behaviours() const {
    if (!collected_) {
        // Fixed at the first look: the order must be the same on every peer.
        behaviours_ = object().GetComponents<NetworkBehaviour>();
        if (behaviours_.size() > 255) behaviours_.resize(255);
        for (size_t i = 0; i < behaviours_.size(); ++i) behaviours_[i]->index_ = int(i);
        collected_ = true;
    }
    return behaviours_;
}

void NetworkIdentity::Start() {
    if (sceneId == 0 || netId_ != 0) return;
    // A scene object created after the network started: join it now.
    NetworkManager* m = NetworkManager::Instance();
    if (!m) return;
    if (m->server().active())
        m->server().Spawn(&object());
    else if (m->client().active())
        m->client().OnSceneIdentityStarted(*this);
}

void NetworkIdentity::OnDestroy() {
    NetworkManager* m = NetworkManager::Instance();
    if (!m) return;
    if (isClient_) m->client().OnIdentityDestroyed(*this);
    if (isServer_) m->server().OnIdentityDestroyed(*this);
}

}  // namespace gh
