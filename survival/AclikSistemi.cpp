/*
 * Drains the player's satiety on the server, applies the starvation hit, and keeps the owner's
 * bar, message, animation and sound in step. Changes made on the server go through Tell, which
 * shows the event directly when the server is also the owner and otherwise sends value and event
 * to the owner's connection. There ShowSatiety stores the value and redraws. The _uyari flag
 * limits warnings: OnFrame clears it and the delayed Debug2 sets it again.
 */
#include "survival/AclikSistemi.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/AudioSource.h"
#include "platform/engine/Collider.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/ScreenRect.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/VoxelWorld.h"

namespace gh {

namespace {
constexpr float kSecondsPerPoint = 5.8f;
constexpr float kWarnBelow = 22;
constexpr float kStarvingBelow = 1;
constexpr float kStarvingDamage = 100;  // the health bar takes half of it
constexpr float kMeatFood = 50;
constexpr float kSendStep = 0.5f;
}  // namespace

AclikSistemi::AclikSistemi() {
    // OnFrame and DebugSil schedule Debug2 by this text, so the name here and in their CallLater
    // calls must stay equal.
    RegisterMethod("Debug2", [this] { Debug2(); });
    RegisterMethod("DebugSil", [this] { DebugSil(); });
}

void AclikSistemi::OnBegin() {
    env = VoxelWorld::instance();
    _aclik = 100;
    if (isOwnPlayer()) FindHud();
}

// This and OnBegin may come in either order. A set env shows that OnBegin has already run, and
// hudFound_ keeps the lookup from being done twice.
void AclikSistemi::OnOwnPlayerStart() {
    if (env) FindHud();
}

void AclikSistemi::FindHud() {
    if (hudFound_) return;
    hudFound_ = true;
    Scene& scene = runtime().scene();
    _canObject = scene.FindByTag("meat_actual");
    if (SceneObject* icon = scene.FindByTag("foodanim")) _anim = icon->GetComponent<Animator>();
    if (SceneObject* bar = _canObject.get()) _mask = bar->GetComponent<ScreenRect>();
    DrawBar();
}

void AclikSistemi::DrawBar() {
    // Two units of offset per point: satiety 100 gives 0, 50 gives 100 and 0 gives 200.
    if (ScreenRect* mask = _mask.get()) mask->lowOffset.x = 200 - _aclik * 2;
}

void AclikSistemi::OnFrame() {
    if (!isServer()) return;
    _aclik = std::clamp(_aclik - runtime().clock().frameTime() / kSecondsPerPoint, 0.0f, 100.0f);
    DrawBar();
    if (_aclik < kWarnBelow && _uyari) {
        // The starvation check sits behind the warning gate, so it can wait up to a second for
        // _uyari. After the hit satiety is 100 again, and the warning below carries that new value
        // to the owner.
        if (_aclik < kStarvingBelow) {
            object().CallOnObject("CanDus", MethodArg(kStarvingDamage), false);
            _aclik = 100;
        }
        _uyari = false;
        CallLater("Debug2", 1);
        Tell(Event::Warning);
        return;
    }
    // Small changes are held back: at 5.8 s per point, a drain of 0.5 is sent about every 2.9 s.
    if (std::fabs(_aclik - lastSent_) >= kSendStep) Tell(Event::None);
}

void AclikSistemi::AcEkle(float num) {
    if (!isServer()) {
        LogWarning("AcEkle called without an active server");
        return;
    }
    // The sum may pass 100 for a moment: 80 plus 50 is told as 130, then the next frame clamps it
    // and, being 30 away from lastSent_, tells the owner again.
    _aclik += num;
    Tell(Event::Ate);
}

void AclikSistemi::PastaEkle(float num) {
    if (!isServer()) {
        LogWarning("PastaEkle called without an active server");
        return;
    }
    _aclik += num;
    Tell(Event::AteCake);
}

void AclikSistemi::AcDus(float num) {
    if (!isServer()) {
        LogWarning("AcDus called without an active server");
        return;
    }
    _aclik -= num;
    Tell(Event::None);
}

void AclikSistemi::OnVolumeEnter(Collider& other) {
    if (!isServer() || other.object().tag() != "meat") return;
    SceneObject* meat = &other.object();
    NetworkManager* manager = NetworkManager::Instance();
    NetObject* networked = meat->GetComponent<NetObject>();
    // Meat with a network id is removed through the manager; meat without one, or with no manager
    // running, is removed from the scene directly.
    if (manager && networked && networked->networkId() != 0)
        manager->Destroy(meat);
    else
        runtime().scene().Destroy(meat);
    AcEkle(kMeatFood);
}

void AclikSistemi::Tell(Event event) {
    // Recorded before the branch, so OnFrame measures its next step from this value on both paths.
    lastSent_ = _aclik;
    if (isOwnPlayer()) {
        ShowEvent(event);
        return;
    }
    if (Connection* owner = ownerConnection()) TargetShowSatiety(*owner, _aclik, int32_t(event));
}

void AclikSistemi::ShowSatiety(const float& value, const int32_t& event) {
    _aclik = value;
    ShowEvent(Event(event));
    DrawBar();
}

void AclikSistemi::ShowEvent(Event event) {
    switch (event) {
        case Event::Warning:
            if (VoxelWorld* world = env ? env : VoxelWorld::instance())
                world->ShowMessage(kHungryMessage, 4, false, false, false);
            break;
        case Event::Ate:
            if (SceneObject* icon = runtime().scene().Find("Foodanim"))
                _anim = icon->GetComponent<Animator>();
            if (Animator* a = _anim.get()) a->Play(_yemek);
            // Eating meat plays the animation and then shares the cake's sound.
            [[fallthrough]];
        case Event::AteCake:
            if (_effect)
                if (AudioSource* s = object().GetComponent<AudioSource>()) s->PlayOnce(*_effect);
            break;
        case Event::None:
            break;
    }
}

}  // namespace gh
