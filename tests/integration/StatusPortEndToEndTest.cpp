// Real processes on 127.0.0.1: a dedicated server's status port answers /metrics and /players
// with what is happening on it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace gh::test {
namespace {

TEST(StatusPortEndToEnd, MetricsAndPlayersTellWhatHappensOnTheServer) {
    TempDir dir;
    int port = FreeUdpPort(), statusPort = FreeTcpPort();
    std::vector<std::string> env{"GULLHAVEN_DATA_DIR=" + dir.File("data"), "GULLHAVEN_PASSWORD="};
    ChildProcess server(GH_BINARY,
                        {"server", "--port", std::to_string(port), "--status-port",
                         std::to_string(statusPort), "--max-connections", "1", "--seconds", "120"},
                        dir.path(), env, dir.File("server.out"), dir.File("server.err"));
    ASSERT_TRUE(server.WaitForText(dir.File("server.err"), "listening on port", 30))
        << ReadFile(dir.File("server.err"));
    // The status port opens just after the game's port: its line may follow a moment later.
    EXPECT_TRUE(server.WaitForText(dir.File("server.err"),
                                   "status on http://127.0.0.1:" + std::to_string(statusPort), 30))
        << ReadFile(dir.File("server.err"));
    ChildProcess bot(GH_BINARY, {"bot", "127.0.0.1:" + std::to_string(port), "--seconds", "20"}, dir.path(),
                     env, dir.File("bot.out"), dir.File("bot.err"));
    ASSERT_TRUE(server.WaitForText(dir.File("server.err"), "Player1 joined", 30));
    // A second client is turned away: the server is full.
    std::string said = dir.File("join.out");
    EXPECT_EQ(
        ChildProcess::Run(GH_BINARY, {"join", "127.0.0.1:" + std::to_string(port)}, dir.path(), env, said),
        1);

    httplib::Client http("127.0.0.1", statusPort);
    std::string metrics;
    // The snapshot is taken once a second: wait for one that has both.
    for (int i = 0; i < 50; ++i) {
        auto res = http.Get("/metrics");
        ASSERT_TRUE(res) << "no answer on the status port";
        metrics = res->body;
        if (metrics.find("gullhaven_players 1\n") != std::string::npos &&
            metrics.find("gullhaven_refusals_total 1\n") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (const char* line :
         {"gullhaven_players 1\n", "gullhaven_connections 1\n", "gullhaven_refusals_total 1\n",
          "gullhaven_frame_seconds{quantile=\"0.99\"}", "# TYPE gullhaven_sent_bytes_total counter",
          "gullhaven_modified_chunks 0\n", "gullhaven_creatures "})
        EXPECT_NE(metrics.find(line), std::string::npos) << line << "\n" << metrics;

    auto players = http.Get("/players");
    ASSERT_TRUE(players);
    auto list = nlohmann::json::parse(players->body, nullptr, false)["players"];
    ASSERT_EQ(list.size(), 1u) << players->body;
    EXPECT_EQ(list[0]["name"], "Player1");
    EXPECT_EQ(list[0]["address"].get<std::string>().rfind("127.0.0.1:", 0), 0u);
    EXPECT_EQ(http.Get("/nothing")->status, 404);
}

}  // namespace
}  // namespace gh::test
