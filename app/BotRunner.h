#pragma once
// Headless scripted clients for load tests and operators: N full client runtimes in this one
// process join a server, stay for a while, leave, and report what each of them saw as JSON.
#include "app/LaunchOptions.h"

namespace gh {

class BotRunner {
public:
    // Exit code 0 when every bot connected, was accepted and ended cleanly, 1 otherwise.
    static int Run(const LaunchOptions& options);
};

}  // namespace gh
