// The log: the chosen level decides what reaches the file; memory keeps every line for tests.
#include "platform/engine/Log.h"

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace gh {
namespace {

TEST(LogTest, LinesBelowTheLevelStayOutOfTheFile) {
    test::TempDir dir;
    Log log;
    log.SetTerminal(false);
    ASSERT_TRUE(log.OpenFile(dir.File("game.log")));
    log.SetLevel(LogLevel::Warning);
    log.Write(LogLevel::Debug, "chunks sent");
    log.Write(LogLevel::Info, "player joined");
    log.Write(LogLevel::Warning, "refused a peer");
    log.Write(LogLevel::Error, "disk full");
    std::string file = test::ReadFile(dir.File("game.log"));
    EXPECT_EQ(file.find("chunks sent"), std::string::npos);
    EXPECT_EQ(file.find("player joined"), std::string::npos);
    EXPECT_NE(file.find("warning: refused a peer"), std::string::npos) << file;
    EXPECT_NE(file.find("error: disk full"), std::string::npos) << file;
    EXPECT_TRUE(log.Contains(LogLevel::Debug, "chunks sent"));

    EXPECT_EQ(Log::ParseLevel("debug"), LogLevel::Debug);
    EXPECT_EQ(Log::ParseLevel("loud"), std::nullopt);
    EXPECT_FALSE(log.OpenFile(dir.File("game.log") + "/under-a-file.log"));  // no folder can be made there
}

}  // namespace
}  // namespace gh
