#pragma once
// On the network manager object: searches the LAN for servers and keeps one button for each
// server found under the list's window, while this process neither serves nor plays.
#include <cstdint>
#include <map>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/net/LanDiscovery.h"

namespace gh {

struct Template;

class ServerDiscoveryMenu : public Component {
public:
    const Template* ServerButton = nullptr;
    ObjectHandle ServerBrowserWindow;
    std::map<uint64_t, DiscoveryResponse> discoveredServers;
    Ref<LanDiscovery> networkDiscovery;
    float buttonSpacing = 90;  // pixels between the list's buttons, top down

    void OnCreate() override;
    void OnFrame() override;

    void StartDiscovery(SceneObject* listRoot);
    void StartHost();
    void StartServer();
    void OnDiscoveredServer(const DiscoveryResponse& response);

private:
    LanDiscovery* Discovery();
    bool HasButton(uint64_t serverId) const;
};

}  // namespace gh
