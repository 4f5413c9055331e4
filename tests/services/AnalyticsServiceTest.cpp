// Analytics events: one JSON line each in the data folder, written behind the frame.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/Runtime.h"
#include "platform/services/AnalyticsService.h"
#include "tests/support/QuietOptions.h"
#include "tests/support/TempDir.h"

namespace gh {
namespace {

// Reads the file as it stands on disk. A missing file gives an empty vector, while a malformed or
// blank line makes parse throw, so a half-written event fails the test instead of being skipped.
std::vector<nlohmann::json> Lines(const std::string& path) {
    std::vector<nlohmann::json> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}

TEST(AnalyticsServiceTest, EventsAreAppendedBesideTheSettings) {
    test::TempDir dir;
    {
        Runtime rt(test::QuietOptions("game", 1, dir.File("settings.json")));
        RuntimeScope scope(rt);
        AnalyticsService& analytics = AnalyticsService::Current();
        EXPECT_EQ(analytics.path(), dir.File(AnalyticsService::kFileName));
        EXPECT_TRUE(analytics.ProgressionComplete("Pause_Button"));
        EXPECT_TRUE(analytics.ProgressionComplete("REWARD_FLY_PP_1"));
        // Events are written behind the frame, so the file can be read back only once the queue
        // has been pushed out.
        analytics.Flush();
        auto lines = Lines(analytics.path());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0]["event"], "Pause_Button");
        EXPECT_EQ(lines[0]["value"], "complete");
        EXPECT_TRUE(lines[0]["time"].is_string());
        EXPECT_TRUE(analytics.ProgressionComplete("FPS"));
    }  // the last event is written as the runtime ends
    // The path is built from the folder again because analytics went out of scope with the runtime
    // block.
    auto lines = Lines(dir.File(AnalyticsService::kFileName));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2]["event"], "FPS");
}

TEST(AnalyticsServiceTest, AFailingServiceRefusesAndRecordsNothing) {
    Runtime rt(test::QuietOptions());
    RuntimeScope scope(rt);
    AnalyticsService& analytics = AnalyticsService::Current();
    EXPECT_TRUE(analytics.path().empty());  // settings in memory: events too
    // A hook that returns false makes the service refuse the event. Clearing it and sending the
    // same name again shows that the hook caused the refusal, not the name.
    analytics.SetFaultHook([] { return false; });
    EXPECT_FALSE(analytics.ProgressionComplete("MiniMap"));
    EXPECT_TRUE(analytics.recent().empty());
    analytics.SetFaultHook(nullptr);
    EXPECT_TRUE(analytics.ProgressionComplete("MiniMap"));
    EXPECT_EQ(analytics.recent().back().name, "MiniMap");
}

}  // namespace
}  // namespace gh
