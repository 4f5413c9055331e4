// TNT: a charge asked for by a client is lit in the server's world, burns 2.5 s, blasts the
// ground around it on every peer through the changed chunks, and removes itself; the server
// refuses charges out of reach, off loaded ground or beyond the player's live charges; the
// stored stock never falls below 0 and the HUD shows it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "platform/engine/Button.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/engine/Text.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/LocalInventory.h"
#include "survival/TntCharges.h"
#include "survival/tntCountControl.h"
#include "survival/tntPatlat.h"
#include "tests/world/GameCluster.h"
#include "world/WorldState.h"

namespace gh::test {
namespace {

struct Tnt : ::testing::Test {
    // One pivot on every peer: a voxel has the same scene position on the server and the client.
    GameCluster game{1};
    NetworkPlayer* Own() {
        NetObject* own = game.net().clientManager(0).client().ownPlayer();
        return own ? own->object().GetComponent<NetworkPlayer>() : nullptr;
    }
    NetworkPlayer* OnServer() {
        for (NetworkPlayer* p : GameCluster::Players(game.server()))
            if (p->playerName.get() == Own()->playerName.get()) return p;
        return nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(game.JoinAll());
        // The server's own ground around the player, as a dedicated server's anchors load it.
        std::vector<Chunk*> near;
        {
            RuntimeScope scope(game.server());
            VoxelWorld* world = GameCluster::Voxels(game.server());
            Vec3 c = world->ToVoxel(OnServer()->transform().position());
            for (int x = -1; x <= 1; ++x)
                for (int y = -1; y <= 1; ++y)
                    for (int z = -1; z <= 1; ++z)
                        near.push_back(world->GetChunkOrCreate(c + Vec3(x, y, z) * float(Chunk::kSize)));
        }
        ASSERT_TRUE(game.StepUntil([&] {
            for (Chunk* chunk : near)
                if (!chunk->rendered) return false;
            return true;
        }));
        game.StepSeconds(1);
    }
    // A scene position on the ground next to the player, as the server sees it.
    Vec3 GroundNearPlayer(Vec3 offset = Vec3(2, 0, 0)) {
        RuntimeScope scope(game.server());
        VoxelWorld* world = GameCluster::Voxels(game.server());
        Vec3 p = OnServer()->transform().position() + offset;
        Vec3 voxel = world->ToVoxel(p);
        voxel.y = world->GetTerrainHeight(voxel) - 0.5f;
        return world->ToScene(voxel);
    }
    void Place(const Vec3& scenePos) {
        RuntimeScope scope(game.client(0));
        Own()->object().GetComponent<TntCharges>()->Place(scenePos);
    }
    static int Charges(Runtime& rt) {
        RuntimeScope scope(rt);
        return int(rt.scene().FindComponents<tntPatlat>(true).size());
    }
    // Solid voxels in the cube of half side r around a scene position.
    static int SolidAround(Runtime& rt, const Vec3& scenePos, int r) {
        RuntimeScope scope(rt);
        VoxelWorld* world = GameCluster::Voxels(rt);
        Vec3 c = world->ToVoxel(scenePos);
        int n = 0;
        for (int x = -r; x <= r; ++x)
            for (int y = -r; y <= r; ++y)
                for (int z = -r; z <= r; ++z) n += world->IsSolid(c + Vec3(x, y, z));
        return n;
    }
    const VoxelType* TypeAt(Runtime& rt, const Vec3& scenePos) {
        RuntimeScope scope(rt);
        VoxelWorld* world = GameCluster::Voxels(rt);
        return world->GetVoxelType(world->ToVoxel(scenePos));
    }
};

TEST_F(Tnt, AClientsChargeBurnsInTheServersWorldAndEveryPeerGetsTheSameCrater) {
    const Vec3 at = GroundNearPlayer();
    const int before = SolidAround(game.server(), at, 2);
    const Vec3 far = at + Vec3(0, 0, 9);  // beyond the blast radius
    const int farBefore = SolidAround(game.server(), far, 1);
    Place(at);
    game.Step(5);
    ASSERT_NE(TypeAt(game.server(), at), nullptr);
    EXPECT_EQ(TypeAt(game.server(), at)->name, "TNT");
    ASSERT_NE(TypeAt(game.client(0), at), nullptr);
    EXPECT_EQ(TypeAt(game.client(0), at)->name, "TNT");  // the client's copy of the server's chunk
    EXPECT_EQ(Charges(game.server()), 1);
    EXPECT_EQ(Charges(game.client(0)), 1);
    {
        RuntimeScope scope(game.client(0));
        EXPECT_NE(ConsoleLines(game.client(0)).back().find("Dangerous!!!"), std::string::npos);
    }

    game.StepSeconds(2.3f);  // still burning: nothing broken yet
    EXPECT_EQ(SolidAround(game.server(), at, 2), before);
    EXPECT_EQ(Charges(game.server()), 1);

    game.StepSeconds(3);
    EXPECT_EQ(Charges(game.server()), 0);
    EXPECT_EQ(Charges(game.client(0)), 0);  // removed on every peer
    const int after = SolidAround(game.server(), at, 2);
    EXPECT_LT(after, before);
    EXPECT_EQ(SolidAround(game.client(0), at, 2), after);
    EXPECT_EQ(SolidAround(game.server(), far, 1), farBefore);
}

TEST_F(Tnt, TheServerRefusesChargesOutOfReachOrBeyondTheLiveLimit) {
    Place(GroundNearPlayer(Vec3(40, 0, 0)));
    game.Step(5);
    EXPECT_EQ(Charges(game.server()), 0);
    EXPECT_TRUE(game.server().log().Contains(LogLevel::Warning, "out of the player's reach"));
    game.StepSeconds(1);

    for (int i = 0; i < 7; ++i) Place(GroundNearPlayer(Vec3(float(i - 3), 0, 2)));
    game.Step(5);
    EXPECT_EQ(Charges(game.server()), 5);
    EXPECT_TRUE(game.server().log().Contains(LogLevel::Warning, "too many charges burning"));
    game.StepSeconds(5.5f);  // burnt out: the player may light more
    Place(GroundNearPlayer());
    game.Step(5);
    EXPECT_EQ(Charges(game.server()), 1);
}

TEST_F(Tnt, AChargeWhereNoChunkIsGeneratedBreaksNothingAndMakesNoChunk) {
    RuntimeScope scope(game.server());
    VoxelWorld* world = GameCluster::Voxels(game.server());
    const Vec3 nowhere = world->ToScene(Vec3(0, 900, 0));
    ASSERT_EQ(world->GetChunk(world->ToVoxel(nowhere)), nullptr);
    const size_t chunks = world->chunkCount();
    SceneObject* charge = game.server().templates().Spawn(TntCharges::kChargeTemplate, nowhere);
    ASSERT_TRUE(charge);
    ASSERT_TRUE(NetworkManager::Instance()->Spawn(charge));
    game.StepSeconds(6);
    EXPECT_EQ(Charges(game.server()), 0);
    EXPECT_EQ(world->chunkCount(), chunks);
}

TEST_F(Tnt, OverlappingShakesLeaveTheCameraWhereItWas) {
    Vec3 rest;
    {
        RuntimeScope scope(game.client(0));
        rest = game.client(0).scene().FindByTag("MainCamera")->transform().localPosition();
    }
    Place(GroundNearPlayer());
    game.StepSeconds(3);
    {
        RuntimeScope scope(game.client(0));
        EXPECT_NE(game.client(0).scene().FindByTag("MainCamera")->transform().localPosition(), rest);
    }
    game.StepSeconds(3);
    RuntimeScope scope(game.client(0));
    EXPECT_EQ(game.client(0).scene().FindByTag("MainCamera")->transform().localPosition(), rest);
}

TEST_F(Tnt, TheStockNeverFallsBelowZeroAndTheHudShowsIt) {
    RuntimeScope scope(game.client(0));
    StoredSettings& settings = game.client(0).settings();
    LocalInventory& inventory = GameCluster::Voxels(game.client(0))->localInventory();
    tntCountControl* hud = game.client(0).scene().FindComponent<tntCountControl>(true);
    ASSERT_TRUE(hud);
    const int tntIndex = int(inventory.GetPlayerItems().size()) - 1;
    ASSERT_EQ(inventory.GetPlayerItems()[size_t(tntIndex)].item->name, "TNT");

    inventory.UnSelect();
    hud->object().GetComponent<Button>()->onPress.Run();  // stock 5: TNT goes into the hand
    EXPECT_EQ(inventory.selectedItemIndex(), tntIndex);
    EXPECT_FALSE(GameCluster::Voxels(game.client(0))->console().inventoryPanelVisible());

    settings.SetInt("TNTITEMCOUNT", 1);
    inventory.ConsumeItem();
    inventory.SetSelectedItemIndex(tntIndex);
    inventory.ConsumeItem();  // a unit the stock did not cover
    EXPECT_EQ(settings.GetInt("TNTITEMCOUNT", -1), 0);
    game.Step();
    EXPECT_EQ(hud->tntCount->text, "TNT Time : 0");
    inventory.UnSelect();
    hud->adTnt();  // nothing left: the button does nothing
    EXPECT_EQ(inventory.selectedItemIndex(), -1);

    settings.Remove("TNTITEMCOUNT");
    game.Step();
    EXPECT_EQ(hud->tntCount->text, "TNT Time : 5");
    const float held = inventory.GetItemQuantity(GameCluster::Voxels(game.client(0))->FindItem("TNT"));
    hud->maxRewardTNT();
    EXPECT_EQ(inventory.GetItemQuantity(GameCluster::Voxels(game.client(0))->FindItem("TNT")), held + 5);
}

// The server's chunks modified so far, as bytes, with the same chunks as another peer holds them.
std::map<std::tuple<int, int, int>, std::vector<uint8_t>> ModifiedChunks(Runtime& server, Runtime* peer) {
    std::vector<Chunk*> chunks;
    {
        RuntimeScope scope(server);
        GameCluster::Voxels(server)->GetChunks(chunks, ChunkFilter::OnlyModified);
    }
    std::map<std::tuple<int, int, int>, std::vector<uint8_t>> out;
    for (Chunk* chunk : chunks) {
        Runtime& rt = peer ? *peer : server;
        RuntimeScope scope(rt);
        VoxelWorld* world = GameCluster::Voxels(rt);
        Chunk* held = peer ? world->GetChunkAt(chunk->coord) : chunk;
        std::vector<uint8_t> bytes;
        if (held) bytes.resize(size_t(world->EncodeChunk(held, bytes)));
        out[{chunk->coord.x, chunk->coord.y, chunk->coord.z}] = bytes;
    }
    return out;
}

TEST_F(Tnt, ABlastSendsEachChunkAFewTimesASecondAndEveryPeerEndsWithTheSameBytes) {
    WorldState* world = GameCluster::World(game.server());
    const int before = world->chunksBroadcast;
    Place(GroundNearPlayer());
    game.StepSeconds(6);
    const auto onServer = ModifiedChunks(game.server(), nullptr);
    ASSERT_FALSE(onServer.empty());
    // The ground gives way for well under a second of the 2.5 s blast, changing every frame
    // (about 35 sends a chunk before); now a chunk goes at most 4 times a second plus its last state.
    const int sent = world->chunksBroadcast - before;
    EXPECT_GE(sent, int(onServer.size()));
    EXPECT_LE(sent, int(onServer.size()) * (int(2.5f / world->chunkSendInterval) + 2)) << sent;
    EXPECT_EQ(ModifiedChunks(game.server(), &game.client(0)), onServer);

    const int late = game.net().AddClient();
    ASSERT_TRUE(game.net().StartClient(late));
    ASSERT_TRUE(game.StepUntil([&] {
        return GameCluster::World(game.client(late))->changedChunksReceived >= int(onServer.size());
    }));
    EXPECT_EQ(ModifiedChunks(game.server(), &game.client(late)), onServer);
}

}  // namespace
}  // namespace gh::test
