#pragma once
// Base of every networked game component. It lives on an object with a NetObject, carries
// replicated fields and remote calls, and gets the network's lifecycle hooks.
#include <cstdint>
#include <typeindex>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/net/NetIdentity.h"
#include "platform/net/NetReader.h"
#include "platform/net/NetTypes.h"
#include "platform/net/NetWriter.h"
#include "platform/net/RemoteCall.h"
#include "platform/net/Replicated.h"

namespace gh {

class Connection;
class NetObject;

class NetComponent : public Component {
public:
    virtual void OnStartServer() {}
    virtual void OnStopServer() {}
    virtual void OnStartClient() {}
    virtual void OnStopClient() {}
    virtual void OnOwnPlayerStart() {}
    virtual void OnOwnershipGained() {}
    virtual void OnOwnershipLost() {}

    bool isServer() const { return identity().isServer; }
    bool isClient() const { return identity().isClient; }
    bool isOwnPlayer() const { return identity().isOwnPlayer; }
    bool isOwnerCopy() const { return identity().isOwnerCopy; }
    // The owning client's connection, on the server; null for objects the server owns.
    Connection* ownerConnection() const { return identity().owner; }
    NetworkId networkId() const { return identity().networkId; }
    NetObject* netObject() const;
    // Position among the net object's components.
    int componentIndex() const { return index_; }

    // Replicated state. Full: every field in order. Changes: per class level, the 64-bit dirty
    // mask and then that level's marked fields.
    uint64_t changedMask() const { return dirty_; }
    void MarkChanged(uint64_t bits) {
        bits &= ~fullStateOnly_;
        if (bits && !dirty_) QueueChanges();
        dirty_ |= bits;
    }
    // The changes went out (or a full state did): what was sent is what the clients hold.
    void ClearChanged() {
        if (dirty_ & differenceBits_) MarkChangesSent();
        dirty_ = 0;
    }
    // Fields whose changes are written as differences from the value sent before.
    uint64_t differenceMask() const { return differenceBits_; }
    size_t fieldCount() const { return fields_.size(); }
    void WriteFullState(NetWriter& w) const;
    // `mask` leaves out fields this connection is not to get. Without `againstSent` text fields
    // carry their whole value, for a client that may hold a newer one than the last sent.
    void WriteChanges(NetWriter& w, uint64_t mask = ~uint64_t(0), bool againstSent = true) const;
    // Changes of this field go to the owner's connection alone: a value only the owner's copy
    // shows, written on every player, would otherwise reach every client for each player.
    // Late joiners still get it in the full state.
    void KeepChangesToOwner(const ReplicatedBase& field);
    uint64_t ownerOnlyMask() const { return ownerOnly_; }
    // This field travels in the full state alone (spawns, late joiners): writing it marks no
    // change, for a component that sends its changes by a stream of its own.
    void KeepOutOfChanges(const ReplicatedBase& field);
    // Apply received state; change hooks run once the whole payload has been read.
    bool ReadFullState(NetReader& r);
    bool ReadChanges(NetReader& r);

    RemoteCallBase* FindCall(uint32_t hash) const;
    const std::vector<RemoteCallBase*>& calls() const { return calls_; }

    // Streams that bypass replicated state (transforms, animator): the layer hands a received
    // stream message here. Returns false when it is malformed.
    virtual bool OnStreamMessage(Connection& from, NetReader& r, bool atServer);

protected:
    // The id, owner or flags of this copy changed (spawned, unspawned, shown or unshown).
    virtual void OnIdentityChanged() {}
    // Whether OnIdentityChanged will tell of every change: a component the net object counts.
    bool hearsIdentity() const { return identityShared_; }

    // Sends a stream message from the owning client to the server.
    void SendStreamToServer(const NetWriter& payload, Channel channel);
    // Sends a stream message to every ready client except `skip` (and the host's own client).
    void SendStreamToClients(const NetWriter& payload, Channel channel, const Connection* skip);
    // Server only: to one ready client.
    void SendStreamToClient(Connection& client, const NetWriter& payload, Channel channel);
    // Starts a stream payload with the header that routes it to this component.
    void BeginStream(NetWriter& w) const;

private:
    friend class ReplicatedBase;
    friend class RemoteCallBase;
    friend class NetObject;
    void RegisterField(ReplicatedBase* field, int& index, std::type_index level, bool sendsDifferences);
    void RegisterCall(RemoteCallBase* call);
    void FireHooks();
    void MarkChangesSent();
    void QueueChanges();
    // The copy the net object keeps current once it counts this component among its own;
    // before that, the net object's own, looked up each time.
    const NetIdentity& identity() const { return identityShared_ ? identity_ : LookUpIdentity(); }
    const NetIdentity& LookUpIdentity() const;
    void TakeIdentity(const NetIdentity& identity) {
        identity_ = identity;
        identityShared_ = true;
        OnIdentityChanged();
    }

    std::vector<ReplicatedBase*> fields_;
    std::vector<size_t> levelStarts_;
    std::type_index lastLevel_ = typeid(void);
    uint64_t dirty_ = 0;
    uint64_t ownerOnly_ = 0;
    uint64_t fullStateOnly_ = 0;
    uint64_t allBits_ = 0;
    uint64_t differenceBits_ = 0;
    std::vector<RemoteCallBase*> calls_;
    mutable NetObject* netObject_ = nullptr;
    int index_ = -1;
    NetIdentity identity_;
    bool identityShared_ = false;
    mutable NetIdentity lookedUp_;  // the net object's, for a component it does not count yet
};

}  // namespace gh
