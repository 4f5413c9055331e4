#pragma once
// A menu background whose texture drifts slowly in a loop.
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace gh {

class Image;

class BackgroundAnimator : public Component {
public:
    Ref<Image> backgroundImage;
    float scale = 0.9f;
    float scrollSpeed = 0.005f;
    float scrollAmplitude = 2;
    float phase = 0;

    void OnBegin() override;
    void OnFrame() override;

private:
    double startedAt_ = 0;
};

}  // namespace gh
