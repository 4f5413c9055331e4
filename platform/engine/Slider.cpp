/*
 * Runs each new slider value through Clean before storing it; SetFraction goes through SetValue,
 * so it too notifies only on a change.
 */
#include "platform/engine/Slider.h"

#include <algorithm>
#include <cmath>

namespace gh {

float Slider::Clean(float v) const {
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    return wholeValuesOnly ? std::round(v) : v;
}

void Slider::SetValue(float v) {
    float cleaned = Clean(v);
    if (cleaned == value_) return;
    value_ = cleaned;
    onChanged.Run(value_);
}

void Slider::SetValueQuietly(float v) {
    value_ = Clean(v);
}

float Slider::fraction() const {
    // Signed, so reversed limits work: from 10 to 0, value 4 gives -6 / -10 = 0.6.
    float range = maxValue - minValue;
    return range == 0 ? 0.0f : (value_ - minValue) / range;
}

void Slider::SetFraction(float t) {
    SetValue(minValue + (maxValue - minValue) * std::clamp(t, 0.0f, 1.0f));
}

}  // namespace gh
