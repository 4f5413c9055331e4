// Real processes over UDP on 127.0.0.1: a dedicated server whose settings file asks for every
// kind of creature, and scripted bots that walk among them, or hunt one, and report what they saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace gh::test {
namespace {

class CreaturesEndToEnd : public ::testing::Test {
protected:
    TempDir dir;
    int port = FreeUdpPort();
    std::vector<std::string> env{"GULLHAVEN_DATA_DIR=" + dir.File("data"), "GULLHAVEN_PASSWORD="};

    std::string Write(const std::string& name, const std::string& text) {
        std::string path = dir.File(name);
        std::ofstream(path) << text;
        return path;
    }
    ChildProcess Server() {
        std::string config = Write("server.config",
                                   "islandSize=2\ncannibalsAmount=2\nwildLifeAmount=2\nbirdsAmount=2\n"
                                   "port=" +
                                       std::to_string(port) + "\n");
        return ChildProcess(GH_BINARY, {"server", "--config", config, "--seconds", "150", "--seed", "7919"},
                            dir.path(), env, dir.File("server.out"), dir.File("server.err"));
    }
    void AwaitListening(ChildProcess& server) {
        ASSERT_TRUE(server.started());
        ASSERT_TRUE(server.WaitForText(dir.File("server.err"), "listening on port", 30))
            << ReadFile(dir.File("server.err"));
    }
    nlohmann::json RunBot(const std::string& name, const std::string& script) {
        std::vector<std::string> args{
            "bot",      "127.0.0.1:" + std::to_string(port), "--seconds", "0",
            "--script", Write(name + ".txt", script),        "--report",  dir.File(name + ".json")};
        int code = ChildProcess::Run(GH_BINARY, args, dir.path(), env, dir.File(name + ".out"), 120);
        EXPECT_EQ(code, 0) << ReadFile(dir.File(name + ".out.err"));
        nlohmann::json r = nlohmann::json::parse(ReadFile(dir.File(name + ".json")), nullptr, false);
        return r.is_discarded() ? nlohmann::json() : r["bots"][0];
    }
};

TEST_F(CreaturesEndToEnd, ABotWalkingAboutTheIslandSeesSeveralSpeciesMove) {
    ChildProcess server = Server();
    ASSERT_NO_FATAL_FAILURE(AwaitListening(server));
    // It looks about, then runs at the nearest pig until the pig runs off.
    std::string script = "wait 8\nsnapshot\nwalk 1 0 4\nsnapshot\nlook 120 0\nwalk 1 0 4\nsnapshot\n";
    for (int i = 0; i < 6; ++i) script += "lookat creature NetworkPig\nwalk 1 0 1.5\n";
    script += "snapshot\nwait 3\nsnapshot\n";
    nlohmann::json r = RunBot("walker", script);
    ASSERT_TRUE(r.is_object()) << ReadFile(dir.File("walker.json"));
    ASSERT_EQ(r["snapshots"].size(), 5u);
    std::set<std::string> species;
    std::map<int, nlohmann::json> last;  // where each creature was seen before
    float moved = 0;
    for (const nlohmann::json& shot : r["snapshots"])
        for (const nlohmann::json& c : shot["creatures"]) {
            EXPECT_FALSE(c["screenName"].get<std::string>().empty());
            // A body (a stray arrow of a cannibal's kills a pig now and then) lies there sinking.
            if (c["health"].get<int>() <= 0) continue;
            species.insert(c["species"].get<std::string>());
            int id = c["id"].get<int>();
            if (last.count(id)) {
                const nlohmann::json& a = last[id]["position"];
                const nlohmann::json& b = c["position"];
                moved = std::max(moved, std::hypot(b[0].get<float>() - a[0].get<float>(),
                                                   b[2].get<float>() - a[2].get<float>()));
            }
            last[id] = c;
        }
    std::string seen;
    for (const std::string& s : species) seen += s + " ";
    EXPECT_GE(species.size(), 3u) << seen;
    EXPECT_GT(moved, 1) << r["snapshots"].dump();
    server.Terminate();
    EXPECT_TRUE(server.Wait(20));
}

TEST_F(CreaturesEndToEnd, APigHuntedWithASwordDiesLeavesItsMeatAndIsGone) {
    ChildProcess server = Server();
    ASSERT_NO_FATAL_FAILURE(AwaitListening(server));
    // The hunt takes the nearest pig (waiting for one while there is none), runs it down and
    // strikes whenever a blow would land; a body sinks away some twelve seconds after the death.
    // A hunter killed on the way by a panther is back after its countdown, far off: the hunt
    // leaves it time to come back.
    nlohmann::json r =
        RunBot("hunter", "wait 1\nselect Sword_Straight\nhunt NetworkPig 85\nsnapshot\nwait 14\n");
    ASSERT_TRUE(r.is_object()) << ReadFile(dir.File("hunter.json"));
    ASSERT_EQ(r["hunts"].size(), 1u) << r.dump();
    const nlohmann::json& h = r["hunts"][0];
    ASSERT_TRUE(h["dead"].get<bool>()) << h.dump() << "\n" << r["snapshots"].dump();
    EXPECT_EQ(h["species"], "NetworkPig");
    const nlohmann::json& left = h["leftBehind"];
    EXPECT_NE(std::find(left.begin(), left.end(), "Meat"), left.end()) << h.dump();
    EXPECT_TRUE(h["removed"].get<bool>()) << h.dump();
    // The snapshot just after shows the body where it fell; the end, not at all.
    bool body = false;
    for (const nlohmann::json& c : r["snapshots"][0]["creatures"])
        body |= c["id"] == h["id"] && c["health"].get<int>() <= 0;
    EXPECT_TRUE(body) << r["snapshots"][0]["creatures"].dump();
    for (const nlohmann::json& c : r["creatures"]) EXPECT_NE(c["id"], h["id"]) << c.dump();
    server.Terminate();
    EXPECT_TRUE(server.Wait(20));
}

}  // namespace
}  // namespace gh::test
