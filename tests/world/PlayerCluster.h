#pragma once
// A game cluster with distinct pivots on every peer and lookups of each client's player as
// the server and the clients hold it.
#include <string>

#include "platform/net/NetObject.h"
#include "survival/AclikSistemi.h"
#include "survival/healthSystem.h"
#include "tests/world/GameCluster.h"
#include "world/NetworkDamageTaker.h"

namespace gh::test {

inline GameClusterOptions DistinctPivots(int clients, GameSceneOptions scene = {}) {
    GameClusterOptions o;
    o.clients = clients;
    o.distinctPivots = true;
    o.scene = std::move(scene);
    return o;
}

class PlayerCluster : public GameCluster {
public:
    explicit PlayerCluster(int clients, GameSceneOptions scene = {})
        : GameCluster(DistinctPivots(clients, scene)) {}
    explicit PlayerCluster(GameClusterOptions options) : GameCluster(std::move(options)) {}

    // Client i's own player on that client.
    NetworkPlayer* Own(int i) {
        NetObject* own = net().clientManager(i).client().ownPlayer();
        return own ? own->object().GetComponent<NetworkPlayer>() : nullptr;
    }
    // The copy of client i's player held by runtime rt.
    NetworkPlayer* CopyOf(Runtime& rt, int i) {
        std::string name = Own(i)->playerName.get();
        for (NetworkPlayer* p : Players(rt))
            if (p->playerName.get() == name) return p;
        return nullptr;
    }
    NetworkPlayer* OnServer(int i) { return CopyOf(server(), i); }
    static healthSystem* Health(NetworkPlayer* p) { return p->object().GetComponent<healthSystem>(); }
    static AclikSistemi* Hunger(NetworkPlayer* p) { return p->object().GetComponent<AclikSistemi>(); }
    static NetworkDamageTaker* Zone(NetworkPlayer* p, const std::string& name) {
        for (NetworkDamageTaker* z : p->object().FindAllInChildren<NetworkDamageTaker>(true))
            if (z->object().name() == name) return z;
        return nullptr;
    }
};

}  // namespace gh::test
