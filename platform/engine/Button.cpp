/*
 * Runs a button's handlers only while it accepts input and is live.
 */
#include "platform/engine/Button.h"

namespace gh {

bool Button::Press() {
    if (!acceptsInput || !isLive()) return false;
    onPress.Run();
    return true;
}

}  // namespace gh
