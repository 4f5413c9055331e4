#pragma once
// Runtime options for tests: log kept in memory only, settings in memory unless a path is given.
#include <string>

#include "platform/engine/Runtime.h"

namespace gh::test {

inline RuntimeOptions QuietOptions(std::string name = "test", uint64_t seed = 1,
                                   std::string settingsPath = "") {
    RuntimeOptions o;
    o.name = std::move(name);
    o.seed = seed;
    o.settingsPath = std::move(settingsPath);
    o.logToTerminal = false;
    return o;
}

}  // namespace gh::test
