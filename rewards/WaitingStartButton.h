#pragma once
// The boost panel's "START WITHOUT BOOST" button: unusable for 3.3 s, counting down on its
// label, then shown in full and usable.
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace gh {

class Text;

class WaitingStartButton : public Component {
public:
    static constexpr const char* kLabel = "START WITHOUT BOOST";
    static constexpr float kWait = 3.3f;

    Ref<Text> text;
    std::string content;
    float counter = 0;
    bool isOkay = false;

    void OnBegin() override;
    void OnFrame() override;
};

}  // namespace gh
