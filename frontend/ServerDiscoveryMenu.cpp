/*
 * Turns LAN answers into a visible list in two stages: the discovery callback stores each answer
 * by server ID, and OnFrame later adds buttons for stored servers that lack one. StartDiscovery
 * supplies the window to fill and empties the store, while a successful start as host or server
 * leads to advertising.
 */
#include "frontend/ServerDiscoveryMenu.h"

#include "frontend/ServerConnectButton.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/ScreenRect.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/NetUri.h"
#include "platform/net/NetworkManager.h"

namespace gh {

void ServerDiscoveryMenu::OnCreate() {
    // The callback is attached only here, so LanDiscovery must already be on the object by now.
    if (LanDiscovery* d = Discovery())
        d->onServerFound = [this](const DiscoveryResponse& r) { OnDiscoveredServer(r); };
}

LanDiscovery* ServerDiscoveryMenu::Discovery() {
    if (!networkDiscovery) networkDiscovery = object().GetComponent<LanDiscovery>();
    return networkDiscovery.get();
}

void ServerDiscoveryMenu::StartDiscovery(SceneObject* listRoot) {
    ServerBrowserWindow = listRoot;
    discoveredServers.clear();
    if (LanDiscovery* d = Discovery()) d->StartDiscovery();
}

void ServerDiscoveryMenu::StartHost() {
    discoveredServers.clear();
    // Advertising waits for a successful start, so a host that failed to start is not announced.
    if (auto* manager = object().GetComponent<NetworkManager>(); manager && manager->StartHost())
        if (LanDiscovery* d = Discovery()) d->StartAdvertising();
}

void ServerDiscoveryMenu::StartServer() {
    discoveredServers.clear();
    if (auto* manager = object().GetComponent<NetworkManager>(); manager && manager->StartServer())
        if (LanDiscovery* d = Discovery()) d->StartAdvertising();
}

void ServerDiscoveryMenu::OnDiscoveredServer(const DiscoveryResponse& response) {
    // A repeated answer replaces the earlier one, which keeps one entry per server.
    discoveredServers[response.serverId] = response;
}

// The window must exist, which OnFrame checks first. Only components on the window's direct
// children count, not ones nested deeper.
bool ServerDiscoveryMenu::HasButton(uint64_t serverId) const {
    SceneObject* window = ServerBrowserWindow.get();
    for (Transform* child : window->transform().children())
        if (auto* b = child->object().GetComponent<ServerConnectButton>(); b && b->serverID == serverId)
            return true;
    return false;
}

void ServerDiscoveryMenu::OnFrame() {
    auto* manager = object().GetComponent<NetworkManager>();
    SceneObject* window = ServerBrowserWindow.get();
    if (!manager || !window || manager->isActive() || !ServerButton) return;
    for (const auto& [id, response] : discoveredServers) {
        if (HasButton(id)) continue;
        NetUri uri;
        if (!NetUri::Parse(response.uri, uri)) continue;
        // With two children present and a spacing of 90, the new button moves down by 180;
        // shifting both offsets keeps its height.
        const float row = -buttonSpacing * float(window->transform().childCount());
        SceneObject* made = runtime().templates().Spawn(*ServerButton, {0, 0, 0}, math::Identity(), window);
        if (ScreenRect* rect = made ? made->GetComponent<ScreenRect>() : nullptr) {
            rect->lowOffset.y += row;
            rect->highOffset.y += row;
        }
        if (auto* button = made ? made->FindInChildren<ServerConnectButton>(true) : nullptr) {
            button->serverID = id;
            button->hostName = uri.host;
        }
    }
}

}  // namespace gh
