#pragma once
// The networked player character. Every peer holds one copy of each player: the owner copy
// (the client whose player it is; it reads input, owns the camera and the inventory and sends
// commands), the server copy (runs the commands and writes the replicated fields) and remote
// copies (show them).
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "combat/WeaponType.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/net/NetComponent.h"
#include "platform/voxel/ItemDef.h"
#include "player/PlayerAttacks.h"
#include "player/PlayerBuilding.h"
#include "player/PlayerInput.h"
#include "player/PlayerItems.h"
#include "player/PlayerProjectiles.h"
#include "world/ILivingEntity.h"
#include "world/LivingRef.h"

namespace gh {

class Animator;
class AnimatorSync;
class Appearance;
class AudioSource;
class AudioClip;
class AmbientSoundMixer;
class FirstPersonController;
class Image;
class IngameMenu;
class LocalInventory;
struct Template;
class Text;
class VoxelWorld;
class healthSystem;
struct VoxelHit;

class NetworkPlayer : public NetComponent, public ILivingEntity {
public:
    // ---- Settings and state, in the order the class declares them.
    float meleeRange = 4;
    int meleeBluntDamage = 20;
    float meleeHitDelay = 0.5f;
    ObjectHandle bowObject;  // looked up by the name "Bow" when not set
    WeaponType currentWeaponType = WeaponType::None;
    float lastAttackTime = 0;
    Transform* weaponTip = nullptr;
    ObjectHandle arrowDirection;  // the arrow model in the right hand
    Replicated<std::string> lastUsedItemName{this, ""};
    const ItemDef* lastUsedItem = nullptr;
    Replicated<std::string> playerName{this, ""};
    VoxelWorld* env = nullptr;
    LocalInventory* localInventory = nullptr;  // the owner copy only
    Ref<FirstPersonController> fpController;
    ObjectHandle head, hat, hair;                     // settings: hidden from the owner's own camera
    ObjectHandle cameraRotationAnchor, cameraAnchor;  // settings
    Ref<Animator> thisAnimator;
    Ref<AnimatorSync> thisNetAnimator;
    float inpVer = 0, inpHor = 0;
    float sprint = 0.5f;
    std::shared_ptr<const AudioClip> hitSoundEffect, deathSoundEffect, BowReload;  // settings
    Ref<AudioSource> thisAudioSource;
    Ref<AmbientSoundMixer> ambientSoundMixer;
    const Template* MuzzleFlash = nullptr;     // setting
    const Template* BloodParticles = nullptr;  // setting
    ObjectHandle arrowDirTransform;            // launch point of arrows
    Vec3 spineAdjustment{0, 0, 0};             // setting
    ObjectHandle spine;                        // setting: the spine bone turned with the camera
    ObjectHandle spineRotationSync;
    ObjectHandle rightHand;
    ObjectHandle cam;
    float respawnTime = 0;
    bool isSwimming = false;
    bool gameOver = false;
    Ref<IngameMenu> gameOverMenu;
    ObjectHandle targetLifebarIndicatorPanel, targetLifebarAmountPanel;
    Ref<Text> targetNameText, headshotText;
    int maxHealth = 100;  // setting
    Replicated<int32_t> health{this, 100, &NetworkPlayer::OnHealthChanged};
    Vec4 screenFXDamageColor{1, 0, 0, 1};  // setting
    Vec4 screenFXHealthColor{0, 1, 0, 1};  // setting
    Ref<Text> healthDisplay;
    Ref<Image> damageIndicator;
    bool showingDamageEffect = false;
    float damageTimer = 0;
    Vec4 tempDamageColor{1, 1, 1, 1};
    float indicatorVisibilityDuration = 3, indicatorLifebarChangeDuration = 0.5f;  // settings
    LivingRef indicatorTarget;
    float indicatorShowLifebarTime = 0, indicatorChangeStartTime = 0;
    float indicatorPrevValue = 1, indicatorCurrentValue = 1;
    Ref<Appearance> currentItemRenderer;                 // the look of the hand object
    std::map<std::string, ObjectHandle> weaponsObjects;  // hand objects by item name
    ObjectHandle currentItemObject;
    const ItemDef* currentItem = nullptr;
    const ItemDef* handVoxel = nullptr;
    Replicated<int32_t> currentItemKind{this, 0};
    Replicated<std::string> currentItemName{this, ""};
    int scoreByKill = 1000;  // setting
    int scoreByHit = 20;     // setting
    Replicated<int32_t> score{this, -1, &NetworkPlayer::OnScoreChanged};
    Ref<Text> scoreDisplay, topPlayersDisplay;
    Replicated<std::string> topPlayers{this, "", &NetworkPlayer::OnTopPlayersChanged};

    // ---- Remote calls. Commands are accepted from the owning client only.
    Command<Vec3, std::string, float, int32_t> CmdPlaceVoxel{this, "CmdPlaceVoxel",
                                                             &NetworkPlayer::OnCmdPlaceVoxel};
    Command<Vec3, Vec3, float, int32_t, std::string, bool, Vec3, Quat> CmdRaycastWeapon{
        this, "CmdRaycastWeapon", &NetworkPlayer::OnCmdRaycastWeapon};
    Command<Vec3, Quat, std::string> CmdSpawnArrow{this, "CmdSpawnArrow", &NetworkPlayer::OnCmdSpawnArrow};
    Command<Vec3, Vec3, int32_t, std::string> CmdThrowBomb{this, "CmdThrowBomb",
                                                           &NetworkPlayer::OnCmdThrowBomb};
    Command<> CmdRespawn{this, "CmdRespawn", &NetworkPlayer::OnCmdRespawn};
    Command<std::string> UsePotion{this, "UsePotion", &NetworkPlayer::OnUsePotion};
    Command<int32_t, std::string> CmdSetHandItem{this, "CmdSetHandItem", &NetworkPlayer::OnCmdSetHandItem};
    Command<int32_t, std::string, float, int32_t> CmdDropItem{this, "CmdDropItem",
                                                              &NetworkPlayer::OnCmdDropItem};
    Command<Vec3, Vec3, int32_t, std::string> CmdItemThrow{this, "CmdItemThrow",
                                                           &NetworkPlayer::OnCmdItemThrow};
    Command<std::string> CmdSendTextChat{this, "CmdSendTextChat", &NetworkPlayer::OnCmdSendTextChat};
    Command<> CmdResetScore{this, "CmdResetScore", &NetworkPlayer::OnCmdResetScore};
    BroadcastCall<Vec3, int32_t, Vec3, Vec3, Vec3, int32_t> RpcDamageVoxel{this, "RpcDamageVoxel",
                                                                           &NetworkPlayer::OnRpcDamageVoxel};
    BroadcastCall<int32_t, std::string> RpcPlayItemSound{this, "RpcPlayItemSound",
                                                         &NetworkPlayer::OnRpcPlayItemSound};
    BroadcastCall<NetRef, float> RpcShowTargetLifebarIndicator{
        this, "RpcShowTargetLifebarIndicator", &NetworkPlayer::OnRpcShowTargetLifebarIndicator};
    BroadcastCall<int32_t, std::string> RpcSetHandItem{
        this, "RpcSetHandItem", &NetworkPlayer::ShowCorrentHandItem, BroadcastTo::ExcludeOwner};
    BroadcastCall<int32_t, int32_t, std::string> RpcAddItem{this, "RpcAddItem", &NetworkPlayer::OnRpcAddItem};
    BroadcastCall<std::string> RpcSendTextChat{this, "RpcSendTextChat", &NetworkPlayer::OnRpcSendTextChat,
                                               BroadcastTo::ExcludeOwner};

    // Chat: a player may send this many lines in this many seconds; the rest is dropped.
    static constexpr int kChatLines = 5;
    static constexpr double kChatWindow = 5;

    NetworkPlayer();

    // ---- Lifecycle.
    void OnBegin() override;
    void OnOwnPlayerStart() override;
    void OnStartServer() override;
    void OnStopServer() override;
    void OnRemove() override;
    // The owner copy's routine after every per-frame update: input, spine, camera, the damage
    // flash and the target's life bar while alive; the death countdown and respawn when the
    // replicated health is 0. Other copies turn the spine as the owner's sync transform says.
    void OnAfterFrame() override;

    // ---- ILivingEntity. A player's life is its survival health bar (decided on the server) as
    // well as the replicated health, so a lethal hit counts as a kill.
    void ReceiveDamage(int damage, ILivingEntity* attacker) override;
    bool isAlive() const override;
    float GetHealthPercentage() const override;
    Transform& GetTransform() override { return transform(); }
    void IncreaseScore(int amount) override;
    void Disengage(ILivingEntity*) override {}
    std::string GetScreenName() const override { return playerName.get(); }
    int GetScoreByHit() const override { return scoreByHit; }
    int GetScoreByKill() const override { return scoreByKill; }

    // ---- Server operations; each warns and does nothing without an active server.
    void ResetHealth();
    void ResetScore();
    void NotifyTopPlayersChange(const std::string& newTop);
    // Sends RpcAddItem with the same arguments.
    void AddItem(int amount, ItemKind category, const std::string& objName);

    // Owner copy: asks the server for full health and score 0 and moves to a start position.
    void RespawnCharacter();
    // Owner copy: the screen flashes in the damage or the health colour.
    void GotHit();
    void GotHealth();

    // While the countdown is over and the server's reset has not arrived, the request is
    // repeated this often.
    static constexpr float kRespawnRepeatSeconds = 1;
    static constexpr float kRespawnSeconds = 15;

    // Inventory and hand item (the work is PlayerItems'). A copy other than the owner's shows the
    // hand item the server names; the owner throws one unit of the selected item, and at death
    // drops the whole inventory.
    void ShowCorrentHandItem(const int32_t& itemKind, const std::string& itemObjName);
    void ThrowCurrentItem();
    void DropInventory();
    PlayerItems& items() { return items_; }
    // Building and voxel damage (the work is PlayerBuilding's). Build: owner copy, with the
    // selected item where the crosshair points; a derived player may build otherwise.
    virtual void Build();
    // Server: the voxel branch of a weapon's ray (voxel positions in the hit).
    void HitVoxel(const VoxelHit& hit, int damage);
    // Damages a voxel of this peer's world; positions are scene positions.
    void DamageVoxel(const Vec3& chunkPosition, int voxelIndex, const Vec3& voxelCenter, const Vec3& normal,
                     const Vec3& point, int damage, bool isClient);

    // Attacks (the work is PlayerAttacks'): owner copy.
    void ExecutePrimaryAttack();
    void DelayedThrowBomb();
    void UpdateLifebarIndicatorValues(ILivingEntity* target, float multiplier);
    void ShowTargetDamageIndicator();
    // Owner copy: the hand empties; the other peers keep showing the last hand item.
    void UnSelectItem();

    // Server copy: logs that a command of this player was refused and why, at most once a second
    // for each kind (a command's own, or one several commands share), so a client cannot fill the
    // log.
    void WarnRefused(const std::string& kind, const std::string& command, const std::string& why);

    // Whether the owner's character controller is held until the ground under it is ready.
    bool waitingForChunk() const { return waitingForChunk_; }

private:
    void InitializeCharacter();
    void MountCamera();
    void SetUpScreen();
    void StockInventory();
    void OnItemSelectedChanged(int index, int previous);
    Routine WaitForChunk();
    void MoveToSpawnPoint();
    void StandClear();
    bool RequireServer(const char* operation) const;

    // Replicated-field hooks.
    void OnHealthChanged(const int32_t& previous, const int32_t& next);
    void OnScoreChanged(const int32_t& previous, const int32_t& next);
    void OnTopPlayersChanged(const std::string& previous, const std::string& next);

    // Remote-call bodies.
    void OnCmdRespawn();
    void OnCmdResetScore();
    void OnCmdSetHandItem(const int32_t& itemKind, const std::string& itemObjName);
    void OnRpcAddItem(const int32_t& amount, const int32_t& category, const std::string& objName);
    // Calls whose effect comes with building, attacks, inventory actions and chat: registered
    // with their argument encodings, their bodies still to come.
    void OnCmdPlaceVoxel(const Vec3& placePos, const std::string& voxelTypeName, const float& amount,
                         const int32_t& textureRotation);
    void OnCmdRaycastWeapon(const Vec3& rayOrigin, const Vec3& rayDirection, const float& rayLength,
                            const int32_t& weaponDamage, const std::string& currentItemName,
                            const bool& ignoreVegetation, const Vec3& muzzlePosition,
                            const Quat& muzzleRotation);
    void OnCmdSpawnArrow(const Vec3& pos, const Quat& rot, const std::string& itemName) {
        projectiles_.SpawnArrow(pos, rot, itemName);
    }
    void OnCmdThrowBomb(const Vec3& position, const Vec3& direction, const int32_t& category,
                        const std::string& objName) {
        projectiles_.ThrowBomb(position, direction, category, objName);
    }
    void OnUsePotion(const std::string& itemPotionName);
    void OnCmdDropItem(const int32_t& itemKind, const std::string& itemObjName, const float& quantity,
                       const int32_t& rotation);
    void OnCmdItemThrow(const Vec3& position, const Vec3& direction, const int32_t& category,
                        const std::string& objName);
    void OnCmdSendTextChat(const std::string& text);
    void OnRpcDamageVoxel(const Vec3& chunkPosition, const int32_t& voxelIndex, const Vec3& voxelCenter,
                          const Vec3& normal, const Vec3& point, const int32_t& damage);
    void OnRpcPlayItemSound(const int32_t& category, const std::string& objName);
    void OnRpcShowTargetLifebarIndicator(const NetRef& targetIndicator, const float& multiplier);
    void OnRpcSendTextChat(const std::string& text);
    void OnConsoleNewCommand(const std::string& text);

    // The health bar on this object: the first one found, kept until it is gone (the top-players
    // table asks every player for it at each hit).
    healthSystem* survivalHealth() const;
    void Flash(const Vec4& colour);
    void FadeDamageEffect(float dt);
    void StepDeath(float dt);
    void SetDamageIndicator(bool on);

    mutable Ref<healthSystem> healthBar_;
    uint64_t selectionSubscription_ = 0;
    uint64_t consoleSubscription_ = 0;
    // Chat lines this player sent in the last kChatWindow seconds (server copy).
    std::deque<double> chatTimes_;
    double chatWarnedAt_ = -1e9;
    std::map<std::string, double> refusalWarnedAt_;  // by kind (server copy)
    PlayerBuilding building_{*this};
    PlayerItems items_{*this};
    PlayerProjectiles projectiles_{*this};
    PlayerAttacks attacks_{*this};
    PlayerInput input_{*this};
    float respawnRepeat_ = 0;
    bool waitingForChunk_ = false;
    bool started_ = false;
    bool ownerStarted_ = false;
};

}  // namespace gh
