// The hand item, the inventory's actions and the server's judgement of them, in a cluster: the
// owner selects, throws, drops and drinks through its own inventory; the server copy decides what
// reaches the world.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "combat/NetworkItem.h"
#include "combat/WeaponAnimationId.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Appearance.h"
#include "platform/engine/Input.h"
#include "platform/engine/Log.h"
#include "platform/voxel/FirstPersonController.h"
#include "platform/voxel/LocalInventory.h"
#include "tests/world/PlayerCluster.h"

namespace gh::test {
namespace {

// Acts as client 0 and checks what the server and the other client make of it. Stock and Select
// prepare the owner's local inventory, AsOwner runs an action there and steps the cluster, and
// Pickups and Warnings read the result on the server. Own, Inventory, Item and ServerCopy open no
// RuntimeScope themselves, so a caller that needs one holds it. Tests that loop over cases destroy
// their pickups and wait between cases, because counts and rate limits would otherwise carry over.
class InventoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.JoinAll());
        game.StepSeconds(2);
        // Joining may leave entries in the log; with them gone, Warnings counts only what the test
        // itself causes.
        game.server().log().ClearRecent();
    }

    NetworkPlayer& Own() { return *game.Own(0); }
    LocalInventory& Inventory() { return *Own().localInventory; }
    // Searches the catalogue of the runtime in scope, so the result is to be compared only with
    // item pointers of that same peer.
    const ItemDef* Item(const std::string& name) { return VoxelWorld::instance()->FindItem(name); }
    // Client 0's inventory becomes exactly these entries.
    void Stock(const std::vector<std::pair<std::string, float>>& entries) {
        RuntimeScope scope(game.client(0));
        Inventory().RemoveAllItems();
        for (auto& [name, quantity] : entries) Inventory().AddItem(Item(name), quantity);
    }
    // A name that is not in the inventory leaves the selection as it was, without an error; if two
    // entries share the name, the later one ends up selected.
    void Select(const std::string& name) {
        RuntimeScope scope(game.client(0));
        const auto& items = Inventory().GetPlayerItems();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].item->name == name) Inventory().SetSelectedItemIndex(int(i));
    }
    // Runs on the owner's client, then lets the commands reach the server.
    void AsOwner(const std::function<void(NetworkPlayer&)>& act, int frames = 3) {
        {
            RuntimeScope scope(game.client(0));
            act(Own());
        }
        game.Step(frames);
    }
    NetworkPlayer& ServerCopy() { return *game.OnServer(0); }
    // Changes the server's copy only. A client learns of it in later steps, so step the cluster
    // before an action that depends on the new health.
    void SetServerHealth(int health) {
        RuntimeScope scope(game.server());
        ServerCopy().health = health;
    }
    std::vector<NetworkItem*> Pickups() {
        RuntimeScope scope(game.server());
        return game.server().scene().FindComponents<NetworkItem>(true);
    }
    // Counts warnings of whatever kind since the last ClearRecent, so a test that expects zero
    // also fails on one that has nothing to do with items.
    int Warnings() { return game.server().log().Count(LogLevel::Warning); }

    PlayerCluster game{2};
};

// One item to select and what must follow from it: the owner's spine adjustment, the number given
// to the animator as "Weapon", and the object that serves as the muzzle.
struct HandCase {
    const char* item;
    Vec3 spine;
    WeaponAnimationId pose;
    const char* tip;  // the muzzle's name; null: the hand object itself
};

TEST_F(InventoryTest, TheHandItemSetsPoseAndMuzzleAndEveryCopyShowsIt) {
    for (HandCase c : {HandCase{"Pistol", {0, -65, -70}, WeaponAnimationId::Pistol, "PistolTip"},
                       HandCase{"Musket_Blade", {0, -45, -90}, WeaponAnimationId::Musket, "MusketTip"},
                       HandCase{"Sword_Curved", {0, -90, -90}, WeaponAnimationId::OneHand, nullptr},
                       HandCase{"Bow", {5, -30, -90}, WeaponAnimationId::Bow, nullptr},
                       HandCase{"Stone", {0, -90, -90}, WeaponAnimationId::None, nullptr}}) {
        SCOPED_TRACE(c.item);
        // Stock is not called in this test, so each item named in the cases has to be part of what
        // a player starts with.
        Select(c.item);
        game.Step(5);
        for (Runtime* rt : {&game.client(0), &game.client(1)}) {
            RuntimeScope scope(*rt);
            NetworkPlayer* p = game.CopyOf(*rt, 0);
            ASSERT_TRUE(p->currentItem);
            EXPECT_EQ(p->currentItem->name, c.item);
            SceneObject* hand = p->currentItemObject.get();
            ASSERT_TRUE(hand);
            EXPECT_TRUE(hand->activeInTree());
            // The bow is shown through the player's own bowObject and is the one case with the
            // arrow direction switched on. It leaves the loop body here, as the muzzle checks
            // below do not apply to it.
            if (std::string(c.item) == "Bow") {
                EXPECT_EQ(hand, p->bowObject.get());
                EXPECT_TRUE(p->arrowDirection->activeFlag());
                continue;
            }
            EXPECT_FALSE(p->arrowDirection->activeFlag());
            EXPECT_EQ(p->weaponTip->object().name(), c.tip ? c.tip : hand->name());
            if (std::string(c.item) == "Stone") {
                // The hand voxel model, wearing the voxel's icon.
                ASSERT_TRUE(p->currentItemRenderer);
                EXPECT_EQ(p->currentItemRenderer->material->mainTexture, "Icons/Voxels/Stone");
            }
        }
        RuntimeScope scope(game.client(0));
        // Spine and pose are checked on the owner's copy alone, the item and its object on both
        // clients above.
        EXPECT_EQ(Own().spineAdjustment, c.spine);
        EXPECT_EQ(Own().thisAnimator->GetInt("Weapon"), int(c.pose));
    }
}

struct DeathCase {
    std::vector<std::pair<std::string, float>> entries;  // empty: the whole start-up stock
    // A full turn shared out in whole degrees: 360 / 4 = 90, and 360 / 7 is cut to 51. The seventh
    // entry then lies at 6 * 51 = 306, which leaves a gap of 54 back to the first. The whole stock
    // has its angles unchecked, so its 0 is not used.
    int step;                                            // degrees between drops
};

TEST_F(InventoryTest, ADeadPlayersInventoryFallsAroundItWithFullQuantities) {
    for (DeathCase c :
         {DeathCase{{{"Stone", 5}, {"Bone", 2}, {"Meat", 1.5f}, {"Water", 0.5f}}, 90},
          DeathCase{
              {{"Stone", 1}, {"Bone", 1}, {"Meat", 1}, {"Fork", 1}, {"Bow", 1}, {"Sand", 1}, {"Pistol", 1}},
              51},
          DeathCase{{}, 0}}) {
        SCOPED_TRACE(c.entries.size());
        size_t count = 0;
        {
            RuntimeScope scope(game.client(0));
            std::vector<std::pair<std::string, float>> entries = c.entries;
            if (entries.empty())
                for (const ItemDef* item : VoxelWorld::instance()->itemCatalogue())
                    entries.emplace_back(item->name, PlayerItems::kStackSize);
            Stock(entries);
            // Read back from the inventory instead of taken from the list, so the wait below
            // matches the entries the player really holds.
            count = Inventory().GetPlayerItems().size();
        }
        if (c.entries.empty()) {
            ASSERT_GT(count, 200u) << "the whole stock";
        }
        // Taken before the health drops to zero, since the angles and distances below are measured
        // from where the player died.
        Vec3 at;
        {
            RuntimeScope scope(game.server());
            at = ServerCopy().transform().position();
        }
        SetServerHealth(0);
        ASSERT_TRUE(game.StepUntil([&] { return Pickups().size() == count; }, 30));
        {
            RuntimeScope scope(game.client(0));
            EXPECT_TRUE(Inventory().GetPlayerItems().empty());
        }
        // The whole stock makes more than 200 drops, and they too must pass without a warning,
        // although ordinary drop claims are refused beyond ten a second.
        EXPECT_EQ(Warnings(), 0) << "the honest drops at death are all taken";
        RuntimeScope scope(game.server());
        // Pickups returns a list of its own, so destroying each object at the end of the body does
        // not disturb the loop.
        for (NetworkItem* p : Pickups()) {
            if (c.entries.empty()) {
                EXPECT_EQ(p->quantity.get(), PlayerItems::kStackSize);
            } else {
                const std::string name = p->itemDef->name;
                auto it = std::find_if(c.entries.begin(), c.entries.end(),
                                       [&](auto& e) { return e.first == name; });
                ASSERT_NE(it, c.entries.end()) << name;
                // Pickups are matched by name because their order in the scene says nothing about
                // the order of dropping; the entry's index then gives the expected angle.
                const size_t i = size_t(it - c.entries.begin());
                EXPECT_EQ(p->quantity.get(), it->second);
                // Entry i lies on the circle of radius 2 at i steps from +z towards +x.
                const Vec3 d = p->transform().position() - at;
                EXPECT_NEAR(std::hypot(d.x, d.z), 2, 0.05f) << name;
                // With x as the first argument the angle is 0 at +z and grows towards +x, the way
                // the entries are laid out.
                float angle = glm::degrees(std::atan2(d.x, d.z));
                // atan2 ends at 180, so an entry at 270 comes out as -90 and is turned back. The
                // limit is -1 and not 0 so that the first entry, which may come out a hair below
                // zero, is not moved to nearly 360.
                if (angle < -1) angle += 360;
                EXPECT_NEAR(angle, float(i) * float(c.step), 1.0f) << name;
            }
            NetworkManager::Instance()->Destroy(&p->object());
        }
        ServerCopy().ResetHealth();
        game.StepSeconds(2);  // back on a start position, and the server has seen it there
    }
}

struct ClaimCase {
    const char* name;
    std::function<void(NetworkPlayer&)> send;  // on the owner's client
    size_t pickups;                            // made by it
    const char* refusal;                       // fragment of the warning; null: none
};

TEST_F(InventoryTest, TheServerRefusesDropAndThrowClaimsItCannotBelieve) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int32_t model = int32_t(ItemKind::Model);
    // Sends the command itself instead of going through the inventory, so that quantities an
    // inventory would not hold reach the server. The values are captured by copy, because the
    // returned function runs long after this call has ended.
    auto drop = [=](std::string item, float quantity) {
        return [=](NetworkPlayer& p) { p.CmdDropItem(model, item, quantity, 0); };
    };
    // The offset counts from half a unit above the player, read at the moment of sending, so a
    // zero offset is a launch point the server accepts.
    auto throwFrom = [=](Vec3 offset, Vec3 direction) {
        return [=](NetworkPlayer& p) {
            p.CmdItemThrow(p.transform().position() + Vec3(0, 0.5f, 0) + offset, direction, model, "Bone");
        };
    };
    // Sends them all in one frame, so they count against the same second: of fifteen, ten pass and
    // five are refused.
    auto repeat = [](int times, std::function<void(NetworkPlayer&)> one) {
        return [=](NetworkPlayer& p) {
            for (int i = 0; i < times; ++i) one(p);
        };
    };
    // Too large a quantity and too long a direction are not refusals: the server makes the pickup
    // with values of its own and logs nothing. The checks after each case look at those values.
    const std::vector<ClaimCase> cases = {
        {"an honest drop", drop("Bone", 3), 1, nullptr},
        {"an unknown item", drop("Spoon", 1), 0, "does not know"},
        {"the right name of the wrong kind", [](NetworkPlayer& p) { p.CmdDropItem(10, "Bone", 1, 0); }, 0,
         "does not know"},
        {"no number", drop("Bone", nan), 0, "not a finite number"},
        {"nothing", drop("Bone", 0), 0, "not positive"},
        {"less than nothing", drop("Bone", -4), 0, "not positive"},
        {"more than a stack", drop("Bone", 1e12f), 1, nullptr},
        {"ten drops in a second", repeat(10, drop("Bone", 1)), 10, nullptr},
        {"fifteen drops in a second", repeat(15, drop("Bone", 1)), 10, "drops a second"},
        {"an honest throw", throwFrom(Vec3(0), Vec3(0, 0, 1)), 1, nullptr},
        {"a direction longer than one", throwFrom(Vec3(0), Vec3(0, 0, 10)), 1, nullptr},
        {"no direction", throwFrom(Vec3(0), Vec3(0)), 0, "no direction"},
        {"a direction that is no number", throwFrom(Vec3(0), Vec3(nan, 0, 1)), 0, "not a finite number"},
        {"a launch point far away", throwFrom(Vec3(20, 0, 0), Vec3(0, 0, 1)), 0, "away from the player"},
        {"fifteen throws in a second", repeat(15, throwFrom(Vec3(0), Vec3(0, 1, 0))), 10, "throws a second"},
    };
    for (const ClaimCase& c : cases) {
        SCOPED_TRACE(c.name);
        AsOwner(c.send);
        std::vector<NetworkItem*> made = Pickups();
        EXPECT_EQ(made.size(), c.pickups);
        if (c.refusal) {
            EXPECT_EQ(Warnings(), 1) << "one warning a second";
            EXPECT_TRUE(game.server().log().Contains(LogLevel::Warning, c.refusal));
        } else {
            EXPECT_EQ(Warnings(), 0);
        }
        RuntimeScope scope(game.server());
        for (NetworkItem* p : made) {
            // This is what holds the claim of 1e12 to a single stack.
            EXPECT_LE(p->quantity.get(), PlayerItems::kStackSize);
            // Thrown ones fly at the throw's speed whatever the claimed direction's length.
            if (glm::length(p->initialVelocity) > 0) {
                EXPECT_NEAR(glm::length(p->initialVelocity), PlayerItems::kThrowSpeed, 1e-3f);
            }
            NetworkManager::Instance()->Destroy(&p->object());
        }
        // Longer than the second over which drops, throws and warnings are counted, so the next
        // case starts with its full allowance and can raise its own warning.
        game.StepSeconds(1.1f);
        game.server().log().ClearRecent();
    }
}

TEST_F(InventoryTest, AGeneralItemIsThrownFromTheCameraAndOneUnitLeavesTheInventory) {
    Stock({{"Meat", 3}, {"Stone", 2}});
    Select("Meat");
    Vec3 forward;
    AsOwner([&](NetworkPlayer& p) {
        // Read in the same frame as the throw, so that the velocity on the server can be compared
        // with it closely.
        forward = p.cam->transform().forward();
        p.Build();
    });
    std::vector<NetworkItem*> made = Pickups();
    ASSERT_EQ(made.size(), 1u);
    {
        RuntimeScope scope(game.server());
        EXPECT_EQ(made[0]->itemDef->name, "Meat");
        EXPECT_EQ(made[0]->quantity.get(), 1);
        // The length of the difference catches a wrong direction as well as a wrong speed.
        EXPECT_LT(glm::length(made[0]->initialVelocity - forward * PlayerItems::kThrowSpeed), 1e-3f);
    }
    RuntimeScope scope(game.client(0));
    EXPECT_EQ(Inventory().GetItemQuantity(Item("Meat")), 2);
    // Two of the three are left, so the hand must not have been emptied or moved on to the stone.
    EXPECT_EQ(Own().currentItem, Item("Meat"));
}

TEST_F(InventoryTest, PotionsHealTheLivingUpToFullHealthAndTheLastOneEmptiesTheHand) {
    Stock({{"HealthPotion", 2}});
    Select("HealthPotion");
    struct Case {
        int before, after;
    };
    // 50 health points: capped at the maximum, then the last one.
    for (Case c : {Case{70, 100}, Case{20, 70}}) {
        SetServerHealth(c.before);
        game.StepSeconds(3);  // past the pause a drink makes
        AsOwner([&](NetworkPlayer& p) { p.ExecutePrimaryAttack(); });
        RuntimeScope scope(game.server());
        EXPECT_EQ(ServerCopy().health.get(), c.after);
    }
    {
        RuntimeScope scope(game.client(0));
        EXPECT_EQ(Inventory().GetItemQuantity(Item("HealthPotion")), 0);
        EXPECT_EQ(Own().currentItem, nullptr);
    }
    // A dead player is not healed.
    SetServerHealth(0);
    game.Step(3);
    // Calls UsePotion directly, since the stock is used up by now and the hand holds nothing to
    // drink.
    AsOwner([](NetworkPlayer& p) { p.UsePotion("HealthPotion"); });
    RuntimeScope scope(game.server());
    EXPECT_EQ(ServerCopy().health.get(), 0);
}

TEST(InventoryLagTest, HonestThrowsWhileFlyingOverASlowLinkAreNeverRefused) {
    PlayerCluster game{1};
    // Set before anyone joins, so the join already runs over the slow link. That is why this test
    // builds its own cluster and not the fixture's, which has joined by the time a test body
    // starts.
    game.net().network().link = MemoryLinkSettings{0.15f, 0.03f, 0};
    ASSERT_TRUE(game.JoinAll(3000));
    game.StepSeconds(2);
    Runtime& rt = game.client(0);
    {
        RuntimeScope scope(rt);
        NetworkPlayer* p = game.Own(0);
        p->fpController->flying = true;
        p->fpController->MoveTo(p->transform().position() + Vec3(0, 30, 0));
        const auto& items = p->localInventory->GetPlayerItems();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].item->name == "Meat") p->localInventory->SetSelectedItemIndex(int(i));
    }
    game.StepSeconds(1);
    // Whatever the join and the jump upwards logged must not be taken for a refused throw.
    game.server().log().ClearRecent();
    Vec3 start;
    {
        RuntimeScope scope(rt);
        start = game.Own(0)->transform().position();
    }
    rt.input().Press("LeftShift");
    rt.input().Press("W");  // forwards at flying speed
    const int throws = 60;
    for (int i = 0; i < throws; ++i) {
        {
            RuntimeScope scope(rt);
            game.Own(0)->ThrowCurrentItem();
        }
        // Six steps between throws keep the pace at the ten a second the server allows, while the
        // owner flies ahead of the position the server last heard of.
        game.Step(6);  // ten a second
    }
    rt.input().Release("W");
    rt.input().Release("LeftShift");
    {
        RuntimeScope scope(rt);
        // Without real movement the launch points would stay close to the server's copy and the
        // test would pass without proving anything.
        EXPECT_GT(glm::length(game.Own(0)->transform().position() - start), 50) << "it flew";
    }
    game.StepSeconds(1);
    EXPECT_FALSE(game.server().log().Contains(LogLevel::Warning, "refused"));
    RuntimeScope scope(game.server());
    // One pickup for each throw, so a throw that got lost without a warning fails the test too.
    EXPECT_EQ(int(game.server().scene().FindComponents<NetworkItem>(true).size()), throws);
}

}  // namespace
}  // namespace gh::test
