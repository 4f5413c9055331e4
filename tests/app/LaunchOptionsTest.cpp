// The command line: what each command accepts, and the usage errors (exit code 2) with
// messages that say what would have been right.
#include "app/LaunchOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gh {
namespace {

// Feeds made-up command lines to ParseCommandLine inside the test process and checks what comes
// back. Parse gathers the three results in one value: the exit code, the options filled in and the
// text written to stderr. An empty code means the command line was accepted, so the good cases
// assert that first, while the refused ones expect 2.
struct Parsed {
    std::optional<int> code;
    LaunchOptions options;
    std::string error;
};

Parsed Parse(std::vector<std::string> args) {
    // The parser takes its arguments in the form main does, so the program name goes first. The
    // insert has to come before the loop below, since it moves the strings that argv will point
    // into.
    args.insert(args.begin(), "gullhaven");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    Parsed p;
    testing::internal::CaptureStderr();
    p.code = ParseCommandLine(int(argv.size()), argv.data(), p.options);
    p.error = testing::internal::GetCapturedStderr();
    return p;
}

// 1e400 is past the largest double, about 1.8e308, and is refused like inf. "1,2" has too few
// amounts, while "1,2,3" has three but the last is above 2.
TEST(LaunchOptionsTest, UsageErrorsNameWhatIsAllowed) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"bot", "127.0.0.1", "--seconds", "nan"}, "must be a finite number from 0 to 31536000"},
        {{"server", "--seconds", "inf"}, "must be a finite number from 0 to 31536000"},
        {{"server", "--seconds", "1e400"}, "must be a finite number from 0 to 31536000"},
        {{"join", "127.0.0.1", "--seconds", "-1"}, "must be a finite number from 0 to 31536000"},
        {{"server", "--port", "70000"}, "70000 not in range 1 to 65535"},
        {{"host", "--character", "4"}, "4 not in range 0 to 3"},
        {{"join", "127.0.0.1", "--character", "-1"}, "-1 not in range 0 to 3"},
        {{"server", "--creatures", "1,2"}, "--creatures takes three amounts from 0 to 2"},
        {{"server", "--creatures", "1,2,3"}, "--creatures takes three amounts from 0 to 2"},
        {{"server", "--island-size", "3"}, "3 not in range 0 to 2"},
        {{"server", "--log-level", "loud"}, "loud not in {debug,info,warning,error}"},
        {{"join", "127.0.0.1:0"}, "the port in '127.0.0.1:0' must be a number from 1 to 65535"},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.args);
        // An empty code never equals 2, so a line that was accepted fails here too. The bad value
        // stands last in each case and so labels the failure.
        EXPECT_EQ(p.code, 2) << c.args.back();
        EXPECT_NE(p.error.find(c.message), std::string::npos) << p.error;
    }
}

TEST(LaunchOptionsTest, ServerValuesAreKeptOnlyWhenGiven) {
    Parsed p = Parse({"server", "--port", "7000", "--island-size", "2", "--creatures", "1,0,2", "--seconds",
                      "0", "--world", "w", "--seed", "42", "--config", "c.config", "--log-level", "debug"});
    ASSERT_FALSE(p.code) << p.error;
    EXPECT_EQ(p.options.mode, LaunchMode::Server);
    EXPECT_EQ(p.options.port, 7000);
    EXPECT_EQ(p.options.islandSize, 2);
    EXPECT_EQ(p.options.creatures, (std::array<int, 3>{1, 0, 2}));
    EXPECT_EQ(p.options.seconds, 0.0);  // 0 is a time like any other: stop at once
    EXPECT_EQ(p.options.worldFolder, "w");
    EXPECT_EQ(p.options.seed, 42u);
    EXPECT_EQ(p.options.configPath, "c.config");
    EXPECT_EQ(p.options.logLevel, "debug");
    EXPECT_FALSE(p.options.maxConnections);  // the settings file may still set these
    EXPECT_FALSE(p.options.creaturesOff);

    Parsed quiet = Parse({"server", "--creatures", "off"});
    ASSERT_FALSE(quiet.code) << quiet.error;
    EXPECT_TRUE(quiet.options.creaturesOff);

    Parsed join = Parse({"join", "127.0.0.1:7001", "--character", "3"});
    ASSERT_FALSE(join.code) << join.error;
    // The port comes out of the address itself, with no --port given.
    EXPECT_EQ(join.options.port, 7001);
    EXPECT_EQ(join.options.character, 3);
    // A time not given stays empty, which is distinct from the 0 given above.
    EXPECT_FALSE(join.options.seconds);
}

}  // namespace
}  // namespace gh
