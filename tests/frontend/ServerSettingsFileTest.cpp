// Reading "server.config": which lines count and how keys and values are read.
#include <gtest/gtest.h>

#include "frontend/ServerSettingsFile.h"

namespace gh {
namespace {

TEST(ServerSettingsFileTest, LinesThatCountAndLinesThatDoNot) {
    auto entries = ServerSettingsFile::Parse(
        "serverMode=0\n"
        "serverMode=yes\n"
        "  IslandSize =  2 \r\n"
        "birdsAmount=3=ignored\n"
        "no equals sign\n"
        "wildLifeAmount=\n"
        "cannibalsAmount=99999999999\n"
        "cannibalsAmount=-1");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].key, "servermode");
    EXPECT_EQ(entries[0].value, 0);
    EXPECT_EQ(entries[1].key, "islandsize");
    EXPECT_EQ(entries[1].value, 2);
    EXPECT_EQ(entries[2].key, "birdsamount");
    EXPECT_EQ(entries[2].value, 3);
    EXPECT_EQ(entries[3].key, "cannibalsamount");
    EXPECT_EQ(entries[3].value, -1);
}

TEST(ServerSettingsFileTest, IntegersAsTheFileMayWriteThem) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"7", true, 7},           {" -3 ", true, -3}, {"+4", true, 4}, {"2147483647", true, 2147483647},
        {"2147483648", false, 0}, {"1.5", false, 0},  {"", false, 0},  {"0x10", false, 0},
        {"- 1", false, 0}};
    for (const auto& c : cases) {
        auto v = ServerSettingsFile::ParseInt(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        if (c.ok && v) {
            EXPECT_EQ(*v, c.value) << c.text;
        }
    }
}

}  // namespace
}  // namespace gh
