#pragma once
// A server and clients that each build the game's scene, over the in-memory transport, with the
// same non-zero pivot on every peer and a small starting area so tests stay fast.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/voxel/Content.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/NetworkPlayer.h"
#include "tests/support/SourceContent.h"
#include "tests/support/net/NetCluster.h"
#include "world/CustomNetworkManager.h"
#include "world/GameScene.h"
#include "world/SimplePasswordAuthenticator.h"
#include "world/WorldState.h"

namespace gh::test {

inline const Vec3 kGamePivot{24.5f, 0, -40.25f};

struct GameClusterOptions {
    int clients = 1;
    bool host = false;
    ClusterTransport transport = ClusterTransport::Memory;
    bool menus = false;  // each peer's main menu too (it starts on the first frame)
    GameSceneOptions scene;
    bool distinctPivots = false;  // each peer its own pivot, so a missing conversion shows
    bool animals = false;         // the local animals around each process's player
    bool spawners = false;  // the world's creature spawners (off: creatures only where a test puts them)
};

class GameCluster {
public:
    explicit GameCluster(int clients = 1, bool host = false,
                         ClusterTransport transport = ClusterTransport::Memory)
        : GameCluster(GameClusterOptions{clients, host, transport, false, {}}) {}
    explicit GameCluster(GameClusterOptions options) : options_(std::move(options)) {
        options_.scene.pivot = kGamePivot;
        options_.scene.withMenu = options_.menus;
        options_.scene.initialAreaChunks = 1;
        options_.scene.content = SourceContent();
        options_.scene.animals = options_.animals;
        options_.scene.creatureSpawners = options_.spawners;
        ClusterOptions c;
        c.clients = options_.clients;
        c.transport = options_.transport;
        c.setup = [this](Runtime& rt, int index) -> NetworkManager& {
            GameSceneOptions scene = options_.scene;
            if (options_.distinctPivots) scene.pivot = PivotOf(index);
            return *GameScene::Build(rt, scene).manager;
        };
        cluster_ = std::make_unique<NetCluster>(std::move(c));
    }

    // The pivot of peer `index` (-1 the server) when the pivots are distinct.
    static Vec3 PivotOf(int index) {
        return kGamePivot + Vec3(13.0f * float(index + 1), 0, -7.0f * float(index + 1));
    }

    NetCluster& net() { return *cluster_; }
    Runtime& server() { return cluster_->server(); }
    Runtime& client(int i) { return cluster_->client(i); }

    template <class T>
    static T* Find(Runtime& rt) {
        RuntimeScope scope(rt);
        return rt.scene().FindComponent<T>(true);
    }
    static WorldState* World(Runtime& rt) { return Find<WorldState>(rt); }
    static VoxelWorld* Voxels(Runtime& rt) { return Find<VoxelWorld>(rt); }
    static SimplePasswordAuthenticator* Auth(Runtime& rt) { return Find<SimplePasswordAuthenticator>(rt); }
    static CustomNetworkManager* Manager(Runtime& rt) { return Find<CustomNetworkManager>(rt); }
    static std::vector<NetworkPlayer*> Players(Runtime& rt) {
        RuntimeScope scope(rt);
        return rt.scene().FindComponents<NetworkPlayer>(true);
    }

    bool Launch() { return cluster_->StartServer(options_.host); }
    // Starts the server and every client; true once each client has its own player.
    bool JoinAll(int maxFrames = 900) {
        if (!cluster_->serverManager().isActive() && !Launch()) return false;
        if (!cluster_->ConnectAll()) return false;
        return cluster_->StepUntil(
            [this] {
                for (int i = 0; i < cluster_->clientCount(); ++i)
                    if (!cluster_->clientManager(i).client().ownPlayer()) return false;
                return true;
            },
            maxFrames);
    }
    void Step(int frames = 1) { cluster_->Step(frames); }
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 600) {
        return cluster_->StepUntil(done, maxFrames);
    }
    void StepSeconds(float seconds) { Step(int(seconds * 60 + 0.5f)); }

private:
    GameClusterOptions options_;
    std::unique_ptr<NetCluster> cluster_;
};

// The message-line texts a client has shown, in order.
inline std::vector<std::string> ConsoleLines(Runtime& rt) {
    RuntimeScope scope(rt);
    VoxelWorld* v = rt.scene().FindComponent<VoxelWorld>(true);
    if (!v) return {};
    return {v->console().lines().begin(), v->console().lines().end()};
}

}  // namespace gh::test
