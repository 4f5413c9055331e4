#pragma once
// The hunger bar: satiety 0..100 drains one point per 5.8 s, warns below 22 once a second and,
// when it runs out, costs 50 health and fills again; meat refills it. The server copy holds the
// satiety; the owner copy shows what the server sends it; remote copies drive no HUD.
#include <cstdint>

#include "platform/engine/Animator.h"
#include "platform/engine/Handle.h"
#include "platform/net/NetComponent.h"

namespace gh {

class AudioClip;
class ScreenRect;
class VoxelWorld;

class AclikSistemi : public NetComponent {
public:
    static constexpr const char* kHungryMessage = "<color=red>You are hungry!</color>";
    // What the owner is told besides the value.
    enum class Event : int32_t { None = 0, Warning, Ate, AteCake };

    AclikSistemi();

    float _aclik = 100;
    Ref<Animator> _anim;
    ObjectHandle _canObject;
    const AudioClip* _effect = nullptr;  // setting: the eating sound
    bool _uyari = true;
    VoxelWorld* env = nullptr;
    Ref<ScreenRect> _mask;
    const int _yemek = Animator::ParamId("yemek");

    // Server: eating meat (with the food animation) and cake; satiety is clamped on the next frame.
    void AcEkle(float num);
    void PastaEkle(float num);
    void AcDus(float num);
    void Debug2() { _uyari = true; }
    void DebugSil() { CallLater("Debug2", 1); }

    // Server to the owner: the satiety to show and what just happened.
    TargetedCall<float, int32_t> TargetShowSatiety{this, "TargetShowSatiety", &AclikSistemi::ShowSatiety};

    void OnBegin() override;
    void OnOwnPlayerStart() override;
    void OnFrame() override;
    void OnVolumeEnter(Collider& other) override;

private:
    void FindHud();
    void DrawBar();
    void Tell(Event event);
    void ShowSatiety(const float& value, const int32_t& event);
    void ShowEvent(Event event);

    float lastSent_ = 100;
    bool hudFound_ = false;
};

}  // namespace gh
