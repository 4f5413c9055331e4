/*
 * Loads the shared `coinCount` once at start, then refreshes the three texts each frame; fly time
 * and TNT are read again from the settings, coins from `coinCount`.
 */
#include "frontend/pocketMainMenu.h"

#include <string>

#include "platform/engine/Runtime.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/Text.h"
#include "platform/voxel/LocalInventory.h"

namespace gh {

void pocketMainMenu::OnBegin() {
    coinCount = runtime().settings().GetInt(kCoinKey, coinCount);
}

void pocketMainMenu::OnFrame() {
    StoredSettings& settings = runtime().settings();
    flyCount = settings.GetFloat("FlyTime", 30);
    tntCount = settings.GetInt(LocalInventory::kTntStockKey, LocalInventory::kTntStockDefault);
    // The cast drops the fraction, so 12.9 seconds show as 12.
    fly = int(flyCount);
    if (Text* t = flyText.get()) t->text = std::to_string(fly);
    if (Text* t = tntText.get()) t->text = std::to_string(tntCount);
    if (Text* t = coinText.get()) t->text = std::to_string(coinCount.get());
}

}  // namespace gh
