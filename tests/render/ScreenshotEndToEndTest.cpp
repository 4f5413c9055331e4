// The real program in a window under a virtual display: the host's frame once its island is
// drawn, the main menu's window, and the window options' errors.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <array>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/render/Window.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace gh::test {
namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    bool Load(const std::string& path) {
        int channels = 0;
        uint8_t* data = stbi_load(path.c_str(), &width, &height, &channels, 3);
        if (!data) return false;
        rgb.assign(data, data + size_t(width) * size_t(height) * 3);
        stbi_image_free(data);
        return true;
    }
    const uint8_t* At(int x, int y) const { return rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3; }
};

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class ScreenshotEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Window::DisplayAvailable()) GTEST_SKIP() << "no display";
    }
    int Run(std::vector<std::string> args, const std::string& name, double seconds = 120) {
        return ChildProcess::Run(GH_BINARY, args, dir.path(), env, dir.File(name + ".out"), seconds);
    }
    // What the program printed, standard output and errors.
    std::string Output(const std::string& name) const {
        return ReadFile(dir.File(name + ".out")) + ReadFile(dir.File(name + ".out.err"));
    }
    TempDir dir;
    std::vector<std::string> env{"GULLHAVEN_DATA_DIR=" + dir.File("data"),
                                 "GULLHAVEN_PASSWORD=", "SDL_AUDIODRIVER=dummy",
                                 "ASAN_OPTIONS=detect_leaks=0",
                                 // Mesa's software renderer takes every core otherwise.
                                 "LP_NUM_THREADS=2"};
};

TEST_F(ScreenshotEndToEnd, HostDrawsTheIslandAndSavesItsLastFrame) {
    const std::string png = dir.File("host.png");
    ASSERT_EQ(Run({"host", "--port", std::to_string(FreeUdpPort()), "--seconds", "3", "--screenshot", png,
                   "--window", "480x270", "--view-distance", "3"},
                  "host"),
              0)
        << Output("host");
    // Every chunk column in reach of the player's camera was meshed and drawn.
    EXPECT_NE(Output("host").find("island drawn"), std::string::npos) << Output("host");
    Picture p;
    ASSERT_TRUE(p.Load(png));
    ASSERT_EQ(std::pair(p.width, p.height), std::pair(480, 270));
    // What the player sees depends on where the server put it (and the game's loading screen
    // may still cover it): the picture of the island from a fixed place is WorldDrawingTest's.
    std::set<int> colours;
    for (int y = 0; y < p.height; y += 3)
        for (int x = 0; x < p.width; x += 3) {
            const uint8_t* c = p.At(x, y);
            colours.insert(c[0] << 16 | c[1] << 8 | c[2]);
        }
    EXPECT_GT(colours.size(), 3u) << "a drawn frame, not a cleared one";
}

TEST_F(ScreenshotEndToEnd, AHostsScriptSavesWhatItsPlayerSees) {
    const std::string script = dir.File("look.txt"), up = dir.File("up.png"), down = dir.File("down.png");
    WriteFile(script, "wait 3\nlook 0 85\nscreenshot " + up + "\nlook 0 -85\nscreenshot " + down + "\n");
    ASSERT_EQ(Run({"host", "--port", std::to_string(FreeUdpPort()), "--seconds", "0", "--script", script,
                   "--window", "320x180", "--view-distance", "2"},
                  "script"),
              0)
        << Output("script");
    // Straight up is the sky; straight down the ground the player stands on.
    auto skyShare = [](const Picture& p) {
        int sky = 0, all = 0;
        for (int y = 40; y < p.height - 40; y += 2)
            for (int x = 60; x < p.width - 60; x += 2, ++all) {
                const uint8_t* c = p.At(x, y);
                sky += c[2] > c[0] + 20 && c[2] >= c[1];
            }
        return double(sky) / all;
    };
    Picture sky, ground;
    ASSERT_TRUE(sky.Load(up)) << Output("script");
    ASSERT_TRUE(ground.Load(down)) << Output("script");
    // A tree over the player's start may hide the sky, but never makes up look like down.
    EXPECT_GE(skyShare(sky), skyShare(ground));
    int differing = 0, all = 0;
    for (int y = 0; y < sky.height; y += 2)
        for (int x = 0; x < sky.width; x += 2, ++all) {
            const uint8_t *a = sky.At(x, y), *b = ground.At(x, y);
            differing += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 30;
        }
    EXPECT_GT(differing, all / 2) << "each picture shows the view the script turned to";
}

TEST_F(ScreenshotEndToEnd, AScriptMistakeStopsTheHostBeforeItStarts) {
    const std::string script = dir.File("bad.txt");
    WriteFile(script, "wait 1\nscreenshot\n");
    EXPECT_EQ(Run({"host", "--port", std::to_string(FreeUdpPort()), "--script", script}, "bad"), 2);
    EXPECT_NE(Output("bad").find("line 2"), std::string::npos) << Output("bad");
}

// The rectangle (x, y from the bottom, width, height in the screen's 1920 × 1080 units) of the
// active element named `name`, from the program's own dump of its screens.
bool FindRect(const nlohmann::json& node, const std::string& name, std::array<float, 4>& rect) {
    if (node.is_array()) {
        for (const auto& n : node)
            if (FindRect(n, name, rect)) return true;
        return false;
    }
    if (!node.value("active", false)) return false;
    if (node.value("name", "") == name && node.contains("rect")) {
        for (int i = 0; i < 4; ++i) rect[i] = node["rect"][i].get<float>();
        return true;
    }
    return node.contains("children") && FindRect(node["children"], name, rect);
}

TEST_F(ScreenshotEndToEnd, MainMenuDrawsItsButtonsWhereTheScreenPutsThem) {
    ASSERT_EQ(Run({"--dump-screen"}, "dump"), 0) << Output("dump");
    const nlohmann::json screens = nlohmann::json::parse(ReadFile(dir.File("dump.out")), nullptr, false);
    std::array<float, 4> boy{};
    ASSERT_TRUE(FindRect(screens, "Boy", boy)) << ReadFile(dir.File("dump.out"));

    const std::string png = dir.File("menu.png");
    ASSERT_EQ(Run({"--seconds", "1", "--screenshot", png, "--window", "960x540"}, "menu"), 0)
        << Output("menu");
    Picture p;
    ASSERT_TRUE(p.Load(png));
    ASSERT_EQ(std::pair(p.width, p.height), std::pair(960, 540));
    // The screen is stretched over the window: half its size each way.
    auto pixel = [&](float x, float yFromBottom) {
        const uint8_t* c = p.At(int(x * 0.5f), p.height - 1 - int(yFromBottom * 0.5f));
        return std::array<int, 3>{c[0], c[1], c[2]};
    };
    // A new player first chooses a character: that panel's button lies over the main panel.
    const auto inside = pixel(boy[0] + 10, boy[1] + 10), outside = pixel(boy[0] - 20, boy[1] + 10);
    const int contrast = std::abs(inside[0] - outside[0]) + std::abs(inside[1] - outside[1]) +
                         std::abs(inside[2] - outside[2]);
    EXPECT_GT(contrast, 60) << "the button's face at its rectangle";
}

TEST_F(ScreenshotEndToEnd, WindowOptionsRefuseWhatIsNoSize) {
    for (const char* size : {"10x10", "640", "640x", "x480", "640x99999", "wide"}) {
        EXPECT_EQ(Run({"host", "--window", size, "--seconds", "1"}, "bad"), 2) << size;
        EXPECT_NE(Output("bad").find("--window"), std::string::npos) << size;
    }
    EXPECT_EQ(Run({"host", "--view-distance", "0", "--seconds", "1"}, "bad"), 2);
}

}  // namespace
}  // namespace gh::test
