// Real processes over UDP on 127.0.0.1: a dedicated server and scripted bot processes that report
// what they saw of each other: walking, the hand item, chat, respawn and a TNT crater.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
    ChildProcess Server(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"server", "--port", std::to_string(port), "--seconds", "150"};
        args.insert(args.end(), extra.begin(), extra.end());
        return ChildProcess(GH_BINARY, args, dir.path(), env, dir.File("server.out"), dir.File("server.err"));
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

// The first bot walks, holds a pistol, chats and respawns; the second watches it and lights a
// TNT charge at its own feet; a third, joining once both have left, receives the crater.
TEST_F(ScriptedBotsEndToEnd, BotsSeeEachOtherWalkChatAndACraterReachesALateJoiner) {
    ChildProcess server = Server();
    ASSERT_NO_FATAL_FAILURE(AwaitListening(server));

    std::string first = Script(
        "first",
        "wait 1.5\nsnapshot\nselect Pistol\nwalk 1 0 2\nsnapshot\nwait 1\nchat hello\nwait 7\nrespawn\n");
    ChildProcess walker(GH_BINARY, BotArgs(first, "first"), dir.path(), env, dir.File("first.out"),
                        dir.File("first.err"));
    ASSERT_TRUE(walker.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string second =
        Script("second", "# watch the first bot\nlook 0 -80\nwait 0.5\ntnt\nwait 5.5\nsnapshot\n");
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
    const nlohmann::json& after = a["snapshots"][1]["position"];
    nlohmann::json seen;
    for (const auto& p : b["players"])
        if (p["name"] == a["playerName"]) seen = p;
    ASSERT_TRUE(seen.is_object()) << b.dump(2);
    auto apart = [](const nlohmann::json& p, const nlohmann::json& q) {
        return std::hypot(p[0].get<float>() - q[0].get<float>(), p[2].get<float>() - q[2].get<float>());
    };
    // The walker walked (a tree in its way may cut the walk short), and stood where it ended
    // until the watcher looked: the watcher sees it there, not where it started.
    EXPECT_GT(apart(after, before), 0.5f) << "the walker's own: " << a["snapshots"].dump();
    EXPECT_LT(apart(seen["position"], after), 0.25f)
        << seen.dump() << "\nthe walker's own: " << a["snapshots"].dump();
    EXPECT_EQ(seen["handItem"]["name"], "Pistol");
    EXPECT_EQ(a["handItem"]["name"], "Pistol");
    for (const nlohmann::json* r : {&a, &b}) {
        EXPECT_EQ((*r)["health"], 100);
        EXPECT_EQ((*r)["maxHealth"], 100);
        EXPECT_EQ((*r)["score"], 0);
        EXPECT_FALSE((*r)["dead"].get<bool>());
    }
    EXPECT_EQ(b["scriptLine"], 6);

    // The line reaches the other player as its sender's name and the text, and not the sender.
    const std::string line = a["playerName"].get<std::string>() + ": hello";
    EXPECT_NE(std::find(b["chat"].begin(), b["chat"].end(), line), b["chat"].end()) << b["chat"].dump();
    EXPECT_TRUE(a["chat"].empty()) << a["chat"].dump();
    // The last line respawned the walker through its own respawn, once.
    EXPECT_EQ(a["respawns"], 1);
    EXPECT_EQ(b["respawns"], 0);

    EXPECT_EQ(b["tntStock"], 4);  // a fresh install's 5, one spent
    EXPECT_EQ(b["inventory"]["TNT"], 4);
    std::string late = Script("late", "wait 2\n");
    ASSERT_EQ(ChildProcess::Run(GH_BINARY, BotArgs(late, "late"), dir.path(), env, dir.File("late.out")), 0)
        << ReadFile(dir.File("late.out.err"));
    nlohmann::json c = Report("late");
    ASSERT_TRUE(c.is_object()) << ReadFile(dir.File("late.json"));
    EXPECT_GT(c["modifiedChunksReceived"].get<int>(), 0) << c.dump(2);
    server.Terminate();
    EXPECT_TRUE(server.Wait(20));
}

TEST_F(ScriptedBotsEndToEnd, ASwordFightAndItsDiggingAndBuildingReachEveryone) {
    // The small island of one seed, its beach short to walk round, without creatures in the way.
    ChildProcess server = Server({"--island-size", "0", "--creatures", "off", "--seed", "7"});
    ASSERT_NO_FATAL_FAILURE(AwaitListening(server));
    // The first to join is Player1: it takes the blows, its bar noted every few seconds (it
    // heals a point a second); once the fighter has built, it walks towards the fighter too, so
    // that a tree in the way of one of them does not keep them apart.
    std::string watch;
    for (int i = 0; i < 30; ++i)
        watch += i < 3 ? "wait 4\nsnapshot\n" : "goto Player2 1.5\nwait 2.5\nsnapshot\n";
    std::string victim = Script("victim", watch);
    ChildProcess victimBot(GH_BINARY, BotArgs(victim, "victim"), dir.path(), env, dir.File("victim.out"),
                           dir.File("victim.err"));
    ASSERT_TRUE(victimBot.started());
    // The names go by the order of joining: the fighter starts once the victim is in.
    ASSERT_TRUE(server.WaitForText(dir.File("server.err"), "Player1 joined", 60))
        << ReadFile(dir.File("server.err"));
    // Player2 first walks inland, away from the water, digs at its feet (the snapshot before
    // shows the voxel the pit starts at) and builds a stone in the pit; then it flies to Player1
    // over whatever lies between (walking the rest when held up, and stepping down from where it
    // landed, a tree top as like as not), and strikes at its head with a sword; then it steps
    // aside (off a tree top it may still stand on), comes back and strikes again.
    std::string fighter = Script(
        "fighter",
        "wait 2\nselect Sword_Straight\ngoto 0 0 2\n"
        "look 0 -65\nwait 0.3\nsnapshot\nattack 4\nwait 0.5\n"
        "select Stone\nwait 0.3\nsnapshot\nbuild\nwait 1\nselect Sword_Straight\n"
        "fly\ngoto Player1 25\nfly\ngoto Player1 20\nwalk -1 0 0.6\ngoto Player1 15\nwait 1.5\n"
        "lookat Player1\nattack 1.2\nwalk 1 0 0.6\ngoto Player1 6\nlookat Player1\nattack 1.2\nwait 1\n"
        "snapshot\n");
    ASSERT_EQ(ChildProcess::Run(GH_BINARY, BotArgs(fighter, "fighter"), dir.path(), env,
                                dir.File("fighter.out"), 120),
              0)
        << ReadFile(dir.File("fighter.out.err"));
    auto victimCode = victimBot.Wait(150);
    ASSERT_TRUE(victimCode);
    ASSERT_EQ(*victimCode, 0) << ReadFile(dir.File("victim.err"));

    nlohmann::json a = Report("fighter"), b = Report("victim");
    ASSERT_TRUE(a.is_object() && b.is_object())
        << ReadFile(dir.File("fighter.json")) << ReadFile(dir.File("victim.json"));
    EXPECT_EQ(a["playerName"], "Player2");
    float lowest = 100;
    for (const auto& snapshot : b["snapshots"])
        lowest = std::min(lowest, snapshot["survivalHealth"].get<float>());
    EXPECT_LT(lowest, 100) << b["position"].dump();
    // A player's score by hit, at least once; the last snapshot shows where the fight was.
    EXPECT_GE(a["score"].get<int>(), 20) << a["snapshots"].back().dump(2) << b["position"].dump();
    ASSERT_EQ(a["snapshots"].size(), 3u);
    const nlohmann::json& dug = a["snapshots"][0]["aim"];
    const nlohmann::json& builtOn = a["snapshots"][1]["aim"];
    ASSERT_TRUE(dug.is_object() && builtOn.is_object()) << a["snapshots"].dump(2);
    float pit[3], stone[3];
    for (int i = 0; i < 3; ++i) {
        pit[i] = dug["voxel"][i].get<float>();
        stone[i] = builtOn["voxel"][i].get<float>() + builtOn["normal"][i].get<float>();
    }
    auto probe = [](const float* p) {
        return "probe " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) +
               "\n";
    };
    std::string late = Script("late", "wait 3\n" + probe(pit) + probe(stone));
    ASSERT_EQ(ChildProcess::Run(GH_BINARY, BotArgs(late, "late"), dir.path(), env, dir.File("late.out")), 0)
        << ReadFile(dir.File("late.out.err"));
    nlohmann::json c = Report("late");
    ASSERT_TRUE(c.is_object()) << ReadFile(dir.File("late.json"));
    ASSERT_EQ(c["probes"].size(), 2u);
    const bool sameCell = std::abs(pit[0] - stone[0]) < 0.5f && std::abs(pit[1] - stone[1]) < 0.5f &&
                          std::abs(pit[2] - stone[2]) < 0.5f;
    // A blow's ray starts half a unit ahead of the eye, so a voxel right at the eye is passed by.
    const nlohmann::json& stood = a["snapshots"][0]["position"];
    const float dx = pit[0] - stood[0].get<float>(), dy = pit[1] - stood[1].get<float>() - 1.6f,
                dz = pit[2] - stood[2].get<float>();
    if (dx * dx + dy * dy + dz * dz > 1.2f * 1.2f) {
        EXPECT_EQ(c["probes"][0]["type"], sameCell ? "Stone" : "")
            << c["probes"].dump() << a["snapshots"].dump();
    }
    EXPECT_EQ(c["probes"][1]["type"], "Stone") << c["probes"].dump() << a["snapshots"].dump();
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
