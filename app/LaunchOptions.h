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
    std::string botScript;   // bot: the script each bot follows; "-" reads standard input
    double seconds = 0;      // stop after this long; 0 runs until SIGINT or SIGTERM
};

// Parses argv. Returns the exit code to stop with (help, version or a usage error: 2), or
// nothing when the program should go on.
std::optional<int> ParseCommandLine(int argc, char** argv, LaunchOptions& out);

}  // namespace gh
