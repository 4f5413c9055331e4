#pragma once
// A loot chest: a living player's touch opens it (the opening plays on every peer) and, a second
// later, it throws out what its loot table rolls. It stays open until CloseChest. The server
// decides; clients only show.
#include <vector>

#include "combat/Loot.h"
#include "platform/engine/Handle.h"
#include "platform/net/NetComponent.h"

namespace gh {

class AnimatorSync;

class NetworkChest : public NetComponent {
public:
    static constexpr float kOpenDelay = 1;
    static constexpr float kThrowDistance = 2;
    static constexpr float kThrowHeight = 2;

    std::vector<Loot> loot;  // setting: rolled in order
    Ref<AnimatorSync> netAnimator;
    bool isOpen = false;  // server

    void OnBegin() override;
    void OnVolumeEnter(Collider& other) override;
    // Server: the chest may be opened again.
    void CloseChest();

private:
    Routine OpenChest();
    void ThrowLootItem(const ItemDef* item, int quantity);
};

}  // namespace gh
