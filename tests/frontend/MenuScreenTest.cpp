// The main menu's screen, pressed where its buttons are: hosting, joining by address, finding a
// server on the LAN and joining it with its password, and the panels each button opens.
#include <gtest/gtest.h>

#include <string>

#include "frontend/MainMenu.h"
#include "frontend/ServerConnectButton.h"
#include "platform/engine/Button.h"
#include "platform/engine/ScreenPicker.h"
#include "platform/engine/ScreenRect.h"
#include "platform/engine/ScreenVisual.h"
#include "platform/engine/TextField.h"
#include "platform/net/LanDiscovery.h"
#include "tests/support/QuietOptions.h"
#include "tests/world/GameCluster.h"

namespace gh::test {
namespace {

// What a player's press at the centre of the element reaches: the topmost element there, if
// it is a button.
bool PressOn(Runtime& rt, const std::string& path) {
    // One test drives several runtimes in one process, so the press is made inside the scope of
    // the runtime that owns the button.
    RuntimeScope scope(rt);
    SceneObject* o = rt.scene().Find(path);
    // A missing or hidden element ends the press here with false, so an ASSERT_TRUE on PressOn
    // also proves that the panel holding the button was open.
    if (!o || !o->activeInTree()) return false;
    Vec2 centre = o->GetComponent<ScreenRect>()->area().center();
    std::vector<ScreenVisual*> under = ScreenPicker::PickAll(rt.scene(), centre);
    if (under.empty()) return false;
    // Only the front element of the pick list counts. If a panel or picture without a button
    // covers the centre, the press fails even though the element at the path exists. The result
    // does not say which button took the press, so the tests go on to check what changed.
    Button* button = under.front()->object().GetComponent<Button>();
    return button && button->Press();
}

// False means either hidden or absent, so a mistyped path passes any check that expects something
// hidden. Seeing the same path shown elsewhere in a test guards against that.
bool Showing(Runtime& rt, const std::string& path) {
    SceneObject* o = rt.scene().Find(path);
    return o && o->activeInTree();
}

// The path must name an object that has a TextField, since neither lookup is checked. The object
// need not be showing, unlike for PressOn.
TextField& Field(Runtime& rt, const std::string& path) {
    return *rt.scene().Find(path)->GetComponent<TextField>();
}

// A fresh install asks for the character type first, over the whole menu.
void ChooseType(GameCluster& game, Runtime& rt) {
    // The menu gets two steps to come up before the panel is looked for. A failed ASSERT leaves
    // this helper but not the test that called it, and such a macro needs a function returning
    // void.
    game.Step(2);
    ASSERT_TRUE(Showing(rt, "selectTypeCanvas/typePanel"));
    ASSERT_TRUE(PressOn(rt, "selectTypeCanvas/typePanel/Girl"));
    ASSERT_FALSE(Showing(rt, "selectTypeCanvas/typePanel"));
}

GameClusterOptions WithMenus() {
    GameClusterOptions o;
    o.menus = true;
    o.transport = ClusterTransport::Udp;
    return o;
}

TEST(MenuScreenTest, EachButtonOpensItsPanel) {
    GameCluster game(WithMenus());
    Runtime& rt = game.client(0);
    ChooseType(game, rt);
    EXPECT_TRUE(Showing(rt, "MenuCanvas/MainPanel"));
    // Checking that everything else starts hidden gives the later checks their meaning: a panel
    // seen after a press was opened by that press.
    for (const char* hidden :
         {"LocalGamePanel", "ServerGamePanel", "ConnectToServerPanel", "LocalServerListPanel", "OptionsPanel",
          "AboutPanel", "ClientPasswordPanel", "ServerPasswordPanel", "CancelConnectButton"})
        EXPECT_FALSE(Showing(rt, std::string("MenuCanvas/") + hidden)) << hidden;

    ASSERT_TRUE(PressOn(rt, "MenuCanvas/MainPanel/ToggleLocalGamePanel"));
    EXPECT_TRUE(Showing(rt, "MenuCanvas/LocalGamePanel"));
    // The local game panel and the server password panel open as a pair, and one press on Back
    // must take both away again.
    EXPECT_TRUE(Showing(rt, "MenuCanvas/ServerPasswordPanel"));
    EXPECT_FALSE(Showing(rt, "MenuCanvas/MainPanel"));
    ASSERT_TRUE(PressOn(rt, "MenuCanvas/LocalGamePanel/Back"));
    EXPECT_TRUE(Showing(rt, "MenuCanvas/MainPanel"));
    EXPECT_FALSE(Showing(rt, "MenuCanvas/LocalGamePanel"));
    EXPECT_FALSE(Showing(rt, "MenuCanvas/ServerPasswordPanel"));

    ASSERT_TRUE(PressOn(rt, "MenuCanvas/MainPanel/ToggleOptionsPanel"));
    EXPECT_TRUE(Showing(rt, "MenuCanvas/OptionsPanel"));
    ASSERT_TRUE(PressOn(rt, "MenuCanvas/OptionsPanel/Close"));
    // This press works only if closing the options brought the main panel back, because PressOn
    // refuses a button in a hidden panel. The presses after each Close check the way back in the
    // same manner.
    ASSERT_TRUE(PressOn(rt, "MenuCanvas/MainPanel/ToggleAboutPanel"));
    EXPECT_TRUE(Showing(rt, "MenuCanvas/AboutPanel"));
    EXPECT_FALSE(Showing(rt, "MenuCanvas/OptionsPanel"));
    ASSERT_TRUE(PressOn(rt, "MenuCanvas/AboutPanel/Terms"));
    // The opened page is observed through the log, and only the start of its address is compared,
    // so the page itself can move without touching this test.
    EXPECT_TRUE(rt.log().Contains(LogLevel::Info, "web page: https://"));
    ASSERT_TRUE(PressOn(rt, "MenuCanvas/AboutPanel/Close"));

    // Joining with nothing typed and no server chosen starts nothing and says so.
    ASSERT_TRUE(PressOn(rt, "MenuCanvas/MainPanel/ToggleConnectToServerPanel"));
    ASSERT_TRUE(PressOn(rt, "MenuCanvas/ConnectToServerPanel/Join"));
    EXPECT_FALSE(game.Manager(rt)->isActive());
    EXPECT_EQ(game.Find<MainMenu>(rt)->status(), MainMenu::kChooseAServer);
}

TEST(MenuScreenTest, HostingAndJoiningByAddressArePresses) {
    GameCluster game(WithMenus());
    Runtime& host = game.server();
    Runtime& joiner = game.client(0);
    // Port 0 lets the system pick a free port, which keeps parallel test runs from colliding. Both
    // this and the loopback address must be set before Host is pressed, as that press starts the
    // server.
    game.Manager(host)->port = 0;
    game.Manager(host)->settings.transport.bindAddress = "127.0.0.1";
    // Each runtime shows its own type panel over its own menu, so both must choose before any main
    // menu button can be reached.
    ChooseType(game, host);
    ChooseType(game, joiner);
    ASSERT_TRUE(PressOn(host, "MenuCanvas/MainPanel/ToggleLocalGamePanel"));
    // The password is typed before the press on Host, which carries it from the field to the
    // authenticator checked below.
    Field(host, "MenuCanvas/ServerPasswordPanel/Box/ServerPassword").SetText("gulls");
    ASSERT_TRUE(PressOn(host, "MenuCanvas/LocalGamePanel/Host"));
    ASSERT_EQ(game.Manager(host)->mode(), NetRole::Host);
    EXPECT_EQ(game.Auth(host)->password, "gulls");

    // The real port is known only once the host is running, so the joiner is given it here and not
    // together with the host's settings.
    game.Manager(joiner)->port = game.Manager(host)->server().boundPort();
    ASSERT_TRUE(PressOn(joiner, "MenuCanvas/MainPanel/ToggleConnectToServerPanel"));
    ASSERT_TRUE(PressOn(joiner, "MenuCanvas/ConnectToServerPanel/Password"));
    Field(joiner, "MenuCanvas/ClientPasswordPanel/Box/ClientPassword").SetText("gulls");
    // The address is set while the password panel is open. That works because Field needs no
    // visible element, and it is early enough because Confirm is what starts the join.
    Field(joiner, "MenuCanvas/ConnectToServerPanel/ServerAddress").SetText("127.0.0.1");
    ASSERT_TRUE(PressOn(joiner, "MenuCanvas/ClientPasswordPanel/Box/Confirm"));
    // No step has run since Confirm, so the cancel button must appear within the press itself,
    // while the connection is still being made.
    EXPECT_TRUE(Showing(joiner, "MenuCanvas/CancelConnectButton"));
    // Having a player of its own is the end of a successful join, which includes the password
    // being accepted. The limit turns a join that hangs into a failure.
    ASSERT_TRUE(game.StepUntil([&] { return game.Manager(joiner)->client().ownPlayer() != nullptr; }, 900));
}

TEST(MenuScreenTest, FindGameListsALoopbackServerAndItsButtonJoinsIt) {
    GameCluster game(WithMenus());
    Runtime& server = game.server();
    Runtime& finder = game.client(0);
    LanDiscovery* advertiser = game.Find<LanDiscovery>(server);
    advertiser->advertiseAddress = "0.0.0.0";  // broadcasts reach only sockets bound to any address
    // As with the game port, 0 asks for any free port. The searcher learns the real one from
    // advertisePort(), so it is set up only after StartAdvertising has succeeded.
    advertiser->discoveryPort = 0;
    game.Auth(server)->password = "gulls";
    ASSERT_TRUE(game.Launch());
    {
        RuntimeScope scope(server);
        ASSERT_TRUE(advertiser->StartAdvertising());
    }
    LanDiscovery* searcher = game.Find<LanDiscovery>(finder);
    searcher->discoveryPort = advertiser->advertisePort();
    // A short interval makes the search repeat during the steps below, so a server that was added
    // once per answer would show up as extra buttons.
    searcher->searchInterval = 0.05f;
    ChooseType(game, finder);

    ASSERT_TRUE(PressOn(finder, "MenuCanvas/MainPanel/FindGame"));
    EXPECT_TRUE(Showing(finder, "MenuCanvas/LocalServerListPanel"));
    const std::string list = "MenuCanvas/LocalServerListPanel/ServerList";
    ASSERT_TRUE(
        game.StepUntil([&] { return finder.scene().Find(list)->transform().childCount() == 1; }, 300));
    game.Step(30);  // repeated answers make no second button
    SceneObject* entry = finder.scene().Find(list + "/ServerButton");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(finder.scene().Find(list)->transform().childCount(), 1);
    EXPECT_EQ(entry->GetComponent<ServerConnectButton>()->hostName, "127.0.0.1");

    ASSERT_TRUE(PressOn(finder, list + "/ServerButton"));
    EXPECT_TRUE(Showing(finder, "MenuCanvas/ClientPasswordPanel"));
    // The result is left unchecked on purpose: whether or not the second press reaches a button,
    // the password panel has to stay open.
    PressOn(finder, list + "/ServerButton");  // one press per button
    EXPECT_TRUE(Showing(finder, "MenuCanvas/ClientPasswordPanel"));
    Field(finder, "MenuCanvas/ClientPasswordPanel/Box/ClientPassword").SetText("gulls");
    ASSERT_TRUE(PressOn(finder, "MenuCanvas/ClientPasswordPanel/Box/Confirm"));
    ASSERT_TRUE(game.StepUntil([&] { return game.Manager(finder)->client().ownPlayer() != nullptr; }, 900));
}

}  // namespace
}  // namespace gh::test
