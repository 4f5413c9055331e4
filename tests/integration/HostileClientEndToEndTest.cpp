// The hostile-client tool against a real dedicated server: every attack it replays is held, and
// a normal client joins after each.
#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace gh::test {
namespace {

TEST(HostileClientEndToEnd, TheServerHoldsEveryAttackTheToolReplays) {
    TempDir dir;
    int port = FreeUdpPort();
    std::vector<std::string> env{"GULLHAVEN_DATA_DIR=" + dir.File("data"), "GULLHAVEN_PASSWORD=gull"};
    ChildProcess server(GH_BINARY, {"server", "--port", std::to_string(port), "--seconds", "120"}, dir.path(),
                        env, dir.File("server.out"), dir.File("server.err"));
    ASSERT_TRUE(server.WaitForText(dir.File("server.err"), "listening on port", 30));
    std::string out = dir.File("hostile.out");
    int code = ChildProcess::Run(GH_HOSTILE_CLIENT,
                                 {"127.0.0.1", "--port", std::to_string(port), "--password", "gull"},
                                 dir.path(), {}, out, 90);
    std::string report = ReadFile(out);
    EXPECT_EQ(code, 0) << report << ReadFile(out + ".err");
    EXPECT_EQ(report.find("FAILED"), std::string::npos) << report;
    EXPECT_NE(report.find("held      packet above the size limit"), std::string::npos) << report;
    // A far address is refused: the tool only ever aims at this machine.
    EXPECT_EQ(ChildProcess::Run(GH_HOSTILE_CLIENT, {"192.0.2.1"}, dir.path(), {}, dir.File("far.out"), 10),
              2);
    server.Terminate();
    EXPECT_EQ(server.Wait(20), 0);
}

}  // namespace
}  // namespace gh::test
