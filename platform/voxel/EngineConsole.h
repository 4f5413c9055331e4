#pragma once
// The on-screen console of the voxel world: a message line shown for a while, the console's
// lines with the event raised for each line the player enters, its visibility, and the
// inventory view it draws. Headless processes keep the same model; a graphical client draws it.
#include <deque>
#include <string>
#include <vector>

#include "platform/voxel/Event.h"

namespace gh {

class LocalInventory;

class EngineConsole {
public:
    static constexpr size_t kMaxLines = 200;

    struct Message {
        std::string text;
        double shownAt = 0;
        float duration = 0;
        bool flash = false;
        std::string colourName;  // empty: the line's own colour
    };
    struct InventorySlot {
        std::string title;
        float quantity = 0;
        bool selected = false;
    };

    // Shows `text` on the message line for `duration` seconds. Without allowDuplicates a text
    // that is already showing is not shown again. Every shown message is also a console line.
    void ShowMessage(const std::string& text, float duration = 4, bool flash = false,
                     bool openConsole = false, bool allowDuplicates = false,
                     const std::string& colourName = "");
    // The message showing now, or null once its time is over.
    const Message* currentMessage() const;
    const std::deque<std::string>& lines() const { return lines_; }
    void AddLine(const std::string& text);

    // A line the player typed: echoed into the lines, then OnConsoleNewCommand.
    void SubmitLine(const std::string& text);
    Event<const std::string&> OnConsoleNewCommand;

    bool visible() const { return visible_; }
    void SetVisible(bool on) { visible_ = on; }

    // Rebuilds the inventory view from the inventory's entries.
    void RefreshInventory(const LocalInventory& inventory);
    const std::vector<InventorySlot>& inventoryView() const { return inventoryView_; }
    int inventoryRefreshCount() const { return refreshCount_; }
    bool inventoryPanelVisible() const { return inventoryPanelVisible_; }
    void ShowInventoryPanel(bool on) { inventoryPanelVisible_ = on; }

    // The world's clock reaches the console through this each frame.
    void SetTime(double now) { now_ = now; }

private:
    Message message_;
    bool hasMessage_ = false;
    std::deque<std::string> lines_;
    bool visible_ = false;
    bool inventoryPanelVisible_ = false;
    std::vector<InventorySlot> inventoryView_;
    int refreshCount_ = 0;
    double now_ = 0;
};

}  // namespace gh
