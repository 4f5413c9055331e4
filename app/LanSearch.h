#pragma once
// `gullhaven find`: asks the local network for servers for a few seconds and lists them.
#include "app/LaunchOptions.h"

namespace gh {

class LanSearch {
public:
    // Exit code 0 when at least one server answered, 1 otherwise.
    static int Run(const LaunchOptions& options);
};

}  // namespace gh
