// The real program in a window under a virtual display: the host's island seen by its player,
// the main menu's window, and the window options' errors. The pictures are checked by their
// pixels (sky above, island below, nothing see-through), not compared with a stored image.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <memory>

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
    // Share of the pixels in the rows [fromRow, toRow) (top down) that pass `test`.
    template <class F>
    double Share(double fromRow, double toRow, F test) const {
        int hits = 0, total = 0;
        for (int y = int(height * fromRow); y < int(height * toRow); ++y)
            for (int x = 0; x < width; x += 2, ++total) hits += test(At(x, y)) ? 1 : 0;
        return total ? double(hits) / total : 0;
    }
};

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
                                 "ASAN_OPTIONS=detect_leaks=0"};
};

TEST_F(ScreenshotEndToEnd, HostShowsTheSkyOverTheIslandWithNoHoles) {
    const std::string png = dir.File("host.png");
    // The game shows its loading screen for at most 15 s (five steps of at most 3 s).
    ASSERT_EQ(Run({"host", "--port", std::to_string(FreeUdpPort()), "--seconds", "16", "--screenshot", png,
                   "--window", "480x270", "--view-distance", "4"},
                  "host"),
              0)
        << Output("host");
    Picture p;
    ASSERT_TRUE(p.Load(png));
    ASSERT_EQ(std::pair(p.width, p.height), std::pair(480, 270));
    // The player stands somewhere on the beach facing the centre, so trees may hide much of the
    // sky: the checks hold for every beach. The fixed view is checked in WorldDrawingTest.
    auto black = [](const uint8_t* c) { return c[0] + c[1] + c[2] < 10; };
    auto sky = [](const uint8_t* c) { return c[2] > c[0] + 8 && c[2] >= c[1]; };
    // The sky's colour where it meets the horizon: what a hole in the ground would show.
    auto horizon = [](const uint8_t* c) {
        return std::abs(c[0] - 163) + std::abs(c[1] - 175) + std::abs(c[2] - 194) < 20;
    };
    auto land = [](const uint8_t* c) { return c[0] > c[2] + 10 || c[1] > c[2] + 10; };  // sand, grass, wood
    EXPECT_LT(p.Share(0, 0.1, black), 0.005) << "nothing undrawn at the top";
    EXPECT_GT(p.Share(0, 0.5, sky), 0.01) << "sky above the horizon";
    EXPECT_GT(p.Share(0.6, 1, land), 0.2) << "island colours below";
    // The lowest rows see the ground near the player, well inside the fog's start.
    EXPECT_LT(p.Share(0.75, 1, horizon), 0.005) << "sky showing through the ground";
    EXPECT_NE(Output("host").find("island drawn"), std::string::npos);
}

TEST_F(ScreenshotEndToEnd, MainMenuOpensAWindowAndSavesItsLastFrame) {
    const std::string png = dir.File("menu.png");
    ASSERT_EQ(Run({"--seconds", "1", "--screenshot", png, "--window", "320x200"}, "menu"), 0)
        << Output("menu");
    Picture p;
    ASSERT_TRUE(p.Load(png));
    EXPECT_EQ(std::pair(p.width, p.height), std::pair(320, 200));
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
