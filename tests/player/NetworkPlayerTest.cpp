// The player on every peer: its rig and name label, the owner's screen and inventory stock, the hand item a
// late joiner sees, and the controller held until the ground under the player is ready.
#include <gtest/gtest.h>

#include <optional>

#include "platform/engine/Animator.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/CharacterController.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/Text.h"
#include "platform/voxel/FirstPersonController.h"
#include "platform/voxel/LocalInventory.h"
#include "tests/world/PlayerCluster.h"

namespace gh::test {
namespace {

// Runs several simulated peers in one process and compares what each of them holds for the same
// player. A test joins clients through PlayerCluster, steps frames so that changes travel, and
// then reads the server's and the clients' copies, each under a RuntimeScope so that lookups such
// as VoxelWorld::instance() answer for that peer. The rig test at the end needs no network: it
// builds a bare player in a single Runtime and steps one frame. The lookup by item name gives -1
// for an item that is not in stock, so a test that selects by name relies on the item being there.
int IndexOf(const LocalInventory& inventory, const std::string& name) {
    const auto& items = inventory.GetPlayerItems();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].item->name == name) return int(i);
    return -1;
}

struct StockCase {
    // No value means the setting is never written, which is a different case from a stored 0: the
    // first ends with 5 TNT, the second with none.
    std::optional<int> stored;
    // The TNT quantity the player should start with; 0 means that TNT has no slot at all, not a
    // slot with quantity 0.
    int expected;
};

class TntStockTest : public ::testing::TestWithParam<StockCase> {};

TEST_P(TntStockTest, StartStockIsTheCatalogueWithTntFromStoredSettingsLast) {
    PlayerCluster game(1);
    // The setting has to be in place before JoinAll, because the stock is checked as it stands
    // right after joining.
    if (GetParam().stored) {
        RuntimeScope scope(game.client(0));
        game.client(0).settings().SetInt("TNTITEMCOUNT", *GetParam().stored);
    }
    ASSERT_TRUE(game.JoinAll());
    RuntimeScope scope(game.client(0));
    VoxelWorld* world = VoxelWorld::instance();
    const auto& items = world->localInventory().GetPlayerItems();
    int expected = GetParam().expected;
    // With TNT in stock there is one slot for each catalogue entry. With a stored 0 the list is
    // one shorter, because the TNT slot is left out.
    ASSERT_EQ(items.size(), world->itemCatalogue().size() - (expected > 0 ? 0 : 1));
    // Writing i + 1 < size instead of i < size - 1 keeps an empty list from wrapping the unsigned
    // size around to a huge bound.
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        EXPECT_NE(items[i].item->name, "TNT");
        EXPECT_EQ(items[i].quantity, 999999) << items[i].item->name;
    }
    if (expected > 0) {
        EXPECT_EQ(items.back().item->name, "TNT");
        EXPECT_EQ(items.back().quantity, float(expected));
    }
    // The fallback of -1 exposes a missing key. With nothing stored the default 5 must have been
    // written back, and a stored 0 must stay 0 instead of turning into the default.
    EXPECT_EQ(game.client(0).settings().GetInt("TNTITEMCOUNT", -1), GetParam().stored.value_or(5));
    EXPECT_GE(world->console().inventoryRefreshCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Stored, TntStockTest,
                         ::testing::Values(StockCase{std::nullopt, 5}, StockCase{0, 0}, StockCase{3, 3}));

TEST(NetworkPlayerTest, EveryCopyHasItsRigOnlyTheOwnerHasScreenInventoryAndCamera) {
    PlayerCluster game(2);
    ASSERT_TRUE(game.JoinAll());
    game.StepSeconds(1);
    // Player 0 belongs to client 0, so the server and client 1 both stand for peers that only hold
    // a copy of it.
    for (Runtime* rt : {&game.server(), &game.client(0), &game.client(1)}) {
        RuntimeScope scope(*rt);
        NetworkPlayer* p = game.CopyOf(*rt, 0);
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->rightHand);
        EXPECT_EQ(p->rightHand->name(), "Biped R Hand");
        ASSERT_TRUE(p->bowObject);
        EXPECT_FALSE(p->bowObject->activeFlag());
        EXPECT_EQ(p->spine->name(), "Biped Spine1");
        ASSERT_TRUE(p->arrowDirection);
        EXPECT_EQ(p->arrowDirection->parent(), p->rightHand.get());
        EXPECT_FALSE(p->arrowDirection->activeFlag());
        EXPECT_EQ(p->arrowDirTransform->parent(), p->arrowDirection.get());
        bool owner = rt == &game.client(0);
        EXPECT_EQ(p->localInventory != nullptr, owner);
        EXPECT_EQ(bool(p->scoreDisplay), owner);
        EXPECT_EQ(p->fpController->enabled(), owner);
        SceneObject* cam = rt->scene().FindByTag("MainCamera");
        // Each peer has its own scene and its own main camera. Only on client 0 may that camera
        // hang under this player's anchor; on the other two the comparison must come out false,
        // though a tagged camera still has to exist there.
        EXPECT_EQ(cam->parent() == p->cameraAnchor.get(), owner);
        // Every copy carries the name over its head, as the server named the player.
        SceneObject* label = p->object().Find("NameLabel");
        ASSERT_TRUE(label);
        EXPECT_EQ(label->GetComponent<Text>()->text, "Player1") << rt->options().name;
        EXPECT_GT(label->transform().localPosition().y, 1.8f) << "above the head";
    }
    RuntimeScope scope(game.client(0));
    NetworkPlayer* own = game.Own(0);
    EXPECT_EQ(own->score.get(), 0);  // the start-up reset answered
    EXPECT_EQ(own->scoreDisplay->text, "SCORE: 0");
    EXPECT_EQ(game.client(0).scene().Find("GameUICanvas/PlayerName")->GetComponent<Text>()->text,
              own->playerName.get());
    EXPECT_EQ(own->healthDisplay->text, "100");
}

// The item is chosen once, in the owner's inventory, and is then looked for on the server, on the
// owner and on a client that joined afterwards.
TEST(NetworkPlayerTest, HandItemReachesEveryCopyAndALateJoinerShowsItAtOnce) {
    PlayerCluster game(1);
    ASSERT_TRUE(game.JoinAll());
    {
        RuntimeScope scope(game.client(0));
        LocalInventory& inventory = VoxelWorld::instance()->localInventory();
        inventory.SetSelectedItemIndex(IndexOf(inventory, "Pistol"));
    }
    game.Step(5);
    EXPECT_EQ(game.OnServer(0)->currentItemName.get(), "Pistol");
    // This client joins when the server already holds "Pistol", so it never sees the change itself
    // and must build the hand item from the state it receives with the player.
    int late = game.net().AddClient();
    ASSERT_TRUE(game.net().StartClient(late));
    ASSERT_TRUE(
        game.StepUntil([&] { return game.net().clientManager(late).client().ownPlayer() != nullptr; }));
    // Two frames are all the late client gets after its own player appears, which is what holds it
    // to showing the item at once.
    game.Step(2);
    for (Runtime* rt : {&game.server(), &game.client(0), &game.client(late)}) {
        RuntimeScope scope(*rt);
        NetworkPlayer* p = game.CopyOf(*rt, 0);
        ASSERT_TRUE(p->currentItem) << rt->options().name;
        EXPECT_EQ(p->currentItem->name, "Pistol");
        EXPECT_EQ(p->currentWeaponType, WeaponType::Pistol);
        ASSERT_TRUE(p->currentItemObject);
        EXPECT_TRUE(p->currentItemObject->activeInTree());
        EXPECT_EQ(p->currentItemObject->parent(), p->rightHand.get());
    }
    {
        RuntimeScope scope(game.client(0));
        VoxelWorld::instance()->localInventory().UnSelect();
    }
    game.Step(5);
    // An empty hand is the owner's own: the others keep showing the last item until the next one.
    {
        RuntimeScope scope(game.client(0));
        EXPECT_EQ(game.Own(0)->currentItem, nullptr);
        EXPECT_FALSE(game.Own(0)->currentItemObject);
        // With an empty hand the spine offset must be back at this value, so no weapon pose
        // lingers on the owner.
        EXPECT_EQ(game.Own(0)->spineAdjustment, Vec3(0, -90, -90));
    }
    RuntimeScope scope(game.client(late));
    NetworkPlayer* seen = game.CopyOf(game.client(late), 0);
    ASSERT_TRUE(seen->currentItem);
    EXPECT_EQ(seen->currentItem->name, "Pistol");
    EXPECT_TRUE(seen->currentItemObject);
}

// The client is started by hand and stepped only until its own player exists, so that the
// controller can be seen while it is still held.
TEST(NetworkPlayerTest, ControllerIsHeldUntilTheChunkUnderThePlayerIsReadyAndThePlayerStandsClear) {
    PlayerCluster game(1);
    ASSERT_TRUE(game.Launch());
    ASSERT_TRUE(game.net().StartClient(0));
    ASSERT_TRUE(game.StepUntil([&] { return game.net().clientManager(0).client().ownPlayer() != nullptr; }));
    game.Step(1);
    RuntimeScope scope(game.client(0));
    NetworkPlayer* own = game.Own(0);
    CharacterController* controller = own->object().GetComponent<CharacterController>();
    VoxelWorld* world = VoxelWorld::instance();
    EXPECT_TRUE(own->waitingForChunk());
    EXPECT_FALSE(controller->enabled());
    // The wait began in the frame just stepped.
    const double start = game.client(0).clock().time() - game.client(0).clock().frameTime();
    // Kept as a copy because the player is moved later, while the chunk check at the end is about
    // the place where it started.
    const Vec3 startPosition = own->transform().position();
    // A tree the generated ground did not know stands where the player starts.
    const Vec3 feet = world->ToVoxel(startPosition);
    // Fills four cells upwards from the one holding the feet. With feet at height 20.3 the wool
    // takes cells 20 to 23, so standing clear means a height of at least 24, which is floor(20.3)
    // + 4.
    for (int y = 0; y < 4; ++y)
        ASSERT_TRUE(world->PlaceVoxel(glm::floor(feet) + Vec3(0, y, 0), world->FindVoxelType("RedWool")));
    ASSERT_TRUE(game.StepUntil([&] { return controller->enabled(); }, 900));
    EXPECT_GE(world->ToVoxel(own->transform().position()).y, std::floor(feet.y) + 4)
        << "it climbed out on top";
    // The small tolerance absorbs rounding in the summed frame times, so a wait of exactly half a
    // second still passes.
    EXPECT_GE(game.client(0).clock().time() - start, 0.5 - 1e-6);  // tested every 0.5 s
    Chunk* chunk = world->GetChunk(world->ToVoxel(startPosition));
    ASSERT_TRUE(chunk);
    EXPECT_TRUE(chunk->rendered);
    EXPECT_FALSE(own->waitingForChunk());
}

}  // namespace
}  // namespace gh::test

namespace gh::test {
namespace {

// No object here bears the "Biped" names, so the hand and the spine can only come from the bones
// registered with the animator.
TEST(NetworkPlayerRigTest, WithoutANamedHandBoneTheAnimatorsRightHandIsUsed) {
    Runtime rt;
    RuntimeScope scope(rt);
    SceneObject& o = rt.scene().CreateObject("Player");
    // The player is added before its model exists, so the rig cannot be found at this point; it
    // has to be looked up during the step below, once model, bones and bow are in place.
    NetworkPlayer& player = o.AddComponent<NetworkPlayer>();
    SceneObject& model = rt.scene().CreateObject("Model", &o);
    Animator& animator = model.AddComponent<Animator>();
    SceneObject& wrist = rt.scene().CreateObject("Wrist", &model);
    SceneObject& chest = rt.scene().CreateObject("UpperBody", &model);
    rt.scene().CreateObject("Bow", &wrist);
    animator.SetRigBone(RigBone::RightHand, &wrist.transform());
    animator.SetRigBone(RigBone::Chest, &chest.transform());
    rt.Step(1.0f / 60);
    EXPECT_EQ(player.rightHand.get(), &wrist);
    EXPECT_EQ(player.spine.get(), &chest);
    ASSERT_TRUE(player.bowObject);
    EXPECT_FALSE(player.bowObject->activeFlag());
    EXPECT_EQ(player.arrowDirection->parent(), &wrist);
    EXPECT_TRUE(o.GetComponent<AudioSource>());  // added when missing
    EXPECT_FLOAT_EQ(o.GetComponent<AudioSource>()->blend3d, 1);
}

}  // namespace
}  // namespace gh::test
