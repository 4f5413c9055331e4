#pragma once
// Timed flight of the own player: the stored "FlyTime" seconds are spent while flying, the
// label and the fly/walk icon show them, and the player is landed when they run out. The
// first-person controller does the flying; this component asks it through `flymode` and
// lands it directly. Only the copy of this process's own player acts: the stored time is
// this player's.
#include <string>

#include "platform/engine/Handle.h"
#include "platform/voxel/FlightSwitch.h"

namespace gh {

class Image;
class InputController;
class Text;
class VoxelWorld;

class FlyControl : public FlightSwitch {
public:
    static constexpr const char* kFlyTimeKey = "FlyTime";
    static constexpr float kFlyTimeDefault = 30;

    bool oldmode = false;       // flying, with the timer running
    std::string move = "move";  // setting: icon while walking
    std::string fly = "fly";    // setting: icon while flying
    Ref<Image> flyImage;        // found by the tag "FlyImage"
    Ref<Text> flyText;          // setting: the remaining-time label
    float flyTime = 0;
    VoxelWorld* env = nullptr;
    InputController* input = nullptr;

    // Toggles the flight request while time is left, else lands the player. At most one toggle
    // a frame: the Fly button reaches here from more than one routine in the same frame.
    void changeFLYState();

    void OnBegin() override;
    void OnFrame() override;

private:
    bool ActsHere() const;
    float StoredTime() const;
    void ShowIcon(const std::string& sprite);

    uint64_t toggledFrame_ = UINT64_MAX;
};

}  // namespace gh
