#include "platform/voxel/EngineConsole.h"

#include "platform/voxel/LocalInventory.h"

namespace gh {

void EngineConsole::ShowMessage(const std::string& text, float duration, bool flash, bool openConsole,
                                bool allowDuplicates, const std::string& colourName) {
    if (!allowDuplicates && currentMessage() && message_.text == text) return;
    message_ = {text, now_, duration, flash, colourName};
    hasMessage_ = true;
    AddLine(text);
    if (openConsole) visible_ = true;
}

const EngineConsole::Message* EngineConsole::currentMessage() const {
    if (!hasMessage_ || now_ >= message_.shownAt + double(message_.duration)) return nullptr;
    return &message_;
}

void EngineConsole::AddLine(const std::string& text) {
    lines_.push_back(text);
    while (lines_.size() > kMaxLines) lines_.pop_front();
}

void EngineConsole::SubmitLine(const std::string& text) {
    AddLine(text);
    OnConsoleNewCommand.Raise(text);
}

void EngineConsole::RefreshInventory(const LocalInventory& inventory) {
    inventoryView_.clear();
    const auto& items = inventory.GetPlayerItems();
    for (size_t i = 0; i < items.size(); ++i)
        inventoryView_.push_back({items[i].item ? items[i].item->title : std::string(), items[i].quantity,
                                  int(i) == inventory.selectedItemIndex()});
    ++refreshCount_;
}

}  // namespace gh
