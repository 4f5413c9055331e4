// The installed program: `cmake --install` (what `make install PREFIX=...` runs) into a fresh
// folder, a server started from there by name on PATH, and where a lone program looks for content.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace gh::test {
namespace {

TEST(InstallEndToEnd, TheInstalledServerRunsByNameAndFindsItsContent) {
    TempDir dir;
    const std::string prefix = dir.File("prefix");
    ASSERT_EQ(ChildProcess::Run(GH_CMAKE, {"--install", GH_BUILD_DIR, "--prefix", prefix}, dir.path(), {},
                                dir.File("install.out")),
              0)
        << ReadFile(dir.File("install.out"));
    EXPECT_TRUE(std::filesystem::is_regular_file(prefix + "/share/gullhaven/voxels.json"));
    EXPECT_NE(ReadFile(prefix + "/lib/systemd/system/gullhaven.service")
                  .find("ExecStart=" + prefix + "/bin/gullhaven server"),
              std::string::npos);

    const char* path = std::getenv("PATH");
    std::vector<std::string> env{"PATH=" + prefix + "/bin:" + (path ? path : "/usr/bin:/bin"),
                                 "GULLHAVEN_DATA_DIR=" + dir.File("data"), "GULLHAVEN_PASSWORD="};
    std::string out = dir.File("server.out");
    std::string port = std::to_string(FreeUdpPort());
    EXPECT_EQ(ChildProcess::Run("/usr/bin/env", {"gullhaven", "server", "--port", port, "--seconds", "0"},
                                dir.path(), env, out, 60),
              0)
        << ReadFile(out + ".err");
    EXPECT_NE(ReadFile(out + ".err").find("listening on port " + port), std::string::npos);

    // Alone, the program says where it looked; the environment can point it to the content.
    std::filesystem::create_directories(dir.File("lone"));
    std::filesystem::copy_file(prefix + "/bin/gullhaven", dir.File("lone/gullhaven"));
    std::string lone = dir.File("lone.out");
    EXPECT_EQ(
        ChildProcess::Run(dir.File("lone/gullhaven"), {"server", "--seconds", "0"}, dir.path(), env, lone),
        3);
    EXPECT_NE(ReadFile(lone + ".err")
                  .find("the game content was not found; looked in " + dir.File("lone/content") + ", " +
                        dir.path() + "/share/gullhaven and $GULLHAVEN_CONTENT_DIR (not set)"),
              std::string::npos)
        << ReadFile(lone + ".err");
    env.push_back("GULLHAVEN_CONTENT_DIR=" + prefix + "/share/gullhaven");
    EXPECT_EQ(ChildProcess::Run(dir.File("lone/gullhaven"), {"server", "--port", port, "--seconds", "0"},
                                dir.path(), env, lone),
              0)
        << ReadFile(lone + ".err");
}

}  // namespace
}  // namespace gh::test
