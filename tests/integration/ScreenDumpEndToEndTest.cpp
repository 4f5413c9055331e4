// The program prints its main menu's screen elements, with a panel opened as its button would.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace gh::test {
namespace {

// Runs the program once per panel name and inspects the JSON tree of screen elements it prints.
// FindElement searches that tree depth first, testing an element before its children, and returns
// the first match or nullptr. The pointer refers into the tree passed in, so that tree must
// outlive it and stay unmodified.
const nlohmann::json* FindElement(const nlohmann::json& elements, const std::string& name) {
    for (const auto& e : elements) {
        if (e["name"] == name) return &e;
        if (e.contains("children"))
            if (const nlohmann::json* found = FindElement(e["children"], name)) return found;
    }
    return nullptr;
}

TEST(ScreenDumpEndToEnd, TheMenuTreeShowsTheOpenedPanel) {
    TempDir dir;
    std::vector<std::string> env{"GULLHAVEN_DATA_DIR=" + dir.File("data")};
    std::string out = dir.File("screen.json");
    ASSERT_EQ(ChildProcess::Run(GH_BINARY, {"--dump-screen", "--panel", "AboutPanel"}, dir.path(), env, out),
              0);
    // Output that is not JSON becomes a discarded value, which fails the array check below and
    // prints the raw text.
    nlohmann::json screen = nlohmann::json::parse(ReadFile(out), nullptr, false);
    ASSERT_TRUE(screen.is_array()) << ReadFile(out);
    const nlohmann::json* about = FindElement(screen, "AboutPanel");
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE((*about)["active"].get<bool>());
    EXPECT_FALSE((*FindElement(screen, "OptionsPanel"))["active"].get<bool>());
    // Searching only below AboutPanel keeps an element of the same name elsewhere on the screen
    // from being taken.
    const nlohmann::json* terms = FindElement((*about)["children"], "Terms");
    ASSERT_NE(terms, nullptr);
    EXPECT_EQ((*terms)["kind"], "button");
    const auto& r = (*terms)["rect"];  // x, y, width, height on the 1920 × 1080 screen
    EXPECT_GT(r[0].get<float>(), 0);
    // Left edge plus width gives the right edge, so the button must lie wholly within the screen's
    // width.
    EXPECT_LT(r[0].get<float>() + r[2].get<float>(), 1920);
    EXPECT_EQ((*FindElement((*FindElement(screen, "UserInfo"))["children"], "PlayerName"))["text"],
              "Guest35135");

    // An unknown panel name is an error with exit code 2, not a dump with nothing opened.
    EXPECT_EQ(ChildProcess::Run(GH_BINARY, {"--dump-screen", "--panel", "NoSuchPanel"}, dir.path(), env,
                                dir.File("bad.out")),
              2);
}

}  // namespace
}  // namespace gh::test
