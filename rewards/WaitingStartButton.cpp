/*
 * Disables the button at the start, counts frame time down, then restores the label and enables
 * the button.
 */
#include "rewards/WaitingStartButton.h"

#include "platform/engine/Button.h"
#include "platform/engine/Image.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Text.h"
#include "platform/engine/Transform.h"

namespace gh {

void WaitingStartButton::OnBegin() {
    // The label is looked up on the first child only; with no children the wait runs without a
    // visible countdown.
    if (Transform* label = transform().childCount() > 0 ? transform().GetChild(0) : nullptr)
        text = label->object().GetComponent<Text>();
    content = kLabel;
    counter = kWait;
    if (auto* button = object().GetComponent<Button>()) button->SetEnabled(false);
}

void WaitingStartButton::OnFrame() {
    Text* label = text.get();
    if (counter <= 0 && !isOkay) {
        if (label) {
            label->text = content;
            label->color.w = 1;
        }
        if (auto* image = object().GetComponent<Image>()) image->color.w = 1;
        isOkay = true;
        if (auto* button = object().GetComponent<Button>()) button->SetEnabled(true);
    } else if (counter >= 0) {
        counter -= runtime().clock().frameTime();
        // The cast drops the fraction, so a 3.3 s wait shows 3, 2, 1 and 0, with 0 standing for
        // the last second.
        if (label) label->text = content + "..." + std::to_string(int(counter));
    }
}

}  // namespace gh
