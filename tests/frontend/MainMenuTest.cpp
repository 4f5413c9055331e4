// The main menu's actions: world options, the server settings file, address checks, passwords
// and what a lost connection shows.
#include <gtest/gtest.h>

#include <fstream>

#include "frontend/MainMenu.h"
#include "platform/engine/Slider.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/TextField.h"
#include "platform/voxel/VoxelWorld.h"
#include "tests/support/QuietOptions.h"
#include "tests/support/TempDir.h"
#include "tests/world/GameCluster.h"

namespace gh::test {
namespace {

// Builds the game scene on one Runtime, points the main menu at a temporary folder and checks what
// the menu leaves in the stored settings, the log, the network manager and its status text. Stored
// options and server.config are taken up in the first frame, so a test writes them first and calls
// FirstFrame after. Tests of the menu's actions call FirstFrame without a file and then act. The
// lost connection needs a server as well, so that test uses a GameCluster.
struct Menu {
    Runtime rt{QuietOptions("menu")};
    RuntimeScope scope{rt};
    TempDir dir;
    GameScene::Parts parts;
    // Bound to the menu inside parts, so parts has to be declared before it.
    MainMenu& menu;

    // The folder is set after the scene is built but before a frame runs, in time for the menu's
    // search for its file.
    Menu() : parts(Build(rt)), menu(*parts.menu) { menu.settingsFolder = dir.path(); }
    static GameScene::Parts Build(Runtime& rt) {
        GameSceneOptions o;
        o.content = SourceContent();
        o.initialAreaChunks = 0;
        return GameScene::Build(rt, o);
    }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the first frame reads it.
    void WriteConfig(const std::string& text) { std::ofstream(dir.File("server.config")) << text; }
    void FirstFrame() { rt.Step(1.0f / 60); }
};

TEST(MainMenuTest, CreatureAmountsStartAtNoneWhileTheIslandSizeIsKept) {
    Menu m;
    StoredSettings& s = m.rt.settings();
    s.SetFloat(MainMenu::OPT_CANNIBALS_AMOUNT, 2);
    s.SetFloat(MainMenu::OPT_BIRDS_AMOUNT, 1);
    s.SetFloat(MainMenu::OPT_ISLAND_SIZE, 2);
    m.FirstFrame();
    // The default of -1 tells an amount stored as 0 from a key that is missing.
    for (const char* key :
         {MainMenu::OPT_CANNIBALS_AMOUNT, MainMenu::OPT_BIRDS_AMOUNT, MainMenu::OPT_WILDLIFE_AMOUNT})
        EXPECT_EQ(s.GetFloat(key, -1), 0) << key;
    EXPECT_EQ(m.menu.optionCannibalsAmount->value(), 0);
    // The island size passes through the first frame unchanged, in the slider as well as in the
    // store.
    EXPECT_EQ(m.menu.optionIslandSize->value(), 2);
    EXPECT_EQ(s.GetFloat(MainMenu::OPT_ISLAND_SIZE, -1), 2);
    EXPECT_FALSE(m.parts.manager->isActive());
    EXPECT_TRUE(m.rt.log().Contains(LogLevel::Info, "No server settings file found at " + m.dir.path() +
                                                        "/server.config. Showing main menu..."));
}

TEST(MainMenuTest, SettingsFileSetsTheOptionsAndStartsADedicatedServer) {
    Menu m;
    // Spaces around names and values are dropped. A value that does not fit does not stop the
    // rest: birdsAmount=9 ends up as 2, the text x leaves wildlife at 0, and the server still
    // starts.
    m.WriteConfig("cannibalsAmount=1\n  IslandSize =  2 \nbirdsAmount=9\nwildLifeAmount=x\nserverMode=0\n");
    // Port 0 lets the system pick a free port, so the test cannot clash with one in use; the
    // loopback address keeps the server on this machine.
    m.parts.manager->port = 0;
    m.parts.manager->settings.transport.bindAddress = "127.0.0.1";
    m.FirstFrame();
    EXPECT_TRUE(m.rt.log().Contains(LogLevel::Info,
                                    "Loading server settings from " + m.dir.path() + "/server.config"));
    // Zero is a mode here and does not mean off: serverMode=0 starts the server.
    ASSERT_TRUE(m.parts.manager->server().active());
    EXPECT_TRUE(WorldState::isDedicatedServer.get());
    StoredSettings& s = m.rt.settings();
    EXPECT_EQ(s.GetFloat(MainMenu::OPT_CANNIBALS_AMOUNT, -1), 1);
    EXPECT_EQ(s.GetFloat(MainMenu::OPT_BIRDS_AMOUNT, -1), 2);  // the slider's own range holds
    EXPECT_EQ(s.GetFloat(MainMenu::OPT_WILDLIFE_AMOUNT, -1), 0);
    // Island size 2 in the file becomes a radius of 100 in the world.
    EXPECT_FLOAT_EQ(m.parts.world->islandRadiusParam.get(), 100);
    m.parts.manager->StopServer();
}

TEST(MainMenuTest, ChunkWorkTimeAndGenerationWorkersComeFromTheFileWithinTheirRanges) {
    // Names match in either letter case, and both settings accept 0, the lower end of their range.
    // The nan case matters because comparisons with NaN are false, so a plain test for below 0 or
    // above 16 would let it through.
    struct Case {
        const char* text;
        // The values expected after the first frame. Where a line is refused, these are the values
        // from before it: 0.5 ms and 2 workers.
        float milliseconds;
        int workers;
        const char* warning;  // empty: none
    } cases[] = {
        {"chunkWorkMilliseconds = 2.5\nGenerationWorkers=3\n", 2.5f, 3, ""},
        {"generationWorkers=0\nchunkWorkMilliseconds=0\n", 0, 0, ""},
        {"chunkWorkMilliseconds=-0.5\n", 0.5f, 2,
         "line 1: chunkworkmilliseconds must be from 0 to 16; skipped"},
        {"chunkWorkMilliseconds=1e9\n", 0.5f, 2,
         "line 1: chunkworkmilliseconds must be from 0 to 16; skipped"},
        {"chunkWorkMilliseconds=fast\n", 0.5f, 2,
         "line 1: the value of chunkworkmilliseconds is not a number"},
        {"chunkWorkMilliseconds=nan\n", 0.5f, 2,
         "line 1: the value of chunkworkmilliseconds is not a number"},
        {"generationWorkers=1.5\n", 0.5f, 2, "line 1: the value of generationworkers is not an integer"},
        {"generationWorkers=-1\n", 0.5f, 2, "line 1: generationworkers must be from 0 to 32; skipped"},
        {"generationWorkers=5000\n", 0.5f, 2, "line 1: generationworkers must be from 0 to 32; skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new scene for each case, so values and log lines from one case cannot reach the next.
        Menu m;
        // Gives a refused line a known number to leave in place. It must be set before the first
        // frame, which reads the file.
        VoxelWorld::instance()->generationWorkers = 2;
        m.WriteConfig(c.text);
        m.FirstFrame();
        const VoxelWorld& w = *VoxelWorld::instance();
        EXPECT_FLOAT_EQ(w.workMillisecondsPerFrame, c.milliseconds);
        EXPECT_EQ(w.generationWorkers, c.workers);
        if (*c.warning) {
            EXPECT_TRUE(m.rt.log().Contains(LogLevel::Warning, c.warning));
        } else {
            // Searches for the file's name, so a warning about something else does not fail the
            // case.
            EXPECT_FALSE(m.rt.log().Contains(LogLevel::Warning, "server.config"));
        }
    }
}

TEST(MainMenuTest, ServerModeMustBeANumber) {
    Menu m;
    m.WriteConfig("serverMode=yes\n");
    m.FirstFrame();
    // A word is not taken as a yes: without a number the server does not start.
    EXPECT_FALSE(m.parts.manager->isActive());
}

TEST(MainMenuTest, AddressesAreFourNumbersFromZeroTo255) {
    Menu m;
    m.FirstFrame();
    struct Case {
        const char* address;
        bool valid;
        const char* status;
    } cases[] = {
        {"127.0.0.1", true, "CONNECTING..."},
        {"0.0.0.0", true, "CONNECTING..."},
        {"255.255.255.255", true, "CONNECTING..."},
        {"1.2.3", false, "You need 4 parts for the address"},
        {"1.2.3.4.5", false, "You need 4 parts for the address"},
        {"1.2.3.256", false, "The 256 of the address is not between 0-255"},
        {"a.2.3.4", false, "The a of the address is not a number"},
        {"1.-1.3.4", false, "The -1 of the address is not between 0-255"},
        {"1.b.300.4", false, "The 300 of the address is not between 0-255"},  // the last bad part speaks
        {"1..3.4", false, "The  of the address is not a number"}};
    // The check goes on after a bad part, so in 1.b.300.4 the message about 300 replaces the one
    // about b. An empty part, as in 1..3.4, is quoted as it is and leaves two spaces in the
    // message.
    for (const Case& c : cases) {
        EXPECT_EQ(m.menu.isAddressValid(c.address), c.valid) << c.address;
        // isAddressValid also sets the status, and it replaces the old text, so nothing carries
        // over from the case before.
        EXPECT_EQ(m.menu.status(), c.status) << c.address;
    }
}

TEST(MainMenuTest, EmptyAddressJoinsTheDefaultWithoutTheCancelButton) {
    Menu m;
    m.FirstFrame();
    // The address field is still empty here, so the default is used and the cancel button stays
    // hidden.
    m.menu.JoinGame();
    EXPECT_TRUE(m.parts.manager->client().active());
    EXPECT_EQ(m.parts.manager->serverAddress, "127.0.0.1");
    EXPECT_FALSE(m.menu.CancelConnectButton->activeFlag());
    // Ends the first attempt so that the second join starts with no client active.
    m.parts.manager->StopClient();

    m.menu.serverAddressInput->SetText("127.0.0.2");
    m.menu.JoinGame();
    EXPECT_EQ(m.parts.manager->serverAddress, "127.0.0.2");
    EXPECT_TRUE(m.menu.CancelConnectButton->activeFlag());
    m.menu.CancelConnection();
    // The ended connection reaches the menu's time-out as every ended connection does.
    EXPECT_EQ(m.menu.status(), "CANCELLING...TIMED OUT...");
    EXPECT_FALSE(m.parts.manager->client().active());
}

TEST(MainMenuTest, TheVisiblePasswordFieldReachesTheAuthenticatorAndTheClientFieldWins) {
    Menu m;
    m.FirstFrame();
    auto* auth = dynamic_cast<SimplePasswordAuthenticator*>(m.parts.manager->authenticator());
    // A value neither field holds, so it shows whether SetPassword changed anything.
    auth->password = "scene";
    m.menu.serverPasswordInput->SetText("server");
    m.menu.clientPasswordInput->SetText("client");
    m.menu.SetPassword();
    EXPECT_EQ(auth->password, "scene");  // no panel open
    m.menu.serverPasswordPanel->SetActive(true);
    m.menu.SetPassword();
    EXPECT_EQ(auth->password, "server");
    // The server panel is still open too, so this shows which field wins when both are visible.
    m.menu.clientPasswordPanel->SetActive(true);
    m.menu.SetPassword();
    EXPECT_EQ(auth->password, "client");
}

TEST(MainMenuTest, ALostConnectionTimesOutOnTheMenu) {
    GameClusterOptions o;
    o.clients = 1;
    o.menus = true;
    GameCluster game(o);
    // Set on the server alone: the test does not give this password to the client, and the join
    // ends in the time-out below.
    GameCluster::Auth(game.server())->password = "right";
    // The servers and clients are launched but not joined; the client joins through its menu
    // further down.
    ASSERT_TRUE(game.Launch());
    game.Step();  // the menus start
    {
        RuntimeScope scope(game.client(0));
        MainMenu* menu = GameCluster::Find<MainMenu>(game.client(0));
        menu->serverAddressInput->SetText("127.0.0.1");
        menu->JoinGame();
        EXPECT_TRUE(menu->CancelConnectButton->activeFlag());
    }
    game.Step(30);
    RuntimeScope scope(game.client(0));
    MainMenu* menu = GameCluster::Find<MainMenu>(game.client(0));
    // The time-out is added to the status and does not replace it, so the earlier CONNECTING...
    // stays in front.
    EXPECT_EQ(menu->status(), "CONNECTING...TIMED OUT...");
    EXPECT_FALSE(menu->CancelConnectButton->activeFlag());
}

}  // namespace
}  // namespace gh::test
