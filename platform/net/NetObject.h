#pragma once
// Makes a scene object networked: its network id, the template it was made from, the owning
// connection and the flags of this copy. Objects that exist on every peer from the start (the
// world object) carry a preset id the game gives them instead of being spawned from a template.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/net/NetIdentity.h"
#include "platform/net/NetTypes.h"

namespace gh {

class NetComponent;
class Connection;
class ServerSide;

class NetObject : public Component {
public:
    // Setting: non-zero and equal on every peer for an object the game creates everywhere.
    uint64_t presetId = 0;

    NetworkId networkId() const { return networkId_; }
    // Name of the template this object was made from; empty for scene objects.
    std::string templateName() const;
    bool isServer() const { return isServer_; }
    bool isClient() const { return isClient_; }
    bool isOwnPlayer() const { return isOwnPlayer_; }
    bool isOwnerCopy() const { return isOwnerCopy_; }
    Connection* ownerConnection() const { return owner_; }
    NetIdentity identity() const {
        return {networkId_, owner_, isServer_, isClient_, isOwnPlayer_, isOwnerCopy_};
    }
    // The server or client side changed the id, owner or flags: each net component keeps a copy,
    // so its accessors read no other object.
    void ShareIdentity();

    const std::vector<NetComponent*>& netComponents() const;

    void OnBegin() override;
    void OnRemove() override;
    // A component's fields changed: the server sends this object's changes at the end of the
    // frame (it looks only at objects that said so).
    void QueueChanges();

private:
    friend class ServerSide;
    friend class ClientSide;

    NetworkId networkId_ = 0;
    bool isServer_ = false;
    bool isClient_ = false;
    bool isOwnPlayer_ = false;
    bool isOwnerCopy_ = false;
    Connection* owner_ = nullptr;
    ServerSide* server_ = nullptr;  // while spawned by a server
    bool changesQueued_ = false;
    mutable std::vector<NetComponent*> netComponents_;
    mutable bool collected_ = false;
};

}  // namespace gh
