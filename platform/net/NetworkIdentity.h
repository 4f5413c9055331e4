#pragma once
// Makes a scene object networked: its network id, the template it was made from, the owning
// connection and the flags of this copy. Objects that exist on every peer from the start (the
// world object) carry a scene id the game gives them instead of being spawned from a template.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/net/NetTypes.h"

namespace gh {

class NetworkBehaviour;
class NetworkConnection;

class NetworkIdentity : public Component {
public:
    // Setting: non-zero and equal on every peer for an object the game creates everywhere.
    uint64_t sceneId = 0;

    NetId netId() const { return netId_; }
    // Name of the template this object was made from; empty for scene objects.
    std::string templateName() const;
    bool isServer() const { return isServer_; }
    bool isClient() const { return isClient_; }
    bool isLocalPlayer() const { return isLocalPlayer_; }
    bool hasAuthority() const { return hasAuthority_; }
    bool isOwned() const { return hasAuthority_; }
    NetworkConnection* connectionToClient() const { return owner_; }

    const std::vector<NetworkBehaviour*>& behaviours() const;

    void Start() override;
    void OnDestroy() override;

private:
    friend class NetworkServer;
    friend class NetworkClient;

    NetId netId_ = 0;
    bool isServer_ = false;
    bool isClient_ = false;
    bool isLocalPlayer_ = false;
    bool hasAuthority_ = false;
    NetworkConnection* owner_ = nullptr;
    mutable std::vector<NetworkBehaviour*> behaviours_;
    mutable bool collected_ = false;
};

}  // namespace gh
