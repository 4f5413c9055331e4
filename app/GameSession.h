#pragma once
// One game process as the command line asks for it: the scene is built, the main menu starts
// (it reads "server.config"), and the chosen menu action runs: host, start a server or join.
// Then the real-time loop runs until SIGINT or SIGTERM, or until a client's connection ends.
#include "app/LaunchOptions.h"

namespace gh {

class GameSession {
public:
    // Returns the process's exit code.
    static int Run(const LaunchOptions& options);
};

}  // namespace gh
