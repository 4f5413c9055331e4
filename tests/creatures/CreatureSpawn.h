#pragma once
// Spawns creature templates from the server of a game cluster, and a fixture of a server with
// one client whose player the test places around them.
#include <gtest/gtest.h>

#include "creatures/NetworkMob.h"
#include "platform/engine/CharacterController.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/FirstPersonController.h"
#include "survival/healthSystem.h"
#include "tests/world/GameCluster.h"

namespace gh::test {

// The ground of the starting area, in scene coordinates.
inline Vec3 StartingGround(GameCluster& game) {
    RuntimeScope scope(game.server());
    VoxelWorld* voxels = GameCluster::Voxels(game.server());
    Vec3 voxel(3.5f, 0, 2.5f);
    voxel.y = voxels->GetTerrainHeight(voxel);
    return voxels->ToScene(voxel);
}

template <class T>
T* SpawnAt(GameCluster& game, const std::string& templateName, const Vec3& scenePosition) {
    RuntimeScope scope(game.server());
    SceneObject* o = game.server().templates().Spawn(templateName, scenePosition);
    NetworkManager::Instance()->Spawn(o);
    return o->GetComponent<T>();
}

template <class T>
T* SpawnOnGround(GameCluster& game, const std::string& templateName) {
    return SpawnAt<T>(game, templateName, StartingGround(game));
}

class CreatureTest : public ::testing::Test {
protected:
    GameCluster game{1};

    void SetUp() override { ASSERT_TRUE(game.JoinAll()); }

    // A creature of the template, spawned and ready, past the first second of the state-change rule.
    template <class T>
    T* SpawnReady(const std::string& name, const Vec3* at = nullptr) {
        T* mob = at ? SpawnAt<T>(game, name, *at) : SpawnOnGround<T>(game, name);
        EXPECT_TRUE(game.StepUntil([&] { return mob->isReady; }, 600));
        game.StepSeconds(1);
        return mob;
    }
    // The client's copy of the networked object with this id.
    template <class T>
    T* CopyOf(NetworkId id) {
        RuntimeScope scope(game.client(0));
        for (T* copy : game.client(0).scene().FindComponents<T>(true))
            if (copy->netObject()->networkId() == id) return copy;
        return nullptr;
    }
    template <class T>
    T* CopyOf(const T* mob) {
        return CopyOf<T>(mob->netObject()->networkId());
    }
    NetworkPlayer* Player() { return GameCluster::Players(game.server()).front(); }
    // Holds the client's own player at a scene position until the server's copy is there.
    void PlacePlayer(const Vec3& p) {
        NetObject* own = game.net().clientManager(0).client().ownPlayer();
        ASSERT_TRUE(own);
        {
            RuntimeScope scope(game.client(0));
            if (auto* c = own->object().FindInChildren<CharacterController>(true)) c->SetEnabled(false);
            if (auto* f = own->object().FindInChildren<FirstPersonController>(true)) f->SetEnabled(false);
            own->object().transform().SetPosition(p);
        }
        ASSERT_TRUE(
            game.StepUntil([&] { return glm::distance(Player()->transform().position(), p) < 0.01f; }, 120));
    }
    float PlayerHealth() { return Player()->object().GetComponent<healthSystem>()->_can; }
};

}  // namespace gh::test
