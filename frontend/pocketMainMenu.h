#pragma once
// The main menu's pocket: coins, fly seconds and TNT charges, read from the stored settings
// every frame. `coinCount` is the process's coin balance; the shop and the rewards change it
// and write "MYCOIN".
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/PerRuntime.h"

namespace gh {

class Text;

class pocketMainMenu : public Component {
public:
    static constexpr const char* kCoinKey = "MYCOIN";

    Ref<Text> flyText, tntText, coinText;
    int tntCount = 0;
    int fly = 0;
    float flyCount = 0;
    static inline PerRuntime<int> coinCount{100};

    void OnBegin() override;
    void OnFrame() override;
};

}  // namespace gh
