// Pickups and loot chests in a cluster: the server decides who collects what and when, and every
// peer sees the pickup come and go. Pickups are held in the air here (no gravity), so that the
// terrain under them does not matter.
#include <gtest/gtest.h>

#include "combat/ItemTemplates.h"
#include "combat/NetworkChest.h"
#include "combat/NetworkItem.h"
#include "combat/Pickups.h"
#include "platform/engine/Appearance.h"
#include "platform/engine/PhysicsBody.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/FirstPersonController.h"
#include "platform/voxel/LocalInventory.h"
#include "player/NetworkPlayer.h"
#include "tests/world/PlayerCluster.h"

namespace gh::test {
namespace {

// Plays pickups and chests through one server and one joined client. A test makes objects on the
// server, steps the game so that they act and reach the client, then compares what both peers
// hold. Code meant for one peer runs under a RuntimeScope for it, since calls such as
// VoxelWorld::instance() name no peer themselves. Objects must be set up before they are spawned
// or stepped, and tests that loop remove what they made, because the next round counts pickups
// from zero.
class PickupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the tests can rely on client 0
        // having its player.
        ASSERT_TRUE(game.JoinAll());
        game.StepSeconds(2);
        RuntimeScope scope(game.client(0));
        // Held() is compared with exact amounts, so whatever the player joined with has to go.
        Inventory().RemoveAllItems();
    }

    LocalInventory& Inventory() { return *game.Own(0)->localInventory; }
    float Held(const std::string& item) {
        RuntimeScope scope(game.client(0));
        VoxelWorld* w = VoxelWorld::instance();
        return Inventory().GetItemQuantity(w->FindItem(item));
    }
    // Where client 0's player stands on the server, and a point beside it.
    Vec3 AtPlayer(const Vec3& offset = Vec3(0, 0.5f, 0)) {
        RuntimeScope scope(game.server());
        return game.OnServer(0)->transform().position() + offset;
    }
    // Accepts null and a pickup with no body, so a caller can pass on the result of a drop
    // unchecked.
    static void Hold(NetworkItem* pickup) {
        if (PhysicsBody* body = pickup ? pickup->object().GetComponent<PhysicsBody>() : nullptr)
            body->affectedByGravity = false;
    }
    NetworkItem* DropOnServer(const std::string& item, const Vec3& at, float quantity) {
        RuntimeScope scope(game.server());
        NetworkItem* pickup = Pickups::Drop(item, at, math::Identity(), quantity);
        // No step runs between the drop and this, so the pickup has not begun to fall.
        Hold(pickup);
        return pickup;
    }
    static std::vector<NetworkItem*> PickupsOn(Runtime& rt) {
        RuntimeScope scope(rt);
        return rt.scene().FindComponents<NetworkItem>(true);
    }
    void SetServerHealth(int health) {
        RuntimeScope scope(game.server());
        game.OnServer(0)->health = health;
    }

    PlayerCluster game{1};
};

// A fraction is cut off, not rounded: 2.7 bones add 2 and the message says 2x.
TEST_F(PickupTest, CollectedAfterThreeQuartersOfASecondWithTheWholeUnitsOfItsQuantity) {
    struct Case {
        const char* item;
        float quantity;
        int added;
        const char* message;
    };
    for (Case c : {Case{"Bone", 2.7f, 2, "Got 2x Bone"}, Case{"Stone", 3, 3, "Got 3x Stone"}}) {
        SCOPED_TRACE(c.item);
        DropOnServer(c.item, AtPlayer(), c.quantity);
        game.Step(3);
        ASSERT_EQ(PickupsOn(game.client(0)).size(), 1u) << "the client sees the pickup";
        // Touched from the start, but not collectable before 0.75 s.
        game.StepSeconds(0.6f);
        EXPECT_EQ(PickupsOn(game.server()).size(), 1u);
        // The two cases use different items, so the bones kept from the first do not disturb the
        // count of stones in the second.
        EXPECT_EQ(Held(c.item), 0);
        game.StepSeconds(1);
        EXPECT_TRUE(PickupsOn(game.server()).empty());
        EXPECT_TRUE(PickupsOn(game.client(0)).empty()) << "removed on every peer";
        EXPECT_EQ(Held(c.item), c.added);
        const auto lines = ConsoleLines(game.client(0));
        ASSERT_FALSE(lines.empty());
        // Lines from the earlier case may still be in the console, so only the last one is
        // compared.
        EXPECT_EQ(lines.back(), c.message);
    }
}

// Lying still, its body asleep, the pickup is still collected by a player who walks up to it.
TEST_F(PickupTest, ARestingPickupIsCollectedByAPlayerWhoWalksUp) {
    const Vec3 at = AtPlayer(Vec3(4, 0.5f, 0));
    NetworkItem* pickup = DropOnServer("Bone", at, 1);
    // Two seconds is well past the 0.75 s wait, so from here on only the distance of 4 keeps the
    // pickup from being collected.
    game.StepSeconds(2);
    {
        RuntimeScope scope(game.server());
        // Without a sleeping body the test would pass without trying what it is about.
        ASSERT_TRUE(pickup->rb.get() && pickup->rb->asleep());
    }
    EXPECT_EQ(Held("Bone"), 0);
    {
        RuntimeScope scope(game.client(0));
        // Taking the 0.5 off again gives the player's own height, 4 to the side of where it stood.
        // The move is made on the client, and the server has to follow it before the pickup can be
        // collected.
        game.Own(0)->fpController->MoveTo(at - Vec3(0, 0.5f, 0));
    }
    game.StepSeconds(1.5f);
    EXPECT_EQ(Held("Bone"), 1);
}

// A resting pickup that comes loose and falls below the lost height is removed everywhere.
TEST_F(PickupTest, ARestingPickupThatFallsOutOfTheWorldIsRemoved) {
    NetworkItem* pickup = DropOnServer("Bone", AtPlayer(Vec3(4, 0.5f, 0)), 1);
    game.StepSeconds(2);
    {
        RuntimeScope scope(game.server());
        ASSERT_TRUE(pickup->rb.get() && pickup->rb->asleep());
        // DropOnServer turned gravity off, so it has to come back on for the fall.
        pickup->rb->affectedByGravity = true;
        // Starts 5 above the limit with x and z kept. Three frames of falling do not cover that,
        // so the pickup must still exist at the first check, while the three seconds after it
        // leave time to pass the limit.
        pickup->transform().SetPosition(Vec3(pickup->transform().position().x, NetworkItem::kLostHeight + 5,
                                             pickup->transform().position().z));
    }
    game.Step(3);
    EXPECT_EQ(PickupsOn(game.server()).size(), 1u) << "not lost yet";
    game.StepSeconds(3);
    EXPECT_TRUE(PickupsOn(game.server()).empty());
    EXPECT_TRUE(PickupsOn(game.client(0)).empty());
}

TEST_F(PickupTest, ADeadPlayerCollectsNothingAndOpensNoChest) {
    // Set before anything is placed at the player, so that no living touch can come first.
    SetServerHealth(0);
    DropOnServer("Bone", AtPlayer(), 1);
    {
        RuntimeScope scope(game.server());
        SceneObject* chest = game.server().templates().Spawn(ItemTemplates::kChest, AtPlayer(Vec3(0)));
        ASSERT_TRUE(chest);
        // Probability 1 and amounts 1 to 1 make the fork certain, so an opened chest would show up
        // as a second pickup below.
        chest->GetComponent<NetworkChest>()->loot = {Loot{VoxelWorld::instance()->FindItem("Fork"), 1, 1, 1}};
        ASSERT_TRUE(NetworkManager::Instance()->Spawn(chest));
    }
    game.StepSeconds(3);
    EXPECT_EQ(PickupsOn(game.server()).size(), 1u) << "no fork came out and the bone is still there";
    EXPECT_EQ(Held("Bone"), 0);
    RuntimeScope scope(game.server());
    EXPECT_FALSE(game.server().scene().FindComponent<NetworkChest>(true)->isOpen);
}

TEST_F(PickupTest, ABrokenVoxelDropsItsVoxelOrTheItemItsTypeNames) {
    struct Case {
        const char* voxel;
        const char* template_;  // of the pickup made
        const char* item;       // it stands for, on the client
        const char* voxelTypeName;
    };
    // Stone drops as itself through the shared voxel template and carries its type name.
    // SkullBlock drops the item Bone from that item's own template, and its voxel type name stays
    // empty.
    for (Case c : {Case{"Stone", ItemTemplates::kVoxelPickup, "Stone", "Stone"},
                   Case{"SkullBlock", "Items/Bone", "Bone", ""}}) {
        SCOPED_TRACE(c.voxel);
        {
            RuntimeScope scope(game.server());
            // Thirty above the player is out of reach, so it is not collected while being
            // examined.
            NetworkItem* pickup =
                Pickups::DropVoxel(VoxelWorld::instance()->FindVoxelType(c.voxel), AtPlayer(Vec3(0, 30, 0)));
            ASSERT_TRUE(pickup);
            Hold(pickup);
            EXPECT_EQ(pickup->object().sourceTemplate()->name, c.template_);
        }
        game.Step(3);
        auto seen = PickupsOn(game.client(0));
        ASSERT_EQ(seen.size(), 1u);
        RuntimeScope scope(game.client(0));
        ASSERT_TRUE(seen[0]->itemDef);
        EXPECT_EQ(seen[0]->itemDef->name, c.item);
        EXPECT_EQ(seen[0]->voxelTypeName.get(), c.voxelTypeName);
        // An empty name starts with the terminating zero, so the icon is checked for the voxel
        // pickup only.
        if (*c.voxelTypeName) {
            EXPECT_EQ(seen[0]->object().GetComponent<Appearance>()->material->mainTexture,
                      "Icons/Voxels/" + std::string(c.voxel));
        }
        // Opened inside the client's scope, this one makes the server current for the rest of the
        // block. Destroying the pickup lets the next case find exactly one on the client again.
        RuntimeScope server(game.server());
        NetworkManager::Instance()->Destroy(&PickupsOn(game.server())[0]->object());
    }
}

// The roll of a chest and of a creature's loot: a row drops by its probability with a quantity
// between its amounts, and nothing when that quantity is 0.
TEST_F(PickupTest, LootRowsDropByProbabilityWithTheirAmounts) {
    std::vector<Loot> rows;
    {
        RuntimeScope scope(game.server());
        VoxelWorld* w = VoxelWorld::instance();
        // Bone is sure to be rolled but with quantity 0, Fork is sure with exactly 2, and Bow has
        // probability 0. Only Fork can come out, whatever the random numbers are.
        rows = {Loot{w->FindItem("Bone"), 1, 0, 0}, Loot{w->FindItem("Fork"), 1, 2, 2},
                Loot{w->FindItem("Bow"), 0, 1, 1}};
    }
    const Vec3 far = AtPlayer(Vec3(0, 40, 0));  // out of the player's reach
    for (int round = 0; round < 5; ++round) {
        {
            RuntimeScope scope(game.server());
            // The result counts pickups, not units: the two forks lie in one pickup.
            EXPECT_EQ(Pickups::DropLoot(rows, far, math::Identity()), 1);
            // At the player: a living player's touch opens it.
            SceneObject* chest = game.server().templates().Spawn(ItemTemplates::kChest, AtPlayer(Vec3(0)));
            chest->GetComponent<NetworkChest>()->loot = rows;
            ASSERT_TRUE(NetworkManager::Instance()->Spawn(chest));
        }
        game.StepSeconds(1.5f);
        RuntimeScope scope(game.server());
        auto made = PickupsOn(game.server());
        // One pickup comes from DropLoot and one from the chest.
        ASSERT_EQ(made.size(), 2u);
        for (NetworkItem* p : made) {
            EXPECT_EQ(p->itemDef->name, "Fork");
            EXPECT_EQ(p->quantity.get(), 2);
            // PickupsOn returned its own list, so destroying pickups while walking through it does
            // not disturb the loop.
            NetworkManager::Instance()->Destroy(&p->object());
        }
        NetworkChest* chest = game.server().scene().FindComponent<NetworkChest>(true);
        EXPECT_TRUE(chest->isOpen);
        // With the old chest gone, the search in the next round can find only the new one.
        NetworkManager::Instance()->Destroy(&chest->object());
    }
}

}  // namespace
}  // namespace gh::test
