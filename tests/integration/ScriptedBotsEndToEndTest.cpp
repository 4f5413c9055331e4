// Real processes over UDP on 127.0.0.1: a dedicated server and scripted bot processes that report
// what they saw of each other: walking, the hand item, chat, respawn and a TNT crater.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace gh::test {
namespace {

class ScriptedBotsEndToEnd : public ::testing::Test {
protected:
    TempDir dir;
    int port = FreeUdpPort();
    std::vector<std::string> env{"GULLHAVEN_DATA_DIR=" + dir.File("data"), "GULLHAVEN_PASSWORD="};

    std::string Script(const std::string& name, const std::string& text) {
        std::string path = dir.File(name + ".txt");
        std::ofstream(path) << text;
        return path;
    }
    std::vector<std::string> BotArgs(const std::string& script, const std::string& name) {
        return {"bot",       "127.0.0.1:" + std::to_string(port),
                "--seconds", "0",
                "--script",  script,
                "--report",  dir.File(name + ".json")};
    }
    ChildProcess Server() {
        return ChildProcess(GH_BINARY, {"server", "--port", std::to_string(port), "--seconds", "90"},
                            dir.path(), env, dir.File("server.out"), dir.File("server.err"));
    }
    void AwaitListening(ChildProcess& server) {
        ASSERT_TRUE(server.started());
        ASSERT_TRUE(server.WaitForText(dir.File("server.err"), "listening on port", 30))
            << "the server never listened: " << ReadFile(dir.File("server.err"));
    }
    nlohmann::json Report(const std::string& name) {
        nlohmann::json r = nlohmann::json::parse(ReadFile(dir.File(name + ".json")), nullptr, false);
        return r.is_discarded() ? nlohmann::json() : r["bots"][0];
    }
};

TEST_F(ScriptedBotsEndToEnd, TheSecondBotSeesTheFirstWalkHoldItsPistolAndChat) {
    ChildProcess server = Server();
    ASSERT_NO_FATAL_FAILURE(AwaitListening(server));

    std::string first = Script(
        "first", "wait 1.5\nsnapshot\nselect Pistol\nwalk 1 0 2\nsnapshot\nchat hello\nwait 8\nrespawn\n");
    ChildProcess walker(GH_BINARY, BotArgs(first, "first"), dir.path(), env, dir.File("first.out"),
                        dir.File("first.err"));
    ASSERT_TRUE(walker.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string second = Script("second", "# watch the first bot\nwait 6\nsnapshot\n");
    int code =
        ChildProcess::Run(GH_BINARY, BotArgs(second, "second"), dir.path(), env, dir.File("second.out"));
    ASSERT_EQ(code, 0) << ReadFile(dir.File("second.out.err"));
    auto walkerCode = walker.Wait(40);
    ASSERT_TRUE(walkerCode);
    ASSERT_EQ(*walkerCode, 0) << ReadFile(dir.File("first.err"));

    nlohmann::json a = Report("first"), b = Report("second");
    ASSERT_TRUE(a.is_object() && b.is_object())
        << ReadFile(dir.File("first.json")) << ReadFile(dir.File("second.json"));
    ASSERT_EQ(a["snapshots"].size(), 2u);
    const nlohmann::json& before = a["snapshots"][0]["position"];
    nlohmann::json seen;
    for (const auto& p : b["players"])
        if (p["name"] == a["playerName"]) seen = p;
    ASSERT_TRUE(seen.is_object()) << b.dump(2);
    float moved = std::hypot(seen["position"][0].get<float>() - before[0].get<float>(),
                             seen["position"][2].get<float>() - before[2].get<float>());
    EXPECT_GT(moved, 2) << seen.dump();
    EXPECT_EQ(seen["handItem"]["name"], "Pistol");
    EXPECT_EQ(a["handItem"]["name"], "Pistol");
    for (const nlohmann::json* r : {&a, &b}) {
        EXPECT_EQ((*r)["health"], 100);
        EXPECT_EQ((*r)["maxHealth"], 100);
        EXPECT_EQ((*r)["score"], 0);
        EXPECT_FALSE((*r)["dead"].get<bool>());
    }
    EXPECT_EQ(b["scriptLine"], 3);

    // The line reaches the other player as its sender's name and the text, and not the sender.
    const std::string line = a["playerName"].get<std::string>() + ": hello";
    EXPECT_NE(std::find(b["chat"].begin(), b["chat"].end(), line), b["chat"].end()) << b["chat"].dump();
    EXPECT_TRUE(a["chat"].empty()) << a["chat"].dump();
    // The last line respawned the walker through its own respawn, once.
    EXPECT_EQ(a["respawns"], 1);
    EXPECT_EQ(b["respawns"], 0);
    server.Terminate();
    EXPECT_TRUE(server.Wait(20));
}

TEST_F(ScriptedBotsEndToEnd, ACraterOfTntReachesABotThatJoinsLater) {
    ChildProcess server = Server();
    ASSERT_NO_FATAL_FAILURE(AwaitListening(server));
    // Looks at the ground at its feet, lights a charge and stays until it has burnt out.
    std::string blaster = Script("blaster", "wait 1.5\nlook 0 -80\nwait 0.5\ntnt\nwait 7\n");
    ASSERT_EQ(
        ChildProcess::Run(GH_BINARY, BotArgs(blaster, "blaster"), dir.path(), env, dir.File("blaster.out")),
        0)
        << ReadFile(dir.File("blaster.out.err"));
    std::string late = Script("late", "wait 2\n");
    ASSERT_EQ(ChildProcess::Run(GH_BINARY, BotArgs(late, "late"), dir.path(), env, dir.File("late.out")), 0)
        << ReadFile(dir.File("late.out.err"));

    nlohmann::json a = Report("blaster"), b = Report("late");
    ASSERT_TRUE(a.is_object() && b.is_object())
        << ReadFile(dir.File("blaster.json")) << ReadFile(dir.File("late.json"));
    EXPECT_EQ(a["tntStock"], 4);  // a fresh install's 5, one spent
    EXPECT_EQ(a["inventory"]["TNT"], 4);
    EXPECT_GT(b["modifiedChunksReceived"].get<int>(), 0) << b.dump(2);
    server.Terminate();
    EXPECT_TRUE(server.Wait(20));
}

TEST_F(ScriptedBotsEndToEnd, ABadScriptIsRefusedBeforeConnectingNamingItsLine) {
    std::string bad = Script("bad", "wait 1\nwalk 3 0 1\n");
    std::string out = dir.File("bad.out");
    int code = ChildProcess::Run(GH_BINARY, BotArgs(bad, "bad"), dir.path(), env, out);
    EXPECT_EQ(code, 2);
    EXPECT_NE(ReadFile(out + ".err").find("line 2: "), std::string::npos) << ReadFile(out + ".err");
    EXPECT_EQ(ReadFile(dir.File("bad.json")), "");  // it never ran
}

}  // namespace
}  // namespace gh::test
