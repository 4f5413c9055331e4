// Stored progress survives a process killed at any moment while it saves: the store is always
// readable and holds either the previous save or the new one, never a mix.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/engine/StoredSettings.h"
#include "tests/support/TempDir.h"

namespace gh {
namespace {

// Saves coins, fly time, TNT, a skin and the name again and again; each save holds one number.
[[noreturn]] void SaveForever(const std::string& path) {
    StoredSettings settings(path);
    for (int i = settings.GetInt("MYCOIN", 0) + 1;; ++i) {
        settings.SetInt("MYCOIN", i);
        settings.SetFloat("FlyTime", float(i) + 0.5f);
        settings.SetInt("TNTITEMCOUNT", i * 3);
        settings.SetInt("BOY" + std::to_string(i % 8), 1);
        settings.SetString("PLAYERSAVENAME", "player " + std::to_string(i));
        settings.Save();
    }
}

TEST(StoredSettingsCrashTest, AKilledSaveLeavesTheOldOrTheNewStore) {
    test::TempDir dir;
    const std::string path = dir.File("settings.json");
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pause(1, 15);
    int last = 0;
    for (int round = 0; round < 25; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) SaveForever(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        StoredSettings settings(path);
        int coins = settings.GetInt("MYCOIN", 0);
        SCOPED_TRACE("round " + std::to_string(round) + ", coins " + std::to_string(coins));
        EXPECT_GE(coins, last);  // nothing saved is lost
        if (coins > 0) {
            EXPECT_FLOAT_EQ(settings.GetFloat("FlyTime", 0), float(coins) + 0.5f);
            EXPECT_EQ(settings.GetInt("TNTITEMCOUNT", 0), coins * 3);
            EXPECT_EQ(settings.GetString("PLAYERSAVENAME"), "player " + std::to_string(coins));
        }
        last = coins;
    }
    EXPECT_GT(last, 0);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().string().find(".corrupt"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace gh
