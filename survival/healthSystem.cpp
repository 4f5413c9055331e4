/*
 * Keeps a player's health on the server and mirrors it to the owning client. Damage, healing and
 * restarts are accepted only on the server; Tell then sends health, the dead flag and a reaction
 * to the owner, where ShowHealth stores and shows them. For a host's own player no message is
 * sent, because the same methods have already acted on its HUD. Death schedules Restart2, which
 * leads to a refill and a new position. Delayed steps run by the names registered in the
 * constructor.
 */
#include "survival/healthSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/AudioSource.h"
#include "platform/engine/Collider.h"
#include "platform/engine/Image.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/ScreenRect.h"
#include "platform/engine/Text.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/FirstPersonController.h"
#include "platform/voxel/VoxelWorld.h"
#include "survival/spawPoint.h"
#include "world/WorldState.h"

namespace gh {

namespace {
// Slightly more than the restart delay: after 5 s about 0.2 is left, which still rounds up to 1,
// so the countdown does not reach 0 before the restart is due.
constexpr float kCountdownStart = 5.2f;
constexpr float kRestartDelay = 5;
constexpr float kHitLock = 0.35f;
constexpr float kBlastLock = 0.15f;
constexpr float kBlastDeathLock = 8;
constexpr float kHealPickup = 20;
// The owner hears of a changed value once it has moved this far (or at once for events).
constexpr float kSendStep = 0.5f;

// Calls by name carry an untyped argument. Float, double and int are accepted; anything else
// counts as 0.
float FloatArg(const MethodArg& arg) {
    if (const float* f = std::any_cast<float>(&arg)) return *f;
    if (const double* d = std::any_cast<double>(&arg)) return float(*d);
    if (const int* i = std::any_cast<int>(&arg)) return float(*i);
    return 0;
}
}  // namespace

// These names are what CallLater and callers by name use, so renaming a method here means changing
// those strings too.
healthSystem::healthSystem() {
    RegisterMethod("CanDus", [this](const MethodArg& a) { CanDus(FloatArg(a)); });
    RegisterMethod("Bogulma", [this](const MethodArg& a) { Bogulma(FloatArg(a)); });
    RegisterMethod("Patlama", [this](const MethodArg& a) { Patlama(FloatArg(a)); });
    RegisterMethod("AnimStop", [this] { AnimStop(); });
    RegisterMethod("BogulStop", [] {});
    RegisterMethod("Restart2", [this] { Restart2(); });
    // The advert manager's continue reaches the local player's bar by this name.
    RegisterMethod("Restart", [this] { Restart(); });
    RegisterMethod("changepos", [this] { changepos(); });
}

// Guards the operations that change health. On a client they log a warning and do nothing, so its
// value comes from the server.
bool healthSystem::Authoritative(const char* operation) const {
    if (isServer()) return true;
    LogWarning(std::string(operation) + " called without an active server");
    return false;
}

void healthSystem::OnBegin() {
    env = VoxelWorld::instance();
    if (!_anim) _anim = object().FindInChildren<Animator>(true);
    if (isOwnPlayer()) FindHud();
}

void healthSystem::OnOwnPlayerStart() {
    // env is still null before OnBegin has run; in that case OnBegin does the search itself if
    // this is the own player by then.
    if (env) FindHud();  // on a host the own-player flag may come after the first frame
}

void healthSystem::FindHud() {
    // Both start callbacks may get here, in either order, and only the first call searches. On
    // copies of other players the HUD handles stay empty, which is why each use checks them.
    if (hudFound_) return;
    hudFound_ = true;
    Scene& scene = runtime().scene();
    _canObject = scene.FindByTag("Hearth_Actual");
    _deathPanel = scene.FindByTag("DeathPanel");
    if (SceneObject* panel = _deathPanel.get())
        if (Transform* child = panel->transform().GetChild(1)) _sayac = child->object().GetComponent<Text>();
    if (SceneObject* bar = _canObject.get()) _mask = bar->GetComponent<ScreenRect>();
    if (SceneObject* blood = scene.FindByTag("blood")) _blood = blood->GetComponent<Animator>();
    if (SceneObject* sound = scene.Find("healt")) healtSound = sound->GetComponent<AudioSource>();
    if (SceneObject* panel = _deathPanel.get()) panel->SetActive(false);
    DrawBar();
}

void healthSystem::DrawBar() {
    // The mask's edge moves two units per health point: 100 gives 0, 50 gives -100 and 0 gives
    // -200.
    if (ScreenRect* mask = _mask.get()) mask->highOffset.x = _can * 2 - 200;
}

void healthSystem::OnFrame() {
    const bool server = isServer();
    if (!server && !isOwnPlayer()) return;
    const float dt = runtime().clock().frameTime();
    if (hasHud()) {
        if (dead_)
            _sayacSure -= dt;
        else
            _sayacSure = kCountdownStart;
        if (Text* text = _sayac.get()) text->text = dead_ ? std::to_string(int(std::ceil(_sayacSure))) : "5";
    }
    // Health grows back by one point a second, up to 100.
    if (server) _can = std::clamp(_can + dt, 0.0f, 100.0f);
    if (dead_ && _can < 1)
        if (Animator* a = _anim.get()) a->Play(_deathID);
    // Limits the traffic: regrowth alone reaches the 0.5 step about twice a second, while a change
    // of the dead flag is sent in the next frame.
    if (server && (std::fabs(_can - lastSent_) >= kSendStep || dead_ != lastSentDead_)) Tell(Reaction::None);
    DrawBar();
}

void healthSystem::CanDus(float num) {
    if (!Authoritative("CanDus")) return;
    // Only half of an ordinary hit counts, so 30 takes 15 health. Drowning and blasts take the
    // full number.
    TakeDamage(0.5f * num, Kind::Hit);
}

void healthSystem::Bogulma(float num) {
    if (!Authoritative("Bogulma")) return;
    TakeDamage(num, Kind::Drowning);
}

void healthSystem::Patlama(float num) {
    if (!Authoritative("Patlama")) return;
    TakeDamage(num, Kind::Blast);
}

// Health is lost on every call, but the reaction needs _canShake, so hits that land during the
// lock hurt without restarting the animation. Death comes below 1, not at 0: from 10, damage of
// 9.5 leaves 0.5 and kills. A player already dead gets neither branch, so one death is counted
// once.
void healthSystem::TakeDamage(float amount, Kind kind) {
    _can = std::clamp(_can - amount, 0.0f, 100.0f);
    Reaction told = Reaction::None;
    if (_can > 1 && _canShake && !dead_) {
        _canShake = false;
        if (kind == Kind::Hit) {
            if (amount > 0)
                if (Animator* b = _blood.get()) b->SetBool(_damageID, true);
            if (Animator* a = _anim.get()) a->Play(_attackID);
            CallLater("AnimStop", kHitLock);
            told = Reaction::Hit;
        } else if (kind == Kind::Blast) {
            if (amount > 0)
                if (Animator* b = _blood.get()) b->SetBool(_damageID, true);
            CallLater("AnimStop", kBlastLock);
            told = Reaction::Blast;
        } else {
            CallLater("BogulStop", kHitLock);
        }
    } else if (!dead_ && _can < 1) {
        Die(kind == Kind::Blast ? kBlastDeathLock : kHitLock);
        told = Reaction::Death;
    }
    DrawBar();
    // Sent even without a reaction, so the owner sees the new health at once instead of waiting
    // for the next step in OnFrame.
    Tell(told);
}

// Runs on the server. The panel and blood handles are filled only on the own player's copy; a
// remote owner shows them when the Death reaction arrives.
void healthSystem::Die(float animStopDelay) {
    if (SceneObject* panel = _deathPanel.get()) panel->SetActive(true);
    CallLater("Restart2", kRestartDelay);
    if (Animator* b = _blood.get()) b->SetBool(_damageID, true);
    CallLater("AnimStop", animStopDelay);
    dead_ = true;
    ++deaths_;
    if (isOwnPlayer()) _isDeath = true;
}

// Ends the lock of a hit or blast and returns to the idle look. On the server it also sends Calm,
// so the owner's blood effect and model follow.
void healthSystem::AnimStop() {
    _canShake = true;
    if (Animator* b = _blood.get()) b->SetBool(_damageID, false);
    if (Animator* a = _anim.get()) a->Play(_bekleID);
    if (isServer()) Tell(Reaction::Calm);
}

void healthSystem::Restart2() {
    if (SceneObject* panel = runtime().scene().Find("DeathPanel"))
        if (Image* image = panel->GetComponent<Image>()) image->SetEnabled(false);
    // The server decides the restart; an advert offered to one client cannot hold it up.
    Restart();
}

void healthSystem::Restart() {
    if (!Authoritative("Restart")) return;
    if (Animator* a = _anim.get()) a->transform().SetLocalAngles(Vec3(0));
    // Health and the dead flag are reset before Tell below, since Tell sends their current values.
    _can = 100;
    dead_ = false;
    if (isOwnPlayer()) _isDeath = false;
    if (Animator* a = _anim.get()) a->Play(_bekleID);
    Vec3 position;
    if (!spawPoint::FirstPosition(position)) {
        // A scene without spawn positions restarts the player on a start position.
        WorldState* world = WorldState::instance();
        position = world ? world->GetRandomPositionOnBeach() : transform().position();
    }
    DrawBar();
    Tell(Reaction::Restarted);
    // The own player is moved here directly. For a remote one the server moves its copy and also
    // passes the position to the owner.
    if (isOwnPlayer()) {
        RestartAt(position);
    } else {
        transform().SetPosition(position);
        if (Connection* owner = ownerConnection()) TargetRestartAt(*owner, position);
    }
}

void healthSystem::RestartAt(const Vec3& position) {
    if (SceneObject* panel = runtime().scene().Find("DeathPanel"))
        if (Image* image = panel->GetComponent<Image>()) image->SetEnabled(true);
    if (SceneObject* panel = _deathPanel.get()) panel->SetActive(false);
    if (Animator* a = _anim.get()) a->transform().SetLocalAngles(Vec3(0));
    // The controller stays off while the player is moved and for half a second afterwards;
    // changepos turns it back on.
    if (FirstPersonController* fp = object().FindInChildren<FirstPersonController>(true))
        fp->SetEnabled(false);
    transform().SetPosition(position);
    CallLater("changepos", 0.5f);
}

void healthSystem::changepos() {
    if (FirstPersonController* fp = object().FindInChildren<FirstPersonController>(true))
        fp->SetEnabled(true);
}

void healthSystem::CanEkle(float num) {
    if (!Authoritative("CanEkle")) return;
    _can = std::clamp(_can + num, 0.0f, 100.0f);
    DrawBar();
    Tell(Reaction::None);
}

void healthSystem::OnVolumeEnter(Collider& other) {
    if (!isServer() || other.object().tag() != "heal") return;
    SceneObject* pickup = &other.object();
    NetworkManager* manager = NetworkManager::Instance();
    NetObject* networked = pickup->GetComponent<NetObject>();
    // A pickup with a network id is removed through the manager, so that the other peers lose it
    // as well. One without an id, or with no manager running, exists only in this scene.
    if (manager && networked && networked->networkId() != 0)
        manager->Destroy(pickup);
    else
        runtime().scene().Destroy(pickup);
    // The surplus is lost: 90 plus 20 stays at 100.
    _can = std::clamp(_can + kHealPickup, 0.0f, 100.0f);
    DrawBar();
    Tell(Reaction::Healed);
}

// Records the values before choosing a receiver, so OnFrame does not call again each frame when
// there is nobody to send to. For the own player only the healing sound is left to play, as the
// callers have shown everything else.
void healthSystem::Tell(Reaction reaction) {
    lastSent_ = _can;
    lastSentDead_ = dead_;
    if (isOwnPlayer()) {
        if (reaction == Reaction::Healed)
            if (AudioSource* s = healtSound.get()) s->Play();
        return;
    }
    if (Connection* owner = ownerConnection()) TargetShowHealth(*owner, _can, dead_, int32_t(reaction));
}

// Stores the values first, then shows the reaction. OnFrame on the client reads dead_ for its
// countdown.
void healthSystem::ShowHealth(const float& value, const bool& dead, const int32_t& reaction) {
    _can = std::clamp(value, 0.0f, 100.0f);
    dead_ = dead;
    _isDeath = dead;
    ShowReaction(Reaction(reaction));
    DrawBar();
}

void healthSystem::ShowReaction(Reaction reaction) {
    Animator* blood = _blood.get();
    Animator* model = _anim.get();
    switch (reaction) {
        case Reaction::Hit:
            if (blood) blood->SetBool(_damageID, true);
            if (model) model->Play(_attackID);
            break;
        case Reaction::Blast:
            if (blood) blood->SetBool(_damageID, true);
            break;
        case Reaction::Death:
            // Die runs on the server alone, so a remote owner counts its deaths here. A host's own
            // player never gets this message and is not counted twice.
            ++deaths_;
            if (SceneObject* panel = _deathPanel.get()) panel->SetActive(true);
            if (blood) blood->SetBool(_damageID, true);
            break;
        case Reaction::Calm:
            if (blood) blood->SetBool(_damageID, false);
            if (model) model->Play(_bekleID);
            break;
        case Reaction::Healed:
            if (AudioSource* s = healtSound.get()) s->Play();
            break;
        // Nothing to play: the new health and dead flag are already stored, and the move of a
        // restart is sent separately.
        case Reaction::None:
        case Reaction::Restarted:
            break;
    }
}

}  // namespace gh
