#pragma once
// Spawns a creature template from the server on the ground of a game cluster's starting area,
// and a fixture of a server and one client whose player is held where a test puts it.
#include <gtest/gtest.h>

#include "platform/engine/CharacterController.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/FirstPersonController.h"
#include "tests/world/GameCluster.h"

namespace gh::test {

template <class T>
T* SpawnOnGround(GameCluster& game, const std::string& templateName) {
    RuntimeScope scope(game.server());
    VoxelWorld* voxels = GameCluster::Voxels(game.server());
    Vec3 voxel(3.5f, 0, 2.5f);
    voxel.y = voxels->GetTerrainHeight(voxel);
    SceneObject* o = game.server().templates().Spawn(templateName, voxels->ToScene(voxel));
    NetworkManager::Instance()->Spawn(o);
    return o->GetComponent<T>();
}

class CreatureFixture : public ::testing::Test {
protected:
    GameCluster game{1};

    void SetUp() override { ASSERT_TRUE(game.JoinAll()); }

    // A creature of the template on the ground of the starting area, spawned and ready.
    template <class T>
    T* SpawnReady(const std::string& name) {
        T* mob = SpawnOnGround<T>(game, name);
        EXPECT_TRUE(game.StepUntil([&] { return mob->isReady; }, 600));
        game.StepSeconds(1);  // past the first second of the state-change rule
        return mob;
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
};

}  // namespace gh::test
