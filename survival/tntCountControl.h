#pragma once
// The HUD's TNT counter and button: the label shows the stored stock; the button puts TNT into
// the hand.
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace gh {

class LocalInventory;
class Text;
class VoxelWorld;

class tntCountControl : public Component {
public:
    static constexpr const char* kLabel = "TNT Time : ";

    Ref<Text> tntCount;  // setting
    VoxelWorld* env = nullptr;
    LocalInventory* localInventory = nullptr;

    void OnFrame() override;
    // Selects the TNT entry, unless the stock is spent, and hides the inventory panel.
    void adTnt();
    // Adds the whole stored stock of TNT to the inventory.
    void maxRewardTNT();

private:
    bool TakeWorld();
    int Stock();
};

}  // namespace gh
