/*
 * Listens for server answers for `--seconds`, or three seconds by default, printing each server as
 * it first answers. The callback and the search address are set before discovery starts, and the
 * exit code comes from whether the map of answers is empty.
 */
#include "app/LanSearch.h"

#include <cstdio>
#include <map>

#include "app/RealTimeLoop.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/net/LanDiscovery.h"

namespace gh {

namespace {
constexpr double kDefaultSeconds = 3;
}

int LanSearch::Run(const LaunchOptions& options) {
    RuntimeOptions ro;
    ro.logToTerminal = true;
    Runtime runtime(ro);
    RuntimeScope scope(runtime);
    auto& discovery = runtime.scene().CreateObject("Discovery").AddComponent<LanDiscovery>();
    std::map<uint64_t, DiscoveryResponse> found;
    discovery.onServerFound = [&](const DiscoveryResponse& r) {
        // A server may answer more than once: its id keeps it to one printed line, while the map
        // holds its latest answer.
        if (!found.count(r.serverId))
            std::printf("%016llx  %s\n", static_cast<unsigned long long>(r.serverId), r.uri.c_str());
        found[r.serverId] = r;
    };
    if (!options.broadcastAddress.empty()) discovery.searchAddress = options.broadcastAddress;
    if (!discovery.StartDiscovery()) return 1;
    std::printf("searching %s port %u ...\n", discovery.searchAddress.c_str(),
                unsigned(discovery.discoveryPort));
    RealTimeLoop::InstallSignalHandlers();
    RealTimeLoop::Run(runtime, options.seconds.value_or(kDefaultSeconds));
    if (found.empty()) std::printf("no server answered\n");
    return found.empty() ? 1 : 0;
}

}  // namespace gh
