#pragma once
// A value between minValue and maxValue that the player drags.
#include "platform/engine/Component.h"
#include "platform/engine/UiEvent.h"

namespace gh {

class Slider : public Component {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    bool interactable = true;
    UiEvent<float> onValueChanged;

    float value() const { return value_; }
    // Clamps (and rounds for wholeNumbers); onValueChanged runs when the value changed.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float t);

private:
    float Clean(float v) const;
    float value_ = 0;
};

}  // namespace gh
