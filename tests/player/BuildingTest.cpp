// Building from the crosshair and the selected item, the server's judgement of a placement
// claim, and voxel damage on every peer. The peers share a pivot that is not zero (chunks are
// replicated by their place in the voxel grid, which must line up), so a position that skips its
// conversion lands in the wrong cell.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "combat/NetworkItem.h"
#include "platform/engine/BoxCollider.h"
#include "platform/engine/Input.h"
#include "platform/engine/Log.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/FirstPersonController.h"
#include "platform/voxel/LocalInventory.h"
#include "player/PlayerBuilding.h"
#include "tests/support/TempDir.h"
#include "tests/world/PlayerCluster.h"
#include "world/WorldStore.h"

namespace gh::test {
namespace {

// A cell high above the island (server voxel coordinates), where nothing else stands.
const IVec3 kFeet{3, 100, 5};

class BuildingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.JoinAll());
        game.StepSeconds(1);
    }

    // Scene position of a cell's centre, offset from the feet cell.
    Vec3 Cell(IVec3 offset) {
        RuntimeScope scope(game.server());
        return GameCluster::Voxels(game.server())->ToScene(Vec3(kFeet + offset) + Vec3(0.5f));
    }
    Voxel VoxelAt(Runtime& rt, const Vec3& scene) {
        RuntimeScope scope(rt);
        VoxelWorld* w = GameCluster::Voxels(rt);
        return w->GetVoxel(w->ToVoxel(scene));
    }
    std::string TypeAt(Runtime& rt, const Vec3& scene) {
        RuntimeScope scope(rt);
        Voxel v = VoxelAt(rt, scene);
        const VoxelType* t = v.empty() ? nullptr : GameCluster::Voxels(rt)->TypeOf(v);
        return t ? t->name : "";
    }
    void Put(const Vec3& scene, const char* type) {
        RuntimeScope scope(game.server());
        VoxelWorld* w = GameCluster::Voxels(game.server());
        w->PlaceVoxel(w->ToVoxel(scene), w->FindVoxelType(type));
    }
    // The own player of client 0 hovers with its feet in the feet cell, looking along the yaw
    // and down by the pitch.
    void Stand(float yaw, float pitch) {
        Runtime& rt = game.client(0);
        {
            RuntimeScope scope(rt);
            NetworkPlayer* p = game.Own(0);
            p->fpController->flying = true;
            p->fpController->MoveTo(Cell({0, 0, 0}) - Vec3(0, 0.5f, 0));
            p->transform().SetRotation(math::Euler(0, yaw, 0));
        }
        rt.input().SetAxis("Mouse Y", -pitch);
        game.Step(1);
        rt.input().SetAxis("Mouse Y", 0);
        game.Step(20);  // the server hears where the player is
    }
    static std::vector<NetworkItem*> Pickups(Runtime& rt) {
        RuntimeScope scope(rt);
        return rt.scene().FindComponents<NetworkItem>(true);
    }
    LocalInventory& Inventory() { return *game.Own(0)->localInventory; }
    void Select(const std::string& type) {
        RuntimeScope scope(game.client(0));
        const auto& items = Inventory().GetPlayerItems();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].item->name == type) Inventory().SetSelectedItemIndex(int(i));
    }
    float Selected() {
        const InventoryEntry* e = Inventory().GetSelectedItem();
        return e ? e->quantity : 0;
    }
    void BuildNow() {
        {
            RuntimeScope scope(game.client(0));
            game.Own(0)->Build();
        }
        game.Step(10);
    }

    PlayerCluster game{GameClusterOptions{2, false, ClusterTransport::Memory, false, {}, false}};
};

struct TopFaceCase {
    const char* under;  // the voxel looked down on, two cells below the feet; null for none
    const char* item;
    IVec3 builtAt;       // offset from the feet cell
    const char* expect;  // type there afterwards; empty: nothing built
    bool consumes;
};

class BuildOnTopTest : public BuildingTest, public ::testing::WithParamInterface<TopFaceCase> {};

TEST_P(BuildOnTopTest, CrosshairRulesDecideWhatIsBuiltWhere) {
    const TopFaceCase& c = GetParam();
    if (c.under) Put(Cell({0, -2, 0}), c.under);
    game.Step(10);
    Stand(0, 89);
    Select(c.item);
    const float before = Selected();
    BuildNow();
    const Vec3 at = Cell(c.builtAt);
    for (Runtime* rt : {&game.server(), &game.client(0), &game.client(1)})
        EXPECT_EQ(TypeAt(*rt, at), c.expect) << (rt == &game.server() ? "server" : "client");
    EXPECT_EQ(Selected(), c.consumes ? before - 1 : before);
}

INSTANTIATE_TEST_SUITE_P(Cases, BuildOnTopTest,
                         ::testing::Values(
                             // Next to a solid voxel; into the cell of a voxel of low opacity.
                             TopFaceCase{"Stone", "Stone", {0, -1, 0}, "Stone", true},
                             TopFaceCase{"Leaves", "Stone", {0, -2, 0}, "Stone", true},
                             // Nothing on grass-like plants, nor anything but water on water.
                             TopFaceCase{"Grass", "Stone", {0, -1, 0}, "", false},
                             TopFaceCase{"Grass", "Stone", {0, -2, 0}, "Grass", false},
                             TopFaceCase{"Water", "Stone", {0, -1, 0}, "", false},
                             TopFaceCase{"Water", "Stone", {0, -2, 0}, "Water", false},
                             // The same type that promotes turns into the promoted type in place.
                             TopFaceCase{"StoneSlab", "StoneSlab", {0, -2, 0}, "StoneBricks", true},
                             TopFaceCase{"StoneSlab", "StoneSlab", {0, -1, 0}, "", true},
                             // Aiming at nothing: water is poured three units ahead of the eye (1.6 above the
                             // feet), nothing else is built.
                             TopFaceCase{nullptr, "Water", {0, -2, 0}, "Water", true},
                             TopFaceCase{nullptr, "Stone", {0, -2, 0}, "", false}));

TEST_F(BuildingTest, AmountRotationAndBuildMode) {
    // Half a unit of water is placed as half a voxel.
    {
        RuntimeScope scope(game.client(0));
        VoxelWorld* w = VoxelWorld::instance();
        Inventory().RemoveAllItems();
        Inventory().AddItem(w->FindItem(ItemKind::Voxel, "Water"), 0.5f);
        Inventory().AddItem(w->FindItem(ItemKind::Voxel, "Wood"), 3);
        Inventory().SetSelectedItemIndex(0);
    }
    Stand(90, 89);
    BuildNow();
    EXPECT_NEAR(VoxelAt(game.server(), Cell({0, -2, 0})).amount, 128, 1);
    EXPECT_TRUE(Inventory().GetPlayerItems().size() == 1);  // the last half was used up

    // Wood faces the player looking towards +x; build mode takes nothing from the stock.
    Put(Cell({0, -2, 0}), "Stone");
    game.Step(10);
    Select("Wood");
    {
        RuntimeScope scope(game.client(0));
        VoxelWorld::instance()->buildMode = true;
    }
    BuildNow();
    // The chunk changed a moment ago: the other client gets it within the chunk send interval.
    EXPECT_TRUE(game.StepUntil([&] { return TypeAt(game.client(1), Cell({0, -1, 0})) == "Wood"; }, 30));
    Voxel wood = VoxelAt(game.client(1), Cell({0, -1, 0}));
    EXPECT_EQ(wood.rotation, 1);
    EXPECT_EQ(Selected(), 3);
}

TEST(FacingRotationTest, TheLargerOfXAndZDecidesAndADiagonalCountsByZ) {
    struct Case {
        Vec3 forward;
        int rotation;
    } cases[] = {{{1, 0, 0.2f}, 1},    {{-1, 0, 0.2f}, 3},    {{0.2f, 0, -1}, 2},    {{0.2f, 0, 1}, 0},
                 {{0.7f, 0, 0.7f}, 0}, {{0.7f, 0, -0.7f}, 2}, {{-0.7f, 0, -0.7f}, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(PlayerBuilding::FacingRotation(c.forward), c.rotation) << c.forward.x;
}

TEST_F(BuildingTest, OverlapRefusesAndABuildAtTheCameraPushesThePlayerOut) {
    // Something in the voxel world's own layer in the cell before a wall: refused with the
    // cancel sound before anything is taken.
    Put(Cell({0, 1, 3}), "Stone");
    {
        RuntimeScope scope(game.client(0));
        SceneObject& box = game.client(0).scene().CreateObject("Crate");
        box.AddComponent<BoxCollider>();
        box.transform().SetPosition(Cell({0, 1, 2}));
    }
    game.Step(10);
    Stand(0, 0);
    Select("Dirt");
    const float stock = Selected();
    BuildNow();
    EXPECT_EQ(TypeAt(game.server(), Cell({0, 1, 2})), "");
    EXPECT_EQ(Selected(), stock);
    {
        RuntimeScope scope(game.client(0));
        EXPECT_EQ(VoxelWorld::instance()->recentEffects().back().clip,
                  game.Own(0)->fpController->cancelSound);
    }

    // A wall right ahead: the new voxel goes into the eye's own cell.
    Put(Cell({0, 1, 1}), "Stone");
    game.Step(10);
    Vec3 before = game.Own(0)->transform().position();
    BuildNow();
    EXPECT_EQ(TypeAt(game.server(), Cell({0, 1, 0})), "Dirt");
    Vec3 moved = game.Own(0)->transform().position() - before;
    EXPECT_NEAR(moved.z, -1, 0.05f);
    EXPECT_NEAR(moved.x, 0, 0.05f);
}

struct ClaimCase {
    const char* name;
    Vec3 offset;  // from the eye of the claiming player
    const char* type;
    float amount;
    int rotation;
    bool placed;
};

TEST_F(BuildingTest, ServerPlacesOnlyClaimsItCanVouchFor) {
    {
        // The other player hovers two cells to the side.
        RuntimeScope scope(game.client(1));
        game.Own(1)->fpController->flying = true;
        game.Own(1)->fpController->MoveTo(Cell({2, 0, 0}) - Vec3(0, 0.5f, 0));
    }
    Stand(0, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ClaimCase cases[] = {
        {"near", {0, 0, 3}, "Stone", 1, 0, true},
        {"amount cut to one", {1, 0, 3}, "Stone", 5, 0, true},
        {"unknown type", {2, 0, 3}, "Unobtainium", 1, 0, false},
        {"beyond reach", {0, 0, 15}, "Stone", 1, 0, false},
        {"no number", {nan, 0, 3}, "Stone", 1, 0, false},
        {"amount no number", {3, 0, 3}, "Stone", nan, 0, false},
        {"nothing to place", {4, 0, 3}, "Stone", -1, 0, false},
        {"rotation out of range", {-1, 0, 3}, "Stone", 1, 7, false},
    };
    const Vec3 eye = Cell({0, 1, 0});
    for (const ClaimCase& c : cases) {
        game.server().log().ClearRecent();
        {
            RuntimeScope scope(game.client(0));
            game.Own(0)->CmdPlaceVoxel(eye + c.offset, c.type, c.amount, c.rotation);
        }
        game.StepSeconds(1.1f);
        if (std::isnan(c.offset.x)) continue;
        EXPECT_EQ(TypeAt(game.server(), eye + c.offset), c.placed ? c.type : "") << c.name;
        EXPECT_EQ(game.server().log().Contains(LogLevel::Warning, "refused"), !c.placed) << c.name;
        if (c.placed) {
            EXPECT_EQ(VoxelAt(game.client(1), eye + c.offset).amount, 255) << c.name;
        }
    }

    // Never inside another player; many claims in a frame: twenty a second, one warning.
    NetworkPlayer* other = game.OnServer(1);
    Vec3 inside = other->transform().position() + Vec3(0, 1, 0);
    game.server().log().ClearRecent();
    {
        RuntimeScope scope(game.client(0));
        game.Own(0)->CmdPlaceVoxel(inside, "Stone", 1, 0);
        for (int i = 0; i < 30; ++i)
            game.Own(0)->CmdPlaceVoxel(eye + Vec3(-3 + i % 6, -2, 2 + i / 6), "Stone", 1, 0);
    }
    game.Step(5);
    EXPECT_EQ(TypeAt(game.server(), inside), "");
    EXPECT_TRUE(game.server().log().Contains(LogLevel::Warning, "inside another player"));
    int placed = 0;
    for (int i = 0; i < 30; ++i)
        placed += TypeAt(game.server(), eye + Vec3(-3 + i % 6, -2, 2 + i / 6)) == "Stone";
    EXPECT_EQ(placed, PlayerBuilding::kPlacementsPerSecond - 1);
    EXPECT_EQ(game.server().log().Count(LogLevel::Warning), 1);
}

TEST(BuildingLagTest, HonestBuildingWhileFlyingAwayOverASlowLinkIsNeverRefused) {
    PlayerCluster game{GameClusterOptions{1, false, ClusterTransport::Memory, false, {}, false}};
    game.net().network().link = MemoryLinkSettings{0.15f, 0.03f, 0};
    ASSERT_TRUE(game.JoinAll(3000));
    game.StepSeconds(2);
    Runtime& rt = game.client(0);
    Vec3 feet;
    {
        // A wall of stone across the view, the player hovering in front of it.
        RuntimeScope scope(game.server());
        VoxelWorld* w = GameCluster::Voxels(game.server());
        for (int x = -6; x <= 6; ++x)
            for (int y = 96; y <= 106; ++y)
                w->PlaceVoxel(Vec3(kFeet.x + x, y, kFeet.z + 4), w->FindVoxelType("Stone"));
        feet = w->ToScene(Vec3(kFeet) + Vec3(0.5f, 0, 0.5f));
    }
    game.StepSeconds(1);
    {
        RuntimeScope scope(rt);
        NetworkPlayer* p = game.Own(0);
        p->fpController->flying = true;
        p->fpController->MoveTo(feet);
        p->transform().SetRotation(math::Euler(0, 0, 0));
        const auto& items = p->localInventory->GetPlayerItems();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].item->name == "Dirt") p->localInventory->SetSelectedItemIndex(int(i));
    }
    game.StepSeconds(1);
    game.server().log().ClearRecent();
    rt.input().Press("S");  // backwards, away from the wall, at flying speed
    int built = 0;
    for (int i = 0; i < 60; ++i) {
        {
            RuntimeScope scope(rt);
            NetworkPlayer* p = game.Own(0);
            if (p->fpController->aimsAtVoxel()) {
                p->Build();
                ++built;
            }
        }
        game.Step(6);  // ten a second
    }
    rt.input().Release("S");
    game.StepSeconds(1);
    EXPECT_GT(built, 3);
    EXPECT_FALSE(game.server().log().Contains(LogLevel::Warning, "refused"));
}

TEST_F(BuildingTest, WeaponDamageReachesEveryPeerAndBreaksWithoutLocalDrops) {
    TempDir dir;
    std::string error;
    std::unique_ptr<WorldStore> store = WorldStore::Open(dir.path(), error);
    ASSERT_TRUE(store) << error;
    GameCluster::World(game.server())->store = store.get();
    const Vec3 at = Cell({0, 3, 2}), beside = Cell({1, 3, 2});
    Put(at, "Dirt");  // resistance 40
    Put(beside, "Dirt");
    game.Step(10);
    int collected = 0;
    for (Runtime* rt : {&game.client(0), &game.client(1)}) {
        RuntimeScope scope(*rt);
        VoxelWorld::instance()->OnVoxelCollected.Subscribe(
            [&](const VoxelType*, const Vec3&) { ++collected; });
    }
    auto hit = [&](int damage) {
        RuntimeScope scope(game.server());
        VoxelWorld* w = VoxelWorld::instance();
        VoxelHit h;
        ASSERT_TRUE(w->CastRay(w->ToVoxel(at) + Vec3(0, 0, -2), Vec3(0, 0, 1), h, 4));
        game.OnServer(0)->HitVoxel(h, damage);
    };
    auto strength = [&](Runtime& rt) {
        RuntimeScope scope(rt);
        VoxelWorld* w = VoxelWorld::instance();
        Vec3 v = w->ToVoxel(at);
        Chunk* chunk = w->GetChunk(v);
        return w->VoxelStrength(chunk, Chunk::Index(int(std::floor(v.x)) & 15, int(std::floor(v.y)) & 15,
                                                    int(std::floor(v.z)) & 15));
    };
    hit(15);
    game.Step(5);
    for (Runtime* rt : {&game.server(), &game.client(0), &game.client(1)}) EXPECT_EQ(strength(*rt), 25);
    EXPECT_TRUE(Pickups(game.server()).empty()) << "no pickup before it breaks";
    hit(25);
    game.Step(5);
    for (Runtime* rt : {&game.server(), &game.client(0), &game.client(1)}) EXPECT_EQ(TypeAt(*rt, at), "");
    EXPECT_EQ(collected, 0);
    // The networked pickup stands for it on every peer instead.
    for (Runtime* rt : {&game.server(), &game.client(0), &game.client(1)}) {
        auto lying = Pickups(*rt);
        ASSERT_EQ(lying.size(), 1u);
        EXPECT_EQ(lying[0]->voxelTypeName.get(), "Dirt");
    }
    {
        RuntimeScope scope(game.client(0));
        EXPECT_TRUE(VoxelWorld::instance()->FindVoxelType("Dirt")->collectable);
        EXPECT_TRUE(GameCluster::Voxels(game.server())->raiseChunkEvents);
    }

    // The dedicated server broadcast no chunk for the hole; its store keeps it all the same, and
    // a late joiner gets it.
    {
        RuntimeScope scope(game.server());
        VoxelWorld* w = VoxelWorld::instance();
        Chunk* chunk = w->GetChunk(w->ToVoxel(at));
        store->Flush();
        GameCluster::World(game.server())->store = nullptr;
        bool found = false;
        for (const WorldStore::StoredChunk& c : store->LoadChunks())
            if (c.coord == chunk->coord) {
                found = true;
                EXPECT_EQ(c.bytes, *w->EncodedChunk(chunk));
            }
        EXPECT_TRUE(found);
    }
    int late = game.net().AddClient();
    game.net().StartClient(late);
    ASSERT_TRUE(
        game.StepUntil([&] { return GameCluster::World(game.client(late))->changedChunksReceived >= 1; }));
    game.Step(10);
    EXPECT_EQ(TypeAt(game.client(late), beside), "Dirt");
    EXPECT_EQ(TypeAt(game.client(late), at), "");
}

TEST_F(BuildingTest, ABrokenVoxelLeavesThePickupOfWhatItDrops) {
    struct Case {
        const char* voxel;
        const char* pickup;  // the item it stands for; null: none
    };
    const Vec3 at = Cell({0, 3, 2});
    for (Case c : {Case{"Stone", "Stone"}, Case{"SkullBlock", "Bone"}, Case{"Grass", nullptr},
                   Case{"Bedrock", nullptr}}) {
        SCOPED_TRACE(c.voxel);
        Put(at, c.voxel);
        game.Step(5);
        {
            RuntimeScope scope(game.server());
            VoxelWorld* w = VoxelWorld::instance();
            VoxelHit h;
            ASSERT_TRUE(w->CastRay(w->ToVoxel(at) + Vec3(0, 0, -2), Vec3(0, 0, 1), h, 4));
            game.OnServer(0)->HitVoxel(h, 100000);
        }
        game.Step(5);
        auto lying = Pickups(game.server());
        ASSERT_EQ(lying.size(), c.pickup ? 1u : 0u);
        if (!c.pickup) continue;
        RuntimeScope scope(game.server());
        EXPECT_EQ(lying[0]->itemDef->name, c.pickup);
        NetworkManager::Instance()->Destroy(&lying[0]->object());
        game.Step(2);
    }
}

TEST_F(BuildingTest, DamageForUnknownChunksOrCellsChangesNothing) {
    RuntimeScope scope(game.client(0));
    NetworkPlayer* p = game.Own(0);
    VoxelWorld* w = VoxelWorld::instance();
    const Vec3 far = w->ToScene(Vec3(16 * 500, 0, 16 * 500));
    p->DamageVoxel(far, 0, far, Vec3(0, 1, 0), far, 50, true);
    EXPECT_FALSE(w->GetChunk(w->ToVoxel(far)));
    Chunk* chunk = w->GetChunk(w->ToVoxel(p->transform().position()));
    ASSERT_TRUE(chunk);
    const Vec3 corner = w->ToScene(chunk->position);
    p->DamageVoxel(corner, Chunk::kVolume, corner, Vec3(0, 1, 0), corner, 50, true);
    EXPECT_TRUE(game.client(0).log().Contains(LogLevel::Error, "outside the chunk"));
}

}  // namespace
}  // namespace gh::test
