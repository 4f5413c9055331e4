// The local player's inventory, the console and its message line, input, and fly toggling.
#include <gtest/gtest.h>

#include "platform/engine/Input.h"
#include "platform/engine/StoredSettings.h"
#include "platform/voxel/FirstPersonController.h"
#include "platform/voxel/FlightSwitch.h"
#include "tests/voxel/VoxelFixture.h"

namespace gh {
namespace {

struct Records : ::testing::Test {
    test::WorldHolder h;
    VoxelWorld& w = *h.world;
    LocalInventory& inv = w.localInventory();
};

TEST_F(Records, StockingAsThePlayerDoesPutsTntAt219) {
    // The player's start: every catalogue item but TNT, then the stored TNT stock.
    inv.RemoveAllItems();
    for (const ItemDef* item : w.itemCatalogue())
        if (item->name != "TNT") inv.AddItem(item, 999999);
    inv.AddItem(w.FindItem("TNT"), float(h.rt.settings().GetInt("TNTITEMCOUNT", 5)));
    inv.SetSelectedItemIndex(219);
    ASSERT_TRUE(inv.GetSelectedItem());
    EXPECT_EQ(inv.GetSelectedItem()->item->name, "TNT");
    EXPECT_EQ(inv.GetSelectedItem()->quantity, 5);
}

TEST_F(Records, ConsumingTntLowersTheStoredStock) {
    StoredSettings& s = h.rt.settings();
    inv.AddItem(w.FindItem("Stone"), 3);
    inv.AddItem(w.FindItem("TNT"), 2);
    inv.SetSelectedItemIndex(1);
    InventoryEntry taken = inv.ConsumeItem();
    EXPECT_EQ(taken.item->name, "TNT");
    EXPECT_EQ(s.GetInt("TNTITEMCOUNT", -1), 4);  // default 5, less one
    inv.ConsumeItem();
    EXPECT_EQ(s.GetInt("TNTITEMCOUNT", -1), 3);
    EXPECT_EQ(inv.GetSelectedItem(), nullptr);  // the empty entry is gone
    EXPECT_EQ(inv.GetPlayerItems().size(), 1u);
    inv.SetSelectedItemIndex(0);
    inv.ConsumeItem();
    EXPECT_EQ(s.GetInt("TNTITEMCOUNT", -1), 3);  // other items leave the stock alone
}

TEST_F(Records, SelectionQuantitiesAndPartialUnits) {
    std::vector<std::pair<int, int>> changes;
    inv.OnSelectionChanged.Subscribe([&](int now, int before) { changes.emplace_back(now, before); });
    const ItemDef* water = w.FindItem("Water");
    inv.AddItem(water, 0.5f);
    inv.AddItem(water, 1);  // stacks on the same entry
    EXPECT_EQ(inv.GetPlayerItems().size(), 1u);
    EXPECT_FLOAT_EQ(inv.GetItemQuantity(water), 1.5f);
    inv.SetSelectedItemIndex(0);
    inv.SetSelectedItemIndex(0);  // no change, no event
    inv.SetSelectedItemIndex(7);  // no such entry: nothing selected
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{0, -1}, {-1, 0}}));
    inv.SetSelectedItemIndex(0);
    EXPECT_FLOAT_EQ(inv.ConsumeItem().quantity, 1);
    EXPECT_FLOAT_EQ(inv.ConsumeItem().quantity, 0.5f);  // what is left of a partial unit
    EXPECT_EQ(inv.ConsumeItem().item, nullptr);         // nothing selected any more
    EXPECT_EQ(LocalInventory::instance(), &inv);
}

TEST_F(Records, MessageLineAndConsole) {
    EngineConsole& c = w.console();
    w.ShowMessage("<color=yellow>Player1 has joined.</color>", 4);
    h.rt.Step(1);
    ASSERT_TRUE(c.currentMessage());
    EXPECT_EQ(c.currentMessage()->text, "<color=yellow>Player1 has joined.</color>");
    w.ShowMessage("<color=yellow>Player1 has joined.</color>", 4);  // showing already: not again
    EXPECT_EQ(c.lines().size(), 1u);
    w.ShowMessage("Got 2x Stone", 2, true, true, false, "green");
    EXPECT_TRUE(c.currentMessage()->flash);
    EXPECT_EQ(c.currentMessage()->colourName, "green");
    EXPECT_TRUE(c.visible());
    h.rt.StepFor(2.1f);
    EXPECT_EQ(c.currentMessage(), nullptr);
    w.ShowMessage("Got 2x Stone", 2, false, false, false);  // gone from the line: shown again
    EXPECT_EQ(c.lines().size(), 3u);

    std::vector<std::string> typed;
    c.OnConsoleNewCommand.Subscribe([&](const std::string& t) { typed.push_back(t); });
    c.SubmitLine("/time");
    EXPECT_EQ(typed, std::vector<std::string>{"/time"});
    EXPECT_EQ(c.lines().back(), "/time");

    inv.AddItem(w.FindItem("Pistol"), 1);
    inv.SetSelectedItemIndex(0);
    c.RefreshInventory(inv);
    ASSERT_EQ(c.inventoryView().size(), 1u);
    EXPECT_EQ(c.inventoryView()[0].title, "Pistol");
    EXPECT_TRUE(c.inventoryView()[0].selected);
}

TEST_F(Records, InputControllerReadsButtonsOnlyWhileEnabled) {
    Input& in = h.rt.input();
    InputController& ic = w.input();
    in.Press("Fly");  // an on-screen button presses the key of its own name
    in.Press("W");
    EXPECT_TRUE(ic.ButtonDown(InputButton::Fly));
    EXPECT_FLOAT_EQ(ic.GetVertical(), 1);
    ic.enabled = false;
    EXPECT_FALSE(ic.ButtonDown(InputButton::Fly));
    EXPECT_FLOAT_EQ(ic.GetVertical(), 0);
    ic.enabled = true;
    in.EndFrame();
    EXPECT_FALSE(ic.ButtonDown(InputButton::Fly));  // pressed this frame only
    in.SetPointerOverScreenElement(true);
    EXPECT_TRUE(ic.pointerOverScreenElement());
}

TEST_F(Records, FlyRequestTogglesFlightOnceAndIsCleared) {
    SceneObject& player = h.rt.scene().CreateObject("Player");
    player.transform().SetPosition(w.ToScene(Vec3(0, 80, 0)));
    auto& fpc = player.AddComponent<FirstPersonController>();
    h.rt.Step(1.0f / 60);
    EXPECT_FALSE(fpc.flying);
    FlightSwitch::flymode = true;
    h.rt.Step(1.0f / 60);
    EXPECT_TRUE(fpc.flying);
    EXPECT_FALSE(FlightSwitch::flymode);
    EXPECT_EQ(w.console().currentMessage()->text, FirstPersonController::kFlyOnMessage);
    float y = player.transform().position().y;
    h.rt.StepFor(1);
    EXPECT_NEAR(player.transform().position().y, y, 0.01f);  // no gravity while flying
    h.rt.input().Press("F");
    h.rt.Step(1.0f / 60);
    EXPECT_FALSE(fpc.flying);
    h.rt.StepFor(0.5f);
    EXPECT_LT(player.transform().position().y, y - 0.5f);  // falling again
    // A heading given from outside is kept: flying forward after a turn towards +x.
    fpc.flying = true;
    player.transform().SetRotation(math::Euler(0, 90, 0));
    h.rt.input().Press("W");
    Vec3 start = player.transform().position();
    h.rt.StepFor(1);
    Vec3 moved = player.transform().position() - start;
    EXPECT_NEAR(moved.x, fpc.flySpeed, 0.5f);
    EXPECT_NEAR(moved.z, 0, 0.05f);
    h.rt.input().Release("W");
    // Another runtime's request is its own.
    test::WorldHolder other(Vec3(0), 0, "other");
    EXPECT_FALSE(FlightSwitch::flymode);
}

TEST_F(Records, SwimmingAndUnderWaterFollowTheWater) {
    // A pool three voxels deep in the air: y 70..72 water over a stone floor.
    for (int x = 0; x < 3; ++x)
        for (int z = 0; z < 3; ++z) {
            w.PlaceVoxel(Vec3(x, 69, z), w.FindVoxelType("Stone"));
            for (int y = 70; y < 73; ++y) w.PlaceVoxel(Vec3(x, y, z), w.FindVoxelType("Water"));
        }
    SceneObject& player = h.rt.scene().CreateObject("Player");
    auto& fpc = player.AddComponent<FirstPersonController>();
    player.transform().SetPosition(w.ToScene(Vec3(1.5f, 70, 1.5f)));
    h.rt.Step(1.0f / 60);
    EXPECT_TRUE(fpc.isSwimming());
    EXPECT_TRUE(fpc.isUnderWater());  // eyes at 71.6
    h.rt.input().Press("Space");      // Jump held swims up
    h.rt.StepFor(1);
    EXPECT_GT(w.ToVoxel(player.transform().position()).y, 71.5f);
    EXPECT_FALSE(fpc.isUnderWater());
    player.transform().SetPosition(w.ToScene(Vec3(10.5f, 90, 10.5f)));
    h.rt.Step(1.0f / 60);
    EXPECT_FALSE(fpc.isSwimming());
}

}  // namespace
}  // namespace gh
