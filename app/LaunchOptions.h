#pragma once
// What the command line asks this process to be.
#include <optional>
#include <string>

namespace gh {

enum class LaunchMode { Menu, Server, Host, Join, Bot, Find };

struct LaunchOptions {
    LaunchMode mode = LaunchMode::Menu;
    std::string address;  // join and bot: the IPv4 address as typed
    int port = 7777;
    std::optional<std::string> password;  // --password, else GULLHAVEN_PASSWORD
    int character = 0;
    int maxConnections = 32;  // server and host
    int maxConnectionsPerAddress = 16;
    int botCount = 1;
    double botSeconds = 10;
    std::string reportPath;  // bot: empty for standard output
    double seconds = 0;      // stop after this long; 0 runs until SIGINT or SIGTERM
    // The window of a graphical client (menu, host, join).
    std::string screenshotPath;  // a PNG of the last frame, written on the way out
    int windowWidth = 1280, windowHeight = 720;
    int viewDistance = 6;     // chunk columns drawn around the camera
    bool dumpScreen = false;  // the menu: print its screen-element tree and stop
    std::string panel;        // opened first, as its button would
};

// Parses argv. Returns the exit code to stop with (help, version or a usage error: 2), or
// nothing when the program should go on.
std::optional<int> ParseCommandLine(int argc, char** argv, LaunchOptions& out);

}  // namespace gh
