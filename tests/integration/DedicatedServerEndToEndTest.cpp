// Real processes over UDP on 127.0.0.1: a dedicated server started by its settings file, and
// headless bots that join it, one of them with a wrong password.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace gh::test {
namespace {

// Runs the program as child processes in a temporary folder that also holds its data folder, with
// a UDP port picked per fixture. Where clients need a server, the test first waits for "listening
// on port" in the server's stderr file. RunBots then launches bots against that port and returns
// their exit code with the parsed JSON report. Cases without bots are judged by exit code and by
// text read from the output path plus ".err".
struct Bots {
    int code;
    nlohmann::json report;
};

class DedicatedServerEndToEnd : public ::testing::Test {
protected:
    // Must stay declared before env, whose initializer calls dir.File: members are initialized in
    // declaration order.
    TempDir dir;
    int port = FreeUdpPort();
    std::vector<std::string> env{"GULLHAVEN_DATA_DIR=" + dir.File("data"), "GULLHAVEN_PASSWORD="};

    // Bots stay 3 s: long enough for two bots to see each other join on a loaded machine.
    Bots RunBots(std::vector<std::string> args, const std::string& name) {
        std::string report = dir.File(name + ".json");
        args.insert(args.begin(), {"bot", "127.0.0.1:" + std::to_string(port)});
        args.insert(args.end(), {"--seconds", "3", "--report", report});
        int code = ChildProcess::Run(GH_BINARY, args, dir.path(), env, dir.File(name + ".out"));
        // With exceptions off, a report that does not parse gives a discarded value instead of
        // throwing, so callers look at the exit code or the size before reading fields.
        nlohmann::json parsed = nlohmann::json::parse(ReadFile(report), nullptr, false);
        return {code, parsed};
    }
};

// Compares whole messages, not substrings: text wrapped in colour tags does not match the plain
// text, which lets the caller check both forms separately.
bool Contains(const nlohmann::json& messages, const std::string& text) {
    for (const auto& m : messages)
        if (m.get<std::string>() == text) return true;
    return false;
}

TEST_F(DedicatedServerEndToEnd, BotsJoinTheServerThatItsSettingsFileStarted) {
    {
        // The enclosing scope closes the stream, so the file is completely written before the
        // server starts.
        std::ofstream cfg(dir.File("server.config"));
        cfg << "# the README's example\n"
               "serverMode=1        # any number: start a dedicated server\n"
               "islandSize=2        # 0 small, 1 medium, 2 large\n"
               "birdsAmount=lots\n"
               "port="
            << port << "\n";
    }
    // No "server" subcommand and no --config: the serverMode line of server.config in the working
    // directory is what makes this a server. The password comes from this environment, not from
    // env, where it is empty.
    ChildProcess server(GH_BINARY, {"--seconds", "120"}, dir.path(),
                        {"GULLHAVEN_DATA_DIR=" + dir.File("data"), "GULLHAVEN_PASSWORD=gull"},
                        dir.File("server.out"), dir.File("server.err"));
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.WaitForText(dir.File("server.err"), "listening on port", 30))
        << "the server never listened: " << ReadFile(dir.File("server.err"));
    EXPECT_NE(ReadFile(dir.File("server.err"))
                  .find("Loading server settings from " + dir.path() + "/server.config"),
              std::string::npos);
    EXPECT_NE(
        ReadFile(dir.File("server.err")).find("line 4: the value of birdsamount is not an integer; skipped"),
        std::string::npos);

    Bots good = RunBots({"--count", "2", "--password", "gull"}, "good");
    ASSERT_EQ(good.code, 0) << good.report.dump(2);
    EXPECT_TRUE(good.report["allConnected"].get<bool>());
    const auto& bots = good.report["bots"];
    ASSERT_EQ(bots.size(), 2u);
    std::set<std::string> names;
    for (const auto& b : bots) {
        names.insert(b["playerName"].get<std::string>());
        EXPECT_TRUE(b["connected"].get<bool>());
        EXPECT_EQ(b["authCode"].get<int>(), 100);
        // It got the world and sent its player.
        EXPECT_GT(b["bytesReceived"].get<uint64_t>(), 200u);
        EXPECT_GT(b["bytesSent"].get<uint64_t>(), 50u);
        EXPECT_EQ(b["authLabel"].get<std::string>(), "PASSWORD ACCEPTED");
        EXPECT_FLOAT_EQ(b["islandRadiusParam"].get<float>(), 100);
        EXPECT_FLOAT_EQ(b["islandSlopeFactor"].get<float>(), 0.075f);
        // Each bot saw its own arrival, without colour tags and with them; the first saw the
        // second's too.
        const std::string name = b["playerName"].get<std::string>();
        EXPECT_TRUE(Contains(b["systemMessages"], name + " has joined."));
        EXPECT_TRUE(Contains(b["messagesRaw"], "<color=yellow>" + name + " has joined.</color>"));
        if (name == "Player1") {
            EXPECT_TRUE(Contains(b["systemMessages"], "Player2 has joined."));
        }
        EXPECT_EQ(b["disconnectReason"].get<std::string>(), "");
    }
    // A set, because the order of the bots in the report does not matter; two bots sharing one
    // name would shrink it to one entry and fail.
    EXPECT_EQ(names, (std::set<std::string>{"Player1", "Player2"}));

    // Differs from the server's password only in case, so the comparison has to be case-sensitive.
    // Without --count a single bot runs.
    Bots wrong = RunBots({"--password", "GULL"}, "wrong");
    EXPECT_EQ(wrong.code, 1);
    ASSERT_EQ(wrong.report["bots"].size(), 1u);
    EXPECT_EQ(wrong.report["bots"][0]["authLabel"].get<std::string>(), "WRONG PASSWORD!");
    EXPECT_EQ(wrong.report["bots"][0]["authCode"].get<int>(), 200);
    EXPECT_EQ(wrong.report["bots"][0]["disconnectReason"].get<std::string>(), "WRONG PASSWORD!");
    // The island parameters stay null for a refused bot, in contrast to the 100 reported by the
    // accepted ones.
    EXPECT_TRUE(wrong.report["bots"][0]["islandRadiusParam"].is_null());
    EXPECT_FALSE(wrong.report["allConnected"].get<bool>());

    // Still serving afterwards.
    Bots again = RunBots({"--password", "gull"}, "again");
    EXPECT_EQ(again.code, 0) << again.report.dump(2);

    EXPECT_NE(ReadFile(dir.File("server.out")).find("This is a dedicated server build"), std::string::npos);
    server.Terminate();
    // The 20 s wait is far below the server's own 120 s limit, so the exit has to come from
    // Terminate, and it must still be a clean 0.
    auto code = server.Wait(20);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

TEST_F(DedicatedServerEndToEnd, ASecondProcessOnTheSameDataFolderKeepsItsSettingsReadOnly) {
    ChildProcess server(GH_BINARY, {"server", "--port", std::to_string(port), "--seconds", "60"}, dir.path(),
                        env, dir.File("server.out"), dir.File("server.err"));
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.WaitForText(dir.File("server.err"), "listening on port", 30))
        << "the server never listened: " << ReadFile(dir.File("server.err"));
    // The first process must not report the clash itself; only then does the message below show
    // that the second one noticed it.
    EXPECT_EQ(ReadFile(dir.File("server.err")).find("in use by another"), std::string::npos);
    std::string out = dir.File("second.out");
    // Runs while the server still holds the data folder. A folder in use is reported but is no
    // failure: the exit code stays 0.
    EXPECT_EQ(ChildProcess::Run(GH_BINARY, {}, dir.path(), env, out), 0);
    EXPECT_NE(ReadFile(out + ".err").find("is in use by another gullhaven process"), std::string::npos)
        << ReadFile(out + ".err");
    server.Terminate();
    ASSERT_TRUE(server.Wait(20));
}

TEST_F(DedicatedServerEndToEnd, ZeroSecondsStopsAtOnce) {
    std::string out = dir.File("zero.out");
    EXPECT_EQ(ChildProcess::Run(GH_BINARY, {"server", "--port", std::to_string(port), "--seconds", "0"},
                                dir.path(), env, out, 30),
              0);
    EXPECT_NE(ReadFile(out + ".err").find("stopped"), std::string::npos);
}

TEST_F(DedicatedServerEndToEnd, ASettingsFileThatIsNoRegularFileIsIgnoredWithoutHanging) {
    // A FIFO would block a plain open; /dev/zero would be read until memory ran out.
    ASSERT_EQ(mkfifo(dir.File("server.config").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.File("zero.config").c_str()), 0);
    for (const char* config : {"server.config", "zero.config"}) {
        std::string out = dir.File(std::string(config) + ".out");
        // The 30 s limit turns a blocked open or an endless read into a failure. Exit code 0 shows
        // that the odd file is skipped and the program carries on.
        EXPECT_EQ(ChildProcess::Run(GH_BINARY, {"--config", dir.File(config), "--seconds", "0"}, dir.path(),
                                    env, out, 30),
                  0)
            << config;
        EXPECT_NE(ReadFile(out + ".err").find("is ignored: not a regular file"), std::string::npos)
            << ReadFile(out + ".err");
    }
}

// No server is started, so the refusal rests on the address alone. "1.2.3" has three parts; 256 is
// one past the range; -1 does count as a number, so it gets the range message and not the one for
// "x".
TEST_F(DedicatedServerEndToEnd, JoinRefusesAnInvalidAddress) {
    struct Case {
        const char* address;
        const char* message;
    } cases[] = {{"1.2.3", "You need 4 parts for the address"},
                 {"1.2.3.256", "The 256 of the address is not between 0-255"},
                 {"1.x.3.4", "The x of the address is not a number"},
                 {"1.2.-1.4", "The -1 of the address is not between 0-255"}};
    for (const Case& c : cases) {
        std::string out = dir.File("join.out");
        int code = ChildProcess::Run(GH_BINARY, {"join", c.address}, dir.path(), env, out);
        // A malformed address ends with 2, unlike the 1 of a bot refused for its password.
        EXPECT_EQ(code, 2) << c.address;
        EXPECT_NE(ReadFile(out + ".err").find(c.message), std::string::npos) << ReadFile(out + ".err");
    }
}

}  // namespace
}  // namespace gh::test
