// The owner's routine after every per-frame update: buttons become actions, Shift the sprint
// factor of "Speed", water empties the hand, and the spine's turn reaches the other peers.
#include <gtest/gtest.h>

#include "platform/engine/Animator.h"
#include "platform/engine/Input.h"
#include "platform/voxel/FirstPersonController.h"
#include "platform/voxel/LocalInventory.h"
#include "tests/world/PlayerCluster.h"

namespace gh::test {
namespace {

// Feeds keys, buttons and mouse movement to client 0 and checks the results in its animator and
// inventory, in the server's voxels and on the second client. The fixture joins both clients and
// keeps the player flying at this cell, so that neither falling nor terrain disturbs the
// positions. Tests build around the cell on the server, step some frames so that the voxels reach
// the client, and only then press keys or move the player.
const IVec3 kFeet{3, 100, 5};  // server voxel coordinates, high above the island

class PlayerInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.JoinAll(3000));
        game.StepSeconds(1);
        // The added halves put the player in the middle of the cell, at (3.5, 100, 5.5), not on
        // its corner.
        Hover(Vec3(kFeet) + Vec3(0.5f, 0, 0.5f));
    }
    // The cells are numbered by the server's world, so that world converts them. The resulting
    // scene position is then used on the client as it is.
    Vec3 Scene(const Vec3& voxel) {
        RuntimeScope scope(game.server());
        return GameCluster::Voxels(game.server())->ToScene(voxel);
    }
    void Hover(const Vec3& voxelFeet) {
        RuntimeScope scope(game.client(0));
        // Flying is switched on before the move, so that the player does not start to fall from
        // the new place.
        game.Own(0)->fpController->flying = true;
        game.Own(0)->fpController->MoveTo(Scene(voxelFeet));
        game.Step(2);
    }
    // The key is down for one frame and up for the next, so that a following Tap counts as a new
    // press.
    void Tap(const char* key) {
        input().Press(key);
        game.Step(1);
        input().Release(key);
        game.Step(1);
    }
    Input& input() { return game.client(0).input(); }
    NetworkPlayer& own() { return *game.Own(0); }
    int Selected() { return own().localInventory->selectedItemIndex(); }
    void SelectFirst() {
        RuntimeScope scope(game.client(0));
        own().localInventory->SetSelectedItemIndex(0);
    }

    PlayerCluster game{GameClusterOptions{2, false, ClusterTransport::Memory, false, {}, false}};
};

TEST_F(PlayerInputTest, ShiftRaisesSpeedToARunWithinHalfASecondAndBack) {
    input().Press("W");
    game.StepSeconds(0.2f);
    EXPECT_NEAR(own().thisAnimator->GetFloat("Speed"), 0.5f, 0.02f);
    input().Press("LeftShift");
    game.StepSeconds(0.5f);
    EXPECT_NEAR(own().thisAnimator->GetFloat("Speed"), 1, 0.02f);
    input().Release("LeftShift");
    game.StepSeconds(0.5f);
    EXPECT_NEAR(own().thisAnimator->GetFloat("Speed"), 0.5f, 0.02f);
    input().Release("W");
    // Letting go of W must bring exactly 0 within two frames, whereas the sprint factor is given
    // half a second to settle.
    game.Step(2);
    EXPECT_EQ(own().thisAnimator->GetFloat("Speed"), 0);
}

TEST_F(PlayerInputTest, ButtonsBuildFlyAndUnselect) {
    {
        // Looking at a stone wall two cells ahead with dirt in hand.
        RuntimeScope scope(game.server());
        VoxelWorld* w = GameCluster::Voxels(game.server());
        // The stone is in cell (3, 101, 7). The player looks along +z from cell z 5, so the dirt
        // belongs against the near face, in (3, 101, 6), and the point read back below, (3.5,
        // 101.5, 6.5), is the middle of that cell.
        w->PlaceVoxel(Vec3(kFeet) + Vec3(0, 1, 2), w->FindVoxelType("Stone"));
    }
    game.Step(10);
    {
        RuntimeScope scope(game.client(0));
        const auto& items = own().localInventory->GetPlayerItems();
        for (size_t k = 0; k < items.size(); ++k)
            if (items[k].item->name == "Dirt") own().localInventory->SetSelectedItemIndex(int(k));
        own().transform().SetRotation(math::Identity());
    }
    game.Step(2);
    Tap("Button2");
    game.Step(10);
    {
        RuntimeScope scope(game.server());
        VoxelWorld* w = GameCluster::Voxels(game.server());
        const VoxelType* t = w->TypeOf(w->GetVoxel(Vec3(kFeet) + Vec3(0.5f, 1.5f, 1.5f)));
        EXPECT_TRUE(t && t->name == "Dirt");
    }

    Tap("Z");
    EXPECT_EQ(Selected(), -1);

    // One press of Fly is one toggle, though three routines hear it.
    const bool flying = own().fpController->flying;
    Tap("Fly");
    game.Step(2);
    EXPECT_NE(own().fpController->flying, flying);
}

TEST_F(PlayerInputTest, WaterEmptiesTheHandOnTheWayInAndOut) {
    // The player steps eight cells aside first, so that the water can be placed and an item
    // selected while it is still dry.
    Hover(Vec3(kFeet) + Vec3(0.5f, 0, 8.5f));
    {
        RuntimeScope scope(game.server());
        VoxelWorld* w = GameCluster::Voxels(game.server());
        // The column covers heights 99 to 103, from below the feet to above the head.
        for (int y = -1; y <= 3; ++y)
            w->PlaceVoxel(Vec3(kFeet) + Vec3(0, float(y), 0), w->FindVoxelType("Water"));
    }
    game.Step(20);
    SelectFirst();
    game.Step(2);
    ASSERT_EQ(Selected(), 0);
    Hover(Vec3(kFeet) + Vec3(0.5f, 0, 0.5f));
    game.Step(5);
    EXPECT_TRUE(own().isSwimming);
    EXPECT_TRUE(own().thisAnimator->GetBool("Swimming"));
    EXPECT_EQ(Selected(), -1);

    SelectFirst();
    game.Step(5);
    EXPECT_EQ(Selected(), 0);  // once in, the hand may be filled again
    Hover(Vec3(kFeet) + Vec3(0.5f, 0, 8.5f));
    game.Step(5);
    EXPECT_FALSE(own().isSwimming);
    EXPECT_FALSE(own().thisAnimator->GetBool("Swimming"));
    EXPECT_EQ(Selected(), -1);
}

TEST_F(PlayerInputTest, AnotherPeersCopyTurnsItsSpineWithTheOwnersCamera) {
    // The axis is set for a single frame, since leaving it on would keep turning the camera.
    input().SetAxis("Mouse Y", -30);  // looking down
    game.Step(1);
    input().SetAxis("Mouse Y", 0);
    game.StepSeconds(1);
    Quat owner, seen;
    {
        RuntimeScope scope(game.client(0));
        owner = own().spine->transform().rotation();
        // The spine must be clearly turned away from the body, or the comparison below would also
        // pass for two spines that never moved.
        EXPECT_GT(math::Angle(owner, own().transform().rotation()), 20);
    }
    {
        RuntimeScope scope(game.client(1));
        seen = game.CopyOf(game.client(1), 0)->spine->transform().rotation();
    }
    EXPECT_LT(math::Angle(owner, seen), 2);
}

}  // namespace
}  // namespace gh::test
