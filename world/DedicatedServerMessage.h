#pragma once
// The overlay a dedicated server shows on its own screen instead of the world. A headless
// server prints the same text once to its terminal.
#include "platform/engine/Component.h"

namespace gh {

class DedicatedServerMessage : public Component {
public:
    static constexpr const char* kText =
        "This is a dedicated server build, meaning only the server logic is updated, which is why you can't "
        "see "
        "anything. This is normal, if you didn't want this press 'Escape' and 'Back to Lobby'";

    void OnBegin() override;
};

}  // namespace gh
