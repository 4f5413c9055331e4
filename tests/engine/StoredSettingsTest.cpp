// The settings file: values survive a restart, an interrupted write keeps the previous store,
// a corrupt file is set aside, and two processes never write it over each other.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "platform/engine/DataFolderLock.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/StoredSettings.h"
#include "tests/support/QuietOptions.h"
#include "tests/support/TempDir.h"

namespace gh {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct StoredSettingsTest : ::testing::Test {
    test::TempDir dir;
    std::string path = dir.File("settings.json");
};

TEST_F(StoredSettingsTest, ValuesSurviveARestart) {
    {
        Runtime rt(test::QuietOptions("game", 1, path));
        rt.settings().SetInt("MYCOIN", 250);
        rt.settings().SetFloat("FlyTime", 12.5f);
        rt.settings().SetString("PLAYERSAVENAME", "Grete \"the\" Bold");
        rt.settings().SetInt("sound", 1);
        rt.settings().Remove("sound");
    }  // the runtime saves as it ends
    StoredSettings again(path);
    EXPECT_EQ(again.GetInt("MYCOIN"), 250);
    EXPECT_FLOAT_EQ(again.GetFloat("FlyTime", 30), 12.5f);
    EXPECT_EQ(again.GetString("PLAYERSAVENAME"), "Grete \"the\" Bold");
    EXPECT_FALSE(again.Has("sound"));
    EXPECT_EQ(again.GetInt("sound", 1), 1);    // the default when missing
    EXPECT_EQ(again.GetInt("FlyTime", 7), 7);  // a key read as another kind is missing
    EXPECT_EQ(again.GetInt("TNTITEMCOUNT", 5), 5);
}

TEST_F(StoredSettingsTest, ChangedValuesReachTheDiskDuringPlay) {
    Runtime rt(test::QuietOptions("game", 1, path));
    rt.settings().SetInt("MYCOIN", 9);
    rt.StepFor(1.5f);  // saved at most once a second while running
    EXPECT_EQ(StoredSettings(path).GetInt("MYCOIN"), 9);
}

TEST_F(StoredSettingsTest, AWriteInterruptedAtAnyStepKeepsThePreviousStore) {
    {
        StoredSettings s(path);
        s.SetInt("MYCOIN", 100);
        ASSERT_TRUE(s.Save());
    }
    const std::string before = ReadFile(path);
    for (const char* failing : {"write", "flush", "rename"}) {
        SCOPED_TRACE(failing);
        Runtime rt(test::QuietOptions());
        RuntimeScope scope(rt);
        StoredSettings s(path);
        s.SetInt("MYCOIN", 999);
        s.SetFaultHook([failing](std::string_view step) { return step != failing; });
        EXPECT_FALSE(s.Save());
        EXPECT_TRUE(s.dirty());
        EXPECT_TRUE(rt.log().Contains(LogLevel::Error, "previous store is kept"));
        EXPECT_EQ(ReadFile(path), before);
        for (const auto& e : fs::directory_iterator(dir.path()))
            EXPECT_NE(e.path().filename().string().rfind("settings.json.tmp", 0), 0u) << e.path();
        EXPECT_EQ(StoredSettings(path).GetInt("MYCOIN"), 100);
        s.SetFaultHook(nullptr);
        s.Clear();  // leave the store as it was for the next case
        s.SetInt("MYCOIN", 100);
        ASSERT_TRUE(s.Save());
    }
}

TEST_F(StoredSettingsTest, ACorruptFileIsMovedAsideAndDefaultsAreUsed) {
    for (const char* content :
         {"{\"ints\": {\"MYCOIN\": 12", "\x01\x02 binary", "[1, 2]", "{\"ints\": {\"MYCOIN\": \"lots\"}}"}) {
        SCOPED_TRACE(content);
        test::TempDir d;
        std::string p = d.File("settings.json");
        std::ofstream(p) << content;
        Runtime rt(test::QuietOptions("game", 1, p));
        EXPECT_EQ(rt.settings().GetInt("MYCOIN", 0), 0);
        EXPECT_TRUE(rt.log().Contains(LogLevel::Warning, "unreadable"));
        int aside = 0;
        for (const auto& e : fs::directory_iterator(d.path()))
            if (e.path().filename().string().rfind("settings.json.corrupt-", 0) == 0) {
                ++aside;
                EXPECT_EQ(ReadFile(e.path().string()), content);  // kept for a person to look at
            }
        EXPECT_EQ(aside, 1);
        // The game goes on and writes a sound store.
        rt.settings().SetInt("MYCOIN", 3);
        EXPECT_TRUE(rt.settings().Save());
        EXPECT_EQ(StoredSettings(p).GetInt("MYCOIN"), 3);
    }
}

TEST_F(StoredSettingsTest, SavesAtTheSameTimeNeverLeaveAHalfWrittenStore) {
    // Two stores on one file, as two processes would have, save over each other while a third
    // reads; every read finds a whole store.
    std::atomic<bool> writing{true};
    auto writer = [&](int who) {
        StoredSettings s(path);
        for (int i = 0; i < 150; ++i) {
            // Stores of changing sizes, so one write half over another shows.
            s.SetString("note", std::string(size_t((i * 7 + who * 3) % 11) * 300, char('a' + who)));
            s.Save();
        }
    };
    std::thread a(writer, 1), b(writer, 2);
    int reads = 0, broken = 0;
    std::thread reader([&] {
        while (writing) {
            std::string text = ReadFile(path);
            if (text.empty()) continue;
            ++reads;
            broken += !nlohmann::json::accept(text);
        }
    });
    a.join();
    b.join();
    writing = false;
    reader.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(broken, 0);
}

TEST_F(StoredSettingsTest, AReadOnlyStoreNeverWritesItsFile) {
    {
        StoredSettings s(path);
        s.SetInt("MYCOIN", 5);
        ASSERT_TRUE(s.Save());
    }
    const std::string before = ReadFile(path);
    StoredSettings s(path);
    s.SetReadOnly(true);
    s.SetInt("MYCOIN", 500);
    EXPECT_TRUE(s.Save());
    EXPECT_EQ(s.GetInt("MYCOIN"), 500);  // the change stays in memory
    EXPECT_EQ(ReadFile(path), before);
}

TEST_F(StoredSettingsTest, OneProcessAtATimeHoldsTheDataFolder) {
    auto first = std::make_unique<DataFolderLock>();
    ASSERT_TRUE(first->Acquire(dir.path()));
    DataFolderLock second;
    EXPECT_FALSE(second.Acquire(dir.path()));
    first.reset();
    EXPECT_TRUE(second.Acquire(dir.path()));
}

TEST_F(StoredSettingsTest, DataFolderFollowsTheEnvironment) {
    const char* savedOverride = std::getenv("GULLHAVEN_DATA_DIR");
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    std::string keepOverride = savedOverride ? savedOverride : "", keepXdg = savedXdg ? savedXdg : "";
    unsetenv("GULLHAVEN_DATA_DIR");
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(StoredSettings::DataFolder(), dir.path() + "/gullhaven");
    EXPECT_TRUE(fs::is_directory(dir.path() + "/gullhaven"));
    setenv("GULLHAVEN_DATA_DIR", dir.File("override").c_str(), 1);
    EXPECT_EQ(StoredSettings::DefaultPath(), dir.File("override") + "/settings.json");
    if (savedOverride)
        setenv("GULLHAVEN_DATA_DIR", keepOverride.c_str(), 1);
    else
        unsetenv("GULLHAVEN_DATA_DIR");
    if (savedXdg)
        setenv("XDG_DATA_HOME", keepXdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace gh
