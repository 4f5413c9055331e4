// Reading "server.config": which lines count, what is warned about, and which files are read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "frontend/ServerSettingsFile.h"
#include "tests/support/TempDir.h"

namespace gh {
namespace {

TEST(ServerSettingsFileTest, LinesThatCountAndLinesThatAreWarnedAbout) {
    auto contents = ServerSettingsFile::Parse(
        "# a dedicated server\n"
        "serverMode=0      # start it\n"
        "serverMode=yes\n"
        "  IslandSize =  2 \r\n"
        "\n"
        "birdsAmount=3=ignored\n"
        "no equals sign\n"
        "wildLifeAmount=\n"
        "cannibalsAmount=99999999999\n"
        "colour=3\n"
        "Password =  gull sea \n"
        "port=7000\n"
        "cannibalsAmount=-1");
    const auto& e = contents.entries;
    // Of the thirteen lines, six become entries and five give warnings. The comment line and the
    // blank line are passed over silently, but still count in the line numbers.
    ASSERT_EQ(e.size(), 6u);
    // Keys are folded to lower case, so the spelling in the file does not matter. The comment
    // after the value is cut off before the number is read.
    EXPECT_EQ(e[0].key, "servermode");
    EXPECT_EQ(e[0].value, 0);
    EXPECT_EQ(e[0].line, 2);
    EXPECT_EQ(e[1].key, "islandsize");
    // Spaces around the key and the value are trimmed, and so is the carriage return of a file
    // with Windows line ends.
    EXPECT_EQ(e[1].value, 2);
    EXPECT_EQ(e[2].key, "birdsamount");
    // The value ends at the second equals sign, so "3=ignored" reads as 3 without a warning.
    EXPECT_EQ(e[2].value, 3);
    EXPECT_EQ(e[3].key, "password");
    // The password is kept as text: the outer spaces go, the inner one stays.
    EXPECT_EQ(e[3].text, "gull sea");
    EXPECT_EQ(e[4].key, "port");
    EXPECT_EQ(e[4].value, 7000);
    EXPECT_EQ(e[5].key, "cannibalsamount");
    // The last line counts even without a newline at its end. The earlier line with the same key
    // was out of range, and skipping it does not stop this one.
    EXPECT_EQ(e[5].value, -1);
    EXPECT_EQ(contents.warnings, (std::vector<std::string>{
                                     "line 3: the value of servermode is not an integer; skipped",
                                     "line 7: not of the form key=value; skipped",
                                     "line 8: the value of wildlifeamount is not an integer; skipped",
                                     "line 9: the value of cannibalsamount is not an integer; skipped",
                                     "line 10: unknown key 'colour'; skipped",
                                 }));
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
        // The whole trimmed text must be a decimal integer that fits an int: 2147483647 is the
        // largest accepted, and one more is refused instead of wrapping. A sign must touch its
        // digits.
        auto v = ServerSettingsFile::ParseInt(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        // Testing v as well keeps a wrongly refused number to one reported failure, instead of
        // reading an empty optional.
        if (c.ok && v) {
            EXPECT_EQ(*v, c.value) << c.text;
        }
    }
}

TEST(ServerSettingsFileTest, DecimalNumbersAsTheFileMayWriteThem) {
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {{"0.5", 0.5},
                 {" 2 ", 2.0},
                 {"+0.25", 0.25},
                 {"-1", -1.0},
                 {"1e-1", 0.1},
                 {"", std::nullopt},
                 {"fast", std::nullopt},
                 {"inf", std::nullopt},
                 {"nan", std::nullopt},
                 {"0x1p3", std::nullopt},
                 {"0.5ms", std::nullopt},
                 {"1,5", std::nullopt}};
    // Comparing the optionals whole checks acceptance and value together. Exact equality is right
    // here, because "1e-1" has to give the same double as the literal 0.1. Infinity, NaN,
    // hexadecimal, units and a decimal comma are all refused.
    for (const Case& c : cases) EXPECT_EQ(ServerSettingsFile::ParseDecimal(c.text), c.value) << c.text;
}

TEST(ServerSettingsFileTest, OnlyASmallRegularFileIsRead) {
    test::TempDir dir;
    {
        std::ofstream(dir.File("ok")) << "serverMode=1\n";
        // The stream closes at the end of this block, which flushes it. Left open, part of the
        // contents could still be buffered and the file would look smaller than the limit it
        // exceeds by one byte.
        std::ofstream big(dir.File("big"));
        big << std::string(ServerSettingsFile::kMaxBytes + 1, '#');
    }
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        bool exists;
        std::string error;
    } cases[] = {
        {dir.File("ok"), true, ""},
        {dir.File("missing"), false, ""},
        {dir.File("fifo"), true, "not a regular file"},  // would block a plain open
        {"/dev/zero", true, "not a regular file"},       // would be read without end
        {dir.path(), true, "not a regular file"},
        {dir.File("big"), true, "larger than 64 KB"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto text = ServerSettingsFile::Read(c.path, error);
        // There are three outcomes. A missing file gives no text and no error, a refused one gives
        // a text together with an error, and a good one gives its text alone. A caller must
        // therefore look at the error before using the text.
        EXPECT_EQ(text.has_value(), c.exists) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        if (c.error.empty() && c.exists) {
            EXPECT_EQ(*text, "serverMode=1\n");
        }
    }
}

}  // namespace
}  // namespace gh
