#pragma once
// The player's survival health bar, 0..100: regeneration, hit reactions, the death panel with
// its countdown and the restart at the spawn point. The server copy holds the health and decides
// death and restart; the owner copy shows what the server sends it (its HUD is found by tag and
// name in the scene); remote copies drive no HUD.
#include <cstdint>

#include "platform/engine/Animator.h"
#include "platform/engine/Handle.h"
#include "platform/engine/PerRuntime.h"
#include "platform/net/NetComponent.h"

namespace gh {

class AudioSource;
class ScreenRect;
class Text;
class VoxelWorld;

class healthSystem : public NetComponent {
public:
    // What the owner's HUD is told to show besides the value.
    enum class Reaction : int32_t { None = 0, Hit, Blast, Death, Calm, Healed, Restarted };

    healthSystem();

    float _can = 100;
    ObjectHandle _canObject;
    Ref<AudioSource> healtSound;
    Ref<Animator> _anim;  // setting: the character model's animator
    Ref<Animator> _blood;
    bool _canShake = true;
    // This process's own player is dead (one per process; each copy keeps its own state too).
    static inline PerRuntime<bool> _isDeath{false};
    ObjectHandle _deathPanel;
    Ref<Text> _sayac;
    float _sayacSure = 5.2f;
    Ref<ScreenRect> _mask;
    const int _damageID = Animator::ParamId("damage");
    const int _attackID = Animator::ParamId("attackAnim");
    const int _deathID = Animator::ParamId("death");
    const int _bekleID = Animator::ParamId("bekle");
    VoxelWorld* env = nullptr;

    // Server: hit damage, half of num.
    void CanDus(float num);
    // Server: drowning and explosion damage, the whole of num.
    void Bogulma(float num);
    void Patlama(float num);
    // Server: health rises, at most to 100.
    void CanEkle(float num);
    // Server: back alive at the spawn point with full health.
    void Restart();

    bool isDead() const { return dead_; }
    int deaths() const { return deaths_; }

    // Server to the owner: the health to show and what just happened.
    TargetedCall<float, bool, int32_t> TargetShowHealth{this, "TargetShowHealth", &healthSystem::ShowHealth};
    // Server to the owner: move to this scene position.
    TargetedCall<Vec3> TargetRestartAt{this, "TargetRestartAt", &healthSystem::RestartAt};

    void OnBegin() override;
    void OnOwnPlayerStart() override;
    void OnFrame() override;
    void OnVolumeEnter(Collider& other) override;

private:
    enum class Kind { Hit, Drowning, Blast };
    void TakeDamage(float amount, Kind kind);
    void Die(float animStopDelay);
    void AnimStop();
    void Restart2();
    void changepos();
    void DrawBar();
    void FindHud();
    bool Authoritative(const char* operation) const;
    // Tells the owner (or, on the owner's own server copy, the HUD itself).
    void Tell(Reaction reaction);
    void ShowHealth(const float& value, const bool& dead, const int32_t& reaction);
    void ShowReaction(Reaction reaction);
    void RestartAt(const Vec3& position);
    bool hasHud() const { return bool(_canObject) || bool(_deathPanel); }

    bool dead_ = false;
    int deaths_ = 0;
    float lastSent_ = 100;
    bool lastSentDead_ = false;
    bool hudFound_ = false;
};

}  // namespace gh
