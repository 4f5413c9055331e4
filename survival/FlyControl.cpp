#include "survival/FlyControl.h"

#include "platform/engine/Clock.h"
#include "platform/engine/Image.h"
#include "platform/engine/Input.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/Text.h"
#include "platform/net/NetObject.h"
#include "platform/voxel/FirstPersonController.h"
#include "platform/voxel/VoxelWorld.h"

namespace gh {

bool FlyControl::ActsHere() const {
    // Without a network object (a local scene) the component is its own player's.
    NetObject* net = object().GetComponent<NetObject>();
    return !net || net->isOwnPlayer();
}

float FlyControl::StoredTime() const {
    return runtime().settings().GetFloat(kFlyTimeKey, kFlyTimeDefault);
}

void FlyControl::ShowIcon(const std::string& sprite) {
    if (Image* image = flyImage.get()) image->sprite = sprite;
}

void FlyControl::OnBegin() {
    env = VoxelWorld::instance();
    if (env) input = &env->input();
    if (SceneObject* tagged = runtime().scene().FindByTag("FlyImage"))
        flyImage = tagged->GetComponent<Image>();
}

void FlyControl::OnFrame() {
    if (!ActsHere()) return;
    bool pressed = runtime().input().KeyPressed("X") || (input && input->ButtonDown(InputButton::Fly));
    if (pressed && StoredTime() > 0) changeFLYState();
    flyTime = StoredTime();
    // Truncated toward zero: 29.9 s shows 29, a last frame just below 0 shows 0.
    if (Text* label = flyText.get()) label->text = "FLY Time : " + std::to_string(int(flyTime));
    if (!oldmode) return;
    if (StoredTime() > 0) {
        flyTime -= runtime().clock().frameTime();
        runtime().settings().SetFloat(kFlyTimeKey, flyTime);
    } else {
        changeFLYState();
    }
}

void FlyControl::changeFLYState() {
    if (StoredTime() > 0) {
        const uint64_t frame = runtime().clock().frameNumber();
        if (frame == toggledFrame_) return;
        toggledFrame_ = frame;
        flymode = true;
        ShowIcon(oldmode ? move : fly);
        oldmode = !oldmode;
        return;
    }
    oldmode = false;
    flymode = false;
    ShowIcon(move);
    // This object is the own player (tagged "Player"); the first tagged object on a client
    // could be another player's copy.
    if (FirstPersonController* controller = object().FindInChildren<FirstPersonController>(true))
        controller->flying = false;
}

}  // namespace gh
