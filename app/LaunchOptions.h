#pragma once
// What the command line asks this process to be.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace gh {

enum class LaunchMode { Menu, Server, Host, Join, Bot, Find };

struct LaunchOptions {
    LaunchMode mode = LaunchMode::Menu;
    std::string address;  // join and bot: the IPv4 address as typed
    // Server values given on the command line; they win over the settings file's.
    std::optional<int> port;
    std::optional<std::string> password;  // --password, else GULLHAVEN_PASSWORD
    std::optional<int> maxConnections;
    std::optional<int> maxConnectionsPerAddress;
    std::optional<int> islandSize;
    std::optional<std::array<int, 3>> creatures;  // cannibals, birds, wildlife
    bool creaturesOff = false;                    // no creature spawners at all
    std::string configPath;                       // empty: server.config in the working directory
    std::string worldFolder;                      // empty: worlds/default in the data folder
    std::optional<uint32_t> seed;                 // of a new world's terrain
    int statusPort = 0;                           // 0: no status server
    std::string statusAddress = "127.0.0.1";
    std::string logLevel = "info";
    std::string broadcastAddress;  // find: where to search; empty: the discovery setting
    int character = 0;
    int botCount = 1;
    std::string reportPath;  // bot: empty for standard output
    std::string botScript;   // bot, host, join: the script each player follows; "-" reads standard input
    std::optional<double> seconds;  // stop after this long (0: at once); nothing: until stopped
    bool dumpScreen = false;        // the menu: print its screen-element tree and stop
    std::string panel;              // opened first, as its button would
    // The window of a graphical client (menu, host, join).
    std::string screenshotPath;  // a PNG of the last frame, written on the way out
    int windowWidth = 1280, windowHeight = 720;
    int viewDistance = 6;  // chunk columns drawn around the camera
};

// Parses argv. Returns the exit code to stop with (help, version or a usage error: 2), or
// nothing when the program should go on.
std::optional<int> ParseCommandLine(int argc, char** argv, LaunchOptions& out);

}  // namespace gh
