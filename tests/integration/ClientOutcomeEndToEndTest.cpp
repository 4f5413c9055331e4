// Real processes over UDP on 127.0.0.1: each way a client's visit can end has its own message
// and exit code, and the server says why before it closes a connection.
#include <gtest/gtest.h>

#include <csignal>

#include <memory>
#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace gh::test {
namespace {

class ClientOutcomeEndToEnd : public ::testing::Test {
protected:
    TempDir dir;
    int port = FreeUdpPort();
    std::string target = "127.0.0.1:" + std::to_string(port);
    std::vector<std::string> env{"GULLHAVEN_DATA_DIR=" + dir.File("data"), "GULLHAVEN_PASSWORD="};

    // The server's log goes to NAME.err.
    std::unique_ptr<ChildProcess> StartServer(std::vector<std::string> args,
                                              const std::string& name = "server") {
        args.insert(args.begin(), {"server", "--port", std::to_string(port), "--seconds", "120"});
        auto server = std::make_unique<ChildProcess>(GH_BINARY, args, dir.path(), env,
                                                     dir.File(name + ".out"), dir.File(name + ".err"));
        EXPECT_TRUE(server->WaitForText(dir.File(name + ".err"), "listening on port", 30))
            << ReadFile(dir.File(name + ".err"));
        return server;
    }
    // Runs `join` to its end; returns the exit code, and what it printed in `said`.
    int Join(const std::vector<std::string>& extra, std::string& said, const std::string& name = "join") {
        std::vector<std::string> args{"join", target};
        args.insert(args.end(), extra.begin(), extra.end());
        std::string out = dir.File(name + ".out");
        int code = ChildProcess::Run(GH_BINARY, args, dir.path(), env, out, 60);
        said = ReadFile(out) + ReadFile(out + ".err");
        return code;
    }
};

TEST_F(ClientOutcomeEndToEnd, WrongPasswordAndTheTimeLimitEachSaySo) {
    auto server = StartServer({"--password", "gull"});
    std::string said;
    EXPECT_EQ(Join({"--password", "GULL"}, said), 1);
    EXPECT_NE(said.find("gullhaven: WRONG PASSWORD!"), std::string::npos) << said;

    EXPECT_EQ(Join({"--password", "gull", "--seconds", "2"}, said), 0) << said;
    EXPECT_EQ(said.find("gullhaven: "), std::string::npos) << said;
    // The server's log names who came and went, and from where.
    std::string log = ReadFile(dir.File("server.err"));
    EXPECT_NE(log.find("Player1 joined from 127.0.0.1:"), std::string::npos) << log;
    EXPECT_NE(log.find("Player1 left from 127.0.0.1:"), std::string::npos) << log;
}

TEST_F(ClientOutcomeEndToEnd, AFullServerAnswersWithItsReason) {
    struct Case {
        std::vector<std::string> limits;
        const char* message;
    } cases[] = {{{"--max-connections", "1"}, "server full"},
                 {{"--max-per-address", "1"}, "too many connections from your address"}};
    for (const Case& c : cases) {
        const std::string name = c.limits[0].substr(2);
        auto server = StartServer(c.limits, name);
        // One bot takes the only place and holds it while the joiner knocks.
        ChildProcess holder(GH_BINARY, {"bot", target, "--seconds", "20"}, dir.path(), env,
                            dir.File(name + "-bot.out"), dir.File(name + "-bot.err"));
        ASSERT_TRUE(server->WaitForText(dir.File(name + ".err"), "Player1 joined", 30)) << c.message;
        std::string said;
        EXPECT_EQ(Join({"--seconds", "30"}, said, name + "-join"), 1) << c.message;
        EXPECT_NE(said.find(std::string("gullhaven: ") + c.message), std::string::npos) << said;
        EXPECT_NE(ReadFile(dir.File(name + ".err")).find(std::string(": ") + c.message), std::string::npos);
        server->Terminate();
        EXPECT_EQ(server->Wait(20), 0);
    }
}

TEST_F(ClientOutcomeEndToEnd, AStoppingServerTellsItsClientsAtOnce) {
    auto server = StartServer({});
    ChildProcess join(GH_BINARY, {"join", target, "--seconds", "60"}, dir.path(), env, dir.File("join.out"),
                      dir.File("join.err"));
    ASSERT_TRUE(server->WaitForText(dir.File("server.err"), "Player1 joined", 30));
    server->Signal(SIGHUP);  // stops it as cleanly as SIGTERM
    EXPECT_EQ(server->Wait(20), 0);
    // Far sooner than the connection's 10 s time-out could tell it.
    auto code = join.Wait(5);
    ASSERT_TRUE(code) << ReadFile(dir.File("join.err"));
    EXPECT_EQ(*code, 0);
    EXPECT_NE(ReadFile(dir.File("join.out")).find("gullhaven: the server stopped"), std::string::npos);
}

TEST_F(ClientOutcomeEndToEnd, NobodyAnsweringIsNamedAfterFiveSeconds) {
    std::string said;
    EXPECT_EQ(Join({}, said), 1);
    EXPECT_NE(said.find("gullhaven: nobody answered at " + target + " within 5 s"), std::string::npos)
        << said;

    // A bot says the same, and reports no island it never saw.
    std::string report = dir.File("bot.json");
    EXPECT_EQ(ChildProcess::Run(GH_BINARY, {"bot", target, "--seconds", "8", "--report", report}, dir.path(),
                                env, dir.File("bot.out")),
              1);
    auto bot = nlohmann::json::parse(ReadFile(report), nullptr, false)["bots"][0];
    EXPECT_EQ(bot["disconnectReason"], "nobody answered at " + target + " within 5 s");
    EXPECT_FALSE(bot["connected"].get<bool>());
    EXPECT_TRUE(bot["islandRadiusParam"].is_null());
}

}  // namespace
}  // namespace gh::test
