/*
 * Turns key and touch changes into state that lasts one frame, which EndFrame then clears or ages.
 */
#include "platform/engine/Input.h"

namespace gh {

void Input::Press(const std::string& key) {
    // A repeated press of a held key inserts nothing, so it does not count as pressed again.
    if (held_.insert(key).second) pressed_.insert(key);
}

void Input::Release(const std::string& key) {
    if (held_.erase(key)) released_.insert(key);
}

float Input::AxisValue(const std::string& name) const {
    auto it = axes_.find(name);
    return it == axes_.end() ? 0.0f : it->second;
}

void Input::EndFrame() {
    pressed_.clear();
    released_.clear();
    std::erase_if(touches_,
                  [](const Touch& t) { return t.stage == TouchStage::Up || t.stage == TouchStage::Lost; });
    for (Touch& t : touches_)
        if (t.stage == TouchStage::Down || t.stage == TouchStage::Moving) t.stage = TouchStage::Still;
}

}  // namespace gh
