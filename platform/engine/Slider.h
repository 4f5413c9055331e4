#pragma once
// A value between minValue and maxValue that the player drags.
#include "platform/engine/Component.h"
#include "platform/engine/UiEvent.h"

namespace gh {

class Slider : public Component {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeValuesOnly = false;
    bool acceptsInput = true;
    UiEvent<float> onChanged;

    float value() const { return value_; }
    // Clamps (and rounds for wholeValuesOnly); onChanged runs when the value changed.
    void SetValue(float v);
    void SetValueQuietly(float v);
    float fraction() const;
    void SetFraction(float t);

private:
    float Clean(float v) const;
    float value_ = 0;
};

}  // namespace gh
