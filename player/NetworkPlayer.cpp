/*
 * Ties one networked player together: start-up, the owner's screen, chat, health, score, death and
 * respawn, while items, building, attacks and input are handed to items_, building_, attacks_ and
 * input_. The owner's requests leave as Cmd calls and end in the OnCmd bodies; results come back
 * through the OnRpc bodies or through replicated fields whose change hooks update the screen.
 * OnBegin prepares each copy, and OnOwnPlayerStart adds the owner's part once, after which
 * OnAfterFrame runs either the living player's controls or StepDeath. Changes to health and score
 * go through methods that refuse to run without a server.
 */
#include "player/NetworkPlayer.h"

#include "player/ChatLine.h"

#include <algorithm>
#include <functional>

#include "combat/AnimationKeyword.h"
#include "combat/Weapon.h"
#include "frontend/IngameMenu.h"
#include "platform/engine/Animator.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/CharacterController.h"
#include "platform/engine/Image.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/engine/Text.h"
#include "platform/net/AnimatorSync.h"
#include "platform/net/TransformSync.h"
#include "platform/voxel/FirstPersonController.h"
#include "platform/voxel/VoxelWorld.h"
#include "survival/AmbientSoundMixer.h"
#include "survival/healthSystem.h"
#include "survival/spawPoint.h"
#include "world/WorldState.h"

namespace gh {

namespace {
constexpr float kChunkPollSeconds = 0.5f;
constexpr float kEyeRoom = 1.7f;  // feet to the top of the head
constexpr int kMostClimb = 32;    // voxels a player inside something is lifted at most

// Null when the parent, the path or the component is missing, so callers test only the end result.
template <class T>
T* ComponentOf(SceneObject* parent, const char* path) {
    SceneObject* o = parent ? parent->Find(path) : nullptr;
    return o ? o->GetComponent<T>() : nullptr;
}

// Depth first, parents before children: the order in which the rig's bones are searched.
void WalkTransforms(Transform& t, const std::function<void(Transform&)>& visit) {
    visit(t);
    for (Transform* child : t.children()) WalkTransforms(*child, visit);
}
}  // namespace

// Looked up on first use and then cached. A miss is not remembered, so a bar added later is still
// found; callers must be ready for null.
healthSystem* NetworkPlayer::survivalHealth() const {
    if (healthSystem* bar = healthBar_.get()) return bar;
    healthBar_ = object().GetComponent<healthSystem>();
    return healthBar_.get();
}

NetworkPlayer::NetworkPlayer() {
    KeepChangesToOwner(topPlayers);  // only the owner's screen shows it
    RegisterMethod("DelayedThrowBomb", [this] { DelayedThrowBomb(); });
    // Animation events of the player's clips, on every copy.
    for (const char* start : {"AttackStartEvent", "Attack2StartEvent"})
        RegisterMethod(start, [this] { attacks_.AttackStartEvent(); });
    for (const char* hit : {"AttackHitEvent", "Attack2HitEvent"})
        RegisterMethod(hit, [] {});  // the blow was resolved when the input was accepted
    RegisterMethod("LoadArrow", [this] { attacks_.LoadArrow(); });
    // The audio source is fetched when the event fires, not captured here: OnBegin sets it, long
    // after this constructor has run. The clips below are read through this for the same reason.
    auto playClip = [this](const std::shared_ptr<const AudioClip>& clip) {
        if (!isClient() || !clip) return;  // a dedicated server plays nothing
        if (AudioSource* source = thisAudioSource.get()) source->PlayOnce(*clip);
    };
    RegisterMethod("HitEvent", [this, playClip] { playClip(hitSoundEffect); });
    RegisterMethod("DeathEvent", [this, playClip] { playClip(deathSoundEffect); });
}

// The guard for operations that change the server's state: callers return at once on false, and
// the log names the refused operation.
bool NetworkPlayer::RequireServer(const char* operation) const {
    if (isServer()) return true;
    LogWarning(std::string(operation) + " called without an active server");
    return false;
}

// Paired with OnStopServer, which hands the same pointer back to the world. Without a WorldState
// both do nothing.
void NetworkPlayer::OnStartServer() {
    if (WorldState* world = WorldState::instance()) world->RegisterPlayer(this);
}

void NetworkPlayer::OnStopServer() {
    if (WorldState* world = WorldState::instance()) world->UnregisterPlayer(this);
}

// The order matters. InitializeCharacter finds the hand bone before an item is shown, the spawn
// point is applied before the owner's part reads the position to pick its chunk, and started_ must
// be set before OnOwnPlayerStart, which otherwise returns without doing anything.
void NetworkPlayer::OnBegin() {
    // Start-up of every copy.
    if (SceneObject* main = runtime().scene().FindByTag("MainCamera")) cam = main;
    fpController = object().FindInChildren<FirstPersonController>(true);
    thisAudioSource = object().GetComponent<AudioSource>();
    if (!thisAudioSource) {
        AudioSource& added = object().AddComponent<AudioSource>();
        added.blend3d = 1;
        thisAudioSource = &added;
    }
    env = VoxelWorld::instance();
    if (env) handVoxel = env->FindItem("HandVoxel");
    InitializeCharacter();
    // The owner is left out here because StockInventory sets its hand item from the selected
    // inventory entry.
    if (!isOwnPlayer()) ShowCorrentHandItem(currentItemKind.get(), currentItemName.get());
    MoveToSpawnPoint();
    started_ = true;
    if (isOwnPlayer()) OnOwnPlayerStart();
}

void NetworkPlayer::OnOwnPlayerStart() {
    // Runs once the copy has started and is known to be this client's own player; on a client
    // the flag is known before the first frame, on a host it may come after it.
    if (!started_ || ownerStarted_) return;
    // Set before the work, so a second call finds it and leaves; subscriptions and the chunk
    // routine below are thus started once.
    ownerStarted_ = true;
    MountCamera();
    if (FirstPersonController* fp = fpController.get()) fp->SetEnabled(true);
    if (VoxelWorld* world = env) world->followedObject = &object();
    // The screen comes first, so that the hooks of later health and score changes find their Text
    // already in place.
    SetUpScreen();
    CmdResetScore();
    StockInventory();
    ambientSoundMixer = runtime().scene().FindComponent<AmbientSoundMixer>(true);
    if (AmbientSoundMixer* mixer = ambientSoundMixer.get()) mixer->PlayAmbience(transform());
    StartRoutine(WaitForChunk());
    if (VoxelWorld* world = env)
        consoleSubscription_ = world->console().OnConsoleNewCommand.Subscribe(
            [this](const std::string& line) { OnConsoleNewCommand(line); });
}

// Each widget is optional: one that is not found leaves its handle empty, and the code that uses
// it later tests for that. Only a missing canvas is logged, and it ends the set-up.
void NetworkPlayer::SetUpScreen() {
    SceneObject* canvas = runtime().scene().Find("GameUICanvas");
    if (!canvas) {
        LogWarning("the owner's screen \"GameUICanvas\" is missing");
        return;
    }
    if (Image* indicator = ComponentOf<Image>(canvas, "DamageIndicator")) {
        damageIndicator = indicator;
        // Alpha 0 keeps the active image see-through until Flash gives it a colour.
        tempDamageColor = Vec4(1, 1, 1, 0);
        indicator->color = tempDamageColor;
        indicator->object().SetActive(true);
    }
    if (Text* name = ComponentOf<Text>(canvas, "PlayerName")) name->text = playerName.get();
    if (SceneObject* heart = canvas->Find("Heart")) {
        heart->SetActive(true);
        if (Text* display = ComponentOf<Text>(heart, "Health")) {
            healthDisplay = display;
            // OnHealthChanged returns early until healthDisplay is set, so the value that has
            // already arrived is written here by hand.
            display->text = std::to_string(health.get());
        }
    }
    if (Text* display = ComponentOf<Text>(canvas, "Score")) {
        scoreDisplay = display;
        display->object().SetActive(true);
    }
    topPlayersDisplay = ComponentOf<Text>(canvas, "TopPlayers");
    gameOverMenu = runtime().scene().FindComponent<IngameMenu>(true);
    if (SceneObject* panel = canvas->Find("LifebarIndicator")) {
        targetLifebarIndicatorPanel = panel;
        targetLifebarAmountPanel = panel->Find("Lifebar/LifebarAmount");
        targetNameText = ComponentOf<Text>(panel, "TargetName");
        headshotText = ComponentOf<Text>(panel, "Headshot");
        // No target yet: the life bar starts hidden.
        panel->SetActive(false);
    }
}

// Empties the world's local inventory and fills it afresh: a full stack of each catalogue item
// except TNT, whose amount comes from the stored settings. The catalogue pointers go into the
// entries as they are, without copying the ItemDef.
void NetworkPlayer::StockInventory() {
    if (!env) return;
    localInventory = &env->localInventory();
    localInventory->RemoveAllItems();
    const ItemDef* tnt = nullptr;
    for (const ItemDef* item : env->itemCatalogue()) {
        // Found by name: the catalogue's order is the content's, not a fixed index.
        if (item->name == LocalInventory::kTntItem) {
            tnt = item;
            continue;
        }
        localInventory->AddItem(item, PlayerItems::kStackSize);
    }
    StoredSettings& settings = runtime().settings();
    int stock = settings.GetInt(LocalInventory::kTntStockKey, LocalInventory::kTntStockDefault);
    // Written back even when nothing was stored, so the default becomes the saved stock on a first
    // run.
    settings.SetInt(LocalInventory::kTntStockKey, stock);
    // A stock of 0 adds no entry at all, rather than an empty one.
    if (stock >= 1 && tnt) localInventory->AddItem(tnt, float(stock));
    env->console().RefreshInventory(*localInventory);
    // Subscribed only after the items are in, so filling the inventory does not run this handler.
    // The direct call after it then applies the starting selection, with −1 standing for no
    // previous one.
    selectionSubscription_ = localInventory->OnSelectionChanged.Subscribe(
        [this](int index, int previous) { OnItemSelectedChanged(index, previous); });
    OnItemSelectedChanged(localInventory->selectedItemIndex(), -1);
}

// Both indices are ignored and the selection is read afresh, which is why StockInventory can call
// this directly. With nothing selected the item is null, and that null is passed on, so the hand
// and the attack values are updated in that case too.
void NetworkPlayer::OnItemSelectedChanged(int, int) {
    if (!localInventory) return;
    const InventoryEntry* entry = localInventory->GetSelectedItem();
    const ItemDef* item = entry ? entry->item : nullptr;
    items_.SetHandItem(item);
    const AttackParameters attack = PlayerAttacks::ForItem(item, *this);
    localInventory->hitRange = attack.hitRange;
    localInventory->hitDamage = attack.hitDamage;
    localInventory->hitDelay = attack.hitDelay;
}

// Keeps the character controller off until the chunk at the start position has been rendered, so
// the player is not moved about in a world that is not there yet. The chunk is asked for once
// through GetChunkOrCreate, then polled every half second.
Routine NetworkPlayer::WaitForChunk() {
    CharacterController* controller = object().FindInChildren<CharacterController>(true);
    if (controller) controller->SetEnabled(false);
    waitingForChunk_ = true;
    // The coordinate, not the Chunk pointer, is carried across the waits; each poll looks the
    // chunk up again, so one that was removed or replaced meanwhile is not touched.
    IVec3 coord{0, 0, 0};
    if (env) {
        Vec3 voxel = env->ToVoxel(transform().position());
        if (Chunk* chunk = env->GetChunkOrCreate(voxel)) coord = chunk->coord;
    }
    while (true) {
        co_await WaitSeconds(kChunkPollSeconds);
        Chunk* chunk = env ? env->GetChunkAt(coord) : nullptr;
        if (chunk && chunk->rendered) break;
    }
    // Done while the controller is still off, and only now, since the solid voxels to test against
    // are known once the chunk is there.
    StandClear();
    // The routine may have slept for many frames, so the controller is asked whether it still
    // exists before it is used.
    if (controller && !controller->destroyed()) controller->SetEnabled(true);
    waitingForChunk_ = false;
}

void NetworkPlayer::StandClear() {
    // A start on the beach is chosen by the generated ground alone, before the trees and rocks of
    // a chunk that is not loaded yet stand there: a player inside one climbs out on top of it.
    if (!env) return;
    const Vec3 start = env->ToVoxel(transform().position());
    Vec3 feet = start;
    // Two probes stand for the whole body: one 0.1 above the feet, so that the voxel stood on does
    // not count, and one at head height.
    auto blocked = [&] {
        return env->IsSolid(feet + Vec3(0, 0.1f, 0)) || env->IsSolid(feet + Vec3(0, kEyeRoom, 0));
    };
    // Each step goes to the bottom of the next voxel up. With voxels 10 and 11 solid and the feet
    // at 10.4, the feet move to 11, where the lower probe at 11.1 is still blocked, then to 12,
    // where 12.1 and 13.7 are free.
    for (int climb = 0; climb < kMostClimb && blocked(); ++climb) feet.y = std::floor(feet.y) + 1;
    // When 32 steps have not found room, the player stays where it was instead of being left
    // halfway up.
    if (feet.y != start.y && !blocked()) transform().SetPosition(env->ToScene(feet));
}

// Without a spawn point the object keeps the position it was created with.
void NetworkPlayer::MoveToSpawnPoint() {
    Vec3 p;
    if (spawPoint::FirstPosition(p)) transform().SetPosition(p);
}

// Finds the hand, bow and spine by name first and falls back on the animator's rig for the hand
// and spine, then builds the two helper objects for the arrow's direction. Later code reads these
// handles, so this runs early in OnBegin.
void NetworkPlayer::InitializeCharacter() {
    thisAnimator = object().FindInChildren<Animator>(true);
    thisNetAnimator = object().GetComponent<AnimatorSync>();
    if (Animator* a = thisAnimator.get()) a->clipsMoveObject = false;
    WalkTransforms(transform(), [this](Transform& t) {
        const std::string& name = t.object().name();
        // The hand and the bow keep the first match of the walk; for the spine a later match
        // replaces an earlier one.
        if (name == "Biped R Hand" && !rightHand) rightHand = &t.object();
        if (name == "Bow" && !bowObject) {
            bowObject = &t.object();
            t.object().SetActive(false);
        }
        if (name == "Biped Spine1") spine = &t.object();
    });
    if (!rightHand)
        if (Animator* a = thisAnimator.get())
            if (Transform* bone = a->RigBoneTransform(RigBone::RightHand)) rightHand = &bone->object();
    if (!spine)
        if (Animator* a = thisAnimator.get())
            if (Transform* bone = a->RigBoneTransform(RigBone::Chest)) spine = &bone->object();

    Scene& scene = runtime().scene();
    SceneObject* hand = rightHand.get();
    SceneObject& display = scene.CreateObject("ArrowDisplay");
    if (hand) {
        display.transform().SetParent(&hand->transform(), false);
        // Parenting leaves the local pose as it was, so the hand's own position and rotation are
        // set afterwards.
        display.transform().SetPose(hand->transform().position(), hand->transform().rotation());
    }
    // The turn has to follow SetPose, which would overwrite it. The pointer below copies the pose
    // after the turn and so faces the same way.
    display.transform().Rotate(math::Up, -105, Space::Self);
    display.SetActive(false);
    arrowDirection = &display;
    SceneObject& pointer = scene.CreateObject("ArrowPointer");
    pointer.transform().SetParent(&display.transform(), false);
    pointer.transform().SetPose(display.transform().position(), display.transform().rotation());
    arrowDirTransform = &pointer;

    // The spine is the fallback. A ChildTransformSync with a target takes its place, so the bone
    // that is turned is the one that is replicated; with several, the last one counts.
    spineRotationSync = spine;
    for (ChildTransformSync* sync : object().GetComponents<ChildTransformSync>())
        if (sync->target) spineRotationSync = &sync->target->object();
}

void NetworkPlayer::MountCamera() {
    // The owner's camera sits in the head; the graphical client hides the head, hat and hair
    // from it itself (no renderers are kept headless).
    SceneObject* anchor = cameraAnchor.get();
    SceneObject* main = cam.get();
    if (!anchor || !main) return;
    main->transform().SetParent(&anchor->transform(), false);
    main->transform().SetLocalPosition(Vec3(0));
    main->transform().SetLocalRotation(math::Identity());
}

void NetworkPlayer::ShowCorrentHandItem(const int32_t& itemKind, const std::string& itemObjName) {
    items_.ShowCorrentHandItem(ItemKind(itemKind), itemObjName);
}

void NetworkPlayer::ThrowCurrentItem() {
    items_.ThrowCurrentItem();
}

void NetworkPlayer::DropInventory() {
    items_.DropInventory();
}

void NetworkPlayer::OnRemove() {
    if (localInventory) localInventory->OnSelectionChanged.Unsubscribe(selectionSubscription_);
    // The console is reached only while env is still the current world. After a change of world
    // the old one may be gone, and its console is left alone.
    if (consoleSubscription_ && env && env == VoxelWorld::instance())
        env->console().OnConsoleNewCommand.Unsubscribe(consoleSubscription_);
    localInventory = nullptr;
}

// ---- Building and voxel damage.

void NetworkPlayer::Build() {
    building_.Build();
}

void NetworkPlayer::HitVoxel(const VoxelHit& hit, int damage) {
    if (!RequireServer("HitVoxel")) return;
    building_.HitVoxel(hit, damage);
}

// The isClient parameter hides the member function of that name: it tells which side the call is
// for, not where it runs. OnRpcDamageVoxel passes true.
void NetworkPlayer::DamageVoxel(const Vec3& chunkPosition, int voxelIndex, const Vec3& voxelCenter,
                                const Vec3& normal, const Vec3& point, int damage, bool isClient) {
    building_.DamageVoxel(chunkPosition, voxelIndex, voxelCenter, normal, point, damage, isClient);
}

void NetworkPlayer::OnCmdPlaceVoxel(const Vec3& placePos, const std::string& voxelTypeName,
                                    const float& amount, const int32_t& textureRotation) {
    building_.PlaceClaimed(placePos, voxelTypeName, amount, textureRotation);
}

void NetworkPlayer::OnRpcDamageVoxel(const Vec3& chunkPosition, const int32_t& voxelIndex,
                                     const Vec3& voxelCenter, const Vec3& normal, const Vec3& point,
                                     const int32_t& damage) {
    DamageVoxel(chunkPosition, voxelIndex, voxelCenter, normal, point, damage, true);
}

// ---- Attacks.

void NetworkPlayer::ExecutePrimaryAttack() {
    attacks_.ExecutePrimaryAttack();
}

void NetworkPlayer::DelayedThrowBomb() {
    attacks_.DelayedThrowBomb();
}

void NetworkPlayer::UpdateLifebarIndicatorValues(ILivingEntity* target, float multiplier) {
    attacks_.UpdateLifebarIndicatorValues(target, multiplier);
}

void NetworkPlayer::ShowTargetDamageIndicator() {
    attacks_.ShowTargetDamageIndicator();
}

void NetworkPlayer::UnSelectItem() {
    items_.UnSelectItem();
}

// Here currentItemName is the name sent with the call and hides the replicated member of the same
// name.
void NetworkPlayer::OnCmdRaycastWeapon(const Vec3& rayOrigin, const Vec3& rayDirection,
                                       const float& rayLength, const int32_t& weaponDamage,
                                       const std::string& currentItemName, const bool& ignoreVegetation,
                                       const Vec3& muzzlePosition, const Quat& muzzleRotation) {
    attacks_.RaycastClaimed(rayOrigin, rayDirection, rayLength, weaponDamage, currentItemName,
                            ignoreVegetation, muzzlePosition, muzzleRotation);
}

void NetworkPlayer::OnRpcPlayItemSound(const int32_t& category, const std::string& objName) {
    attacks_.PlayItemSound(category, objName);
}

void NetworkPlayer::OnRpcShowTargetLifebarIndicator(const NetRef& targetIndicator, const float& multiplier) {
    attacks_.ShowTargetLifebar(targetIndicator, multiplier);
}

// ---- Chat.

void NetworkPlayer::WarnRefused(const std::string& kind, const std::string& command, const std::string& why) {
    const double now = runtime().clock().realTime();
    // One time is kept for each kind, so a burst of one refusal does not silence another. A new
    // kind is logged at once, a known one when a second has passed since its last warning:
    // refusals at 5.0, 5.4 and 6.1 s log the first and the third.
    auto [it, fresh] = refusalWarnedAt_.try_emplace(kind, now);
    if (!fresh && now - it->second < 1) return;
    it->second = now;
    LogWarning(command + " from '" + playerName.get() + "' refused: " + why);
}

void NetworkPlayer::OnConsoleNewCommand(const std::string& text) {
    // Console commands and markup are not chat.
    if (!text.empty() && (text[0] == '/' || text[0] == '<')) return;
    CmdSendTextChat(text);
}

// A sliding window: chatTimes_ holds the times of accepted lines, oldest first. Those at least
// kChatWindow old are removed, and a new line passes only while fewer than kChatLines remain.
void NetworkPlayer::OnCmdSendTextChat(const std::string& text) {
    const double now = runtime().clock().realTime();
    while (!chatTimes_.empty() && now - chatTimes_.front() >= kChatWindow) chatTimes_.pop_front();
    if (int(chatTimes_.size()) >= kChatLines) {
        // The warning has its own clock, so a player who keeps typing fills the log with at most
        // one line per window.
        if (now - chatWarnedAt_ >= kChatWindow) {
            chatWarnedAt_ = now;
            LogWarning("chat from '" + playerName.get() + "' dropped: more than " +
                       std::to_string(kChatLines) + " lines in " + std::to_string(int(kChatWindow)) + " s");
        }
        return;
    }
    // Dropped lines are not counted, so typing on while blocked does not lengthen the block.
    chatTimes_.push_back(now);
    RpcSendTextChat(playerName.get() + ": " + ChatLine::Clean(text));
}

void NetworkPlayer::OnRpcSendTextChat(const std::string& text) {
    // The colour tags are put on here, after the server's ChatLine::Clean, which would have
    // stripped them.
    if (VoxelWorld* world = VoxelWorld::instance()) world->ShowMessage("<color=cyan>" + text + "</color>", 4);
}

// ---- ILivingEntity and the server's operations.

void NetworkPlayer::ReceiveDamage(int damage, ILivingEntity*) {
    // The damage goes to the health bar component; the replicated health is not changed in this
    // method. The attacker is not used.
    if (!RequireServer("ReceiveDamage")) return;
    if (healthSystem* bar = survivalHealth())
        bar->CanDus(float(damage));
    else
        LogWarning("ReceiveDamage: player '" + playerName.get() + "' has no health bar");
}

// Either value can make the player dead: health at 0 or below, or a bar that says so. Without a
// bar, health alone decides.
bool NetworkPlayer::isAlive() const {
    if (health.get() <= 0) return false;
    healthSystem* bar = survivalHealth();
    return !bar || !bar->isDead();
}

// The lower of the two shares counts: health 80 of 100 with the bar at 50 gives 0.5, not 0.8. A
// maxHealth of 0 returns early and avoids the division.
float NetworkPlayer::GetHealthPercentage() const {
    if (maxHealth <= 0) return 0;
    float share = std::clamp(float(health.get()) / float(maxHealth), 0.0f, 1.0f);
    if (healthSystem* bar = survivalHealth())
        share = std::min(share, std::clamp(bar->_can / 100.0f, 0.0f, 1.0f));
    return share;
}

void NetworkPlayer::IncreaseScore(int amount) {
    if (!RequireServer("IncreaseScore")) return;
    score = score.get() + amount;
}

void NetworkPlayer::ResetHealth() {
    if (!RequireServer("ResetHealth")) return;
    health = maxHealth;
}

void NetworkPlayer::ResetScore() {
    if (!RequireServer("ResetScore")) return;
    score = 0;
}

void NetworkPlayer::NotifyTopPlayersChange(const std::string& newTop) {
    if (!RequireServer("NotifyTopPlayersChange")) return;
    topPlayers = newTop;
}

void NetworkPlayer::AddItem(int amount, ItemKind category, const std::string& objName) {
    RpcAddItem(int32_t(amount), int32_t(category), objName);
}

// ---- Hooks: only the owner copy has a screen to show them on.

void NetworkPlayer::OnHealthChanged(const int32_t& previous, const int32_t& next) {
    Text* display = healthDisplay.get();
    if (!display) return;
    display->text = std::to_string(next);
    // A drop that still ends at or above maxHealth does not count as a hit: with a maximum of 100,
    // going from 100 to 80 flashes the damage colour, while 150 to 120 flashes the health colour.
    if (next < previous && next < maxHealth)
        GotHit();
    else
        GotHealth();
    if (healthSystem* bar = survivalHealth()) bar->_can = float(next);
}

// ---- The owner's screen flash, death countdown and respawn.

void NetworkPlayer::SetDamageIndicator(bool on) {
    if (Image* indicator = damageIndicator.get()) indicator->SetEnabled(on);
}

// A new flash replaces one that is still fading and starts its second over. With no health left
// nothing flashes, so the death screen is not tinted.
void NetworkPlayer::Flash(const Vec4& colour) {
    if (health.get() <= 0) return;
    Image* indicator = damageIndicator.get();
    if (!indicator) return;
    indicator->SetEnabled(true);
    damageTimer = 1;
    tempDamageColor = colour;
    indicator->color = tempDamageColor;
    showingDamageEffect = true;
}

void NetworkPlayer::GotHit() {
    Flash(screenFXDamageColor);
}

void NetworkPlayer::GotHealth() {
    Flash(screenFXHealthColor);
}

// Alpha and timer both fall by one per second, but the image is switched off by the timer: a
// colour that starts at alpha 0.5 is invisible after half a second and disabled after a full one.
void NetworkPlayer::FadeDamageEffect(float dt) {
    if (!showingDamageEffect) return;
    tempDamageColor.w -= dt;  // alpha
    if (Image* indicator = damageIndicator.get()) indicator->color = tempDamageColor;
    damageTimer -= dt;
    if (damageTimer > 0) return;
    SetDamageIndicator(false);
    showingDamageEffect = false;
}

void NetworkPlayer::OnAfterFrame() {
    // Runs on the server for each player's copy, before the owner test; a host therefore does this
    // and the owner's work below for its own player.
    if (isServer()) attacks_.FollowHead(runtime().clock().realTime());
    if (!isOwnPlayer()) {
        if (started_) input_.FollowSpine();
        return;
    }
    if (!ownerStarted_) return;
    const float dt = runtime().clock().frameTime();
    // gameOver is part of the test so that the first frame with health restored still goes to
    // StepDeath, which has the death state to undo.
    if (health.get() > 0 && !gameOver) {
        input_.CheckSwimming();
        input_.TurnSpine();
        input_.PlaceCamera();
        FadeDamageEffect(dt);
        ShowTargetDamageIndicator();
        input_.ManageInput(dt);
        input_.ShowSpeed();
    } else {
        StepDeath(dt);
    }
}

// Three stages told apart by health and gameOver. Health gone and gameOver unset is the moment of
// death, handled once; health gone and gameOver set is the countdown and the request to respawn;
// health back with gameOver set is the return to play.
void NetworkPlayer::StepDeath(float dt) {
    IngameMenu* menu = gameOverMenu.get();
    if (health.get() <= 0 && !gameOver) {
        SetDamageIndicator(false);
        showingDamageEffect = false;
        if (menu) menu->GameOver();
        if (AnimatorSync* sync = thisNetAnimator.get()) sync->SetTrigger("Death");
        if (Text* display = healthDisplay.get()) display->text = "0";
        gameOver = true;
        respawnTime = kRespawnSeconds;
        // Zero makes the first request go out in the frame the countdown ends;
        // kRespawnRepeatSeconds spaces only the ones after it.
        respawnRepeat_ = 0;
        if (FirstPersonController* fp = fpController.get()) fp->SetEnabled(false);
        DropInventory();
        return;
    }
    if (health.get() <= 0) {
        // Held at zero so the menu is never given a negative time.
        respawnTime = std::max(0.0f, respawnTime - dt);
        if (menu) menu->UpdateCountdown(respawnTime);
        if (respawnTime > 0) return;
        // Asked again now and then, not every frame, until the server's reset arrives.
        respawnRepeat_ -= dt;
        if (respawnRepeat_ > 0) return;
        respawnRepeat_ = kRespawnRepeatSeconds;
        RespawnCharacter();
        return;
    }
    // Reached when the replicated health is above zero again, which means the server has answered.
    // Clearing gameOver lets the next frame go back to the normal controls.
    gameOver = false;
    if (menu) menu->ReSpawn();
    if (AnimatorSync* sync = thisNetAnimator.get()) sync->SetTrigger("Respawn");
    RespawnCharacter();
}

// Sends the request and moves the player at once, without waiting for the answer: on a remote
// client health is normally still zero on return, and StepDeath notices the change in a later
// frame. The controller is off only while the transform is set. Enabling the FirstPersonController
// undoes what StepDeath did at death.
void NetworkPlayer::RespawnCharacter() {
    CmdRespawn();
    CharacterController* controller = object().GetComponent<CharacterController>();
    if (controller) controller->SetEnabled(false);
    if (WorldState* world = WorldState::instance()) world->PlacePlayerOnStartPosition(transform());
    if (controller) controller->SetEnabled(true);
    if (FirstPersonController* fp = fpController.get()) fp->SetEnabled(true);
}

void NetworkPlayer::OnScoreChanged(const int32_t&, const int32_t& next) {
    if (Text* display = scoreDisplay.get()) display->text = "SCORE: " + std::to_string(next);
}

void NetworkPlayer::OnTopPlayersChanged(const std::string&, const std::string& next) {
    Text* display = topPlayersDisplay.get();
    if (!display) return;
    display->text = next;
    // An empty list hides the whole object, not just its text.
    display->object().SetActive(!next.empty());
}

// ---- Remote-call bodies.

void NetworkPlayer::OnCmdRespawn() {
    // The new health value, once replicated, is what ends the owner's wait in StepDeath. The score
    // starts again from 0 with it.
    ResetHealth();
    ResetScore();
}

void NetworkPlayer::OnCmdResetScore() {
    ResetScore();
}

// An ItemKind travels as an int32_t in the remote calls and becomes the enum again here, as in the
// bodies below.
void NetworkPlayer::OnCmdSetHandItem(const int32_t& itemKind, const std::string& itemObjName) {
    items_.SetHandItemClaimed(ItemKind(itemKind), itemObjName);
}

void NetworkPlayer::OnRpcAddItem(const int32_t& amount, const int32_t& category, const std::string& objName) {
    items_.AddToInventory(amount, ItemKind(category), objName);
}

void NetworkPlayer::OnCmdDropItem(const int32_t& itemKind, const std::string& itemObjName,
                                  const float& quantity, const int32_t& rotation) {
    items_.DropClaimed(ItemKind(itemKind), itemObjName, quantity, rotation);
}

void NetworkPlayer::OnCmdItemThrow(const Vec3& position, const Vec3& direction, const int32_t& category,
                                   const std::string& objName) {
    items_.ThrowClaimed(position, direction, ItemKind(category), objName);
}

void NetworkPlayer::OnUsePotion(const std::string& itemPotionName) {
    items_.DrinkClaimed(itemPotionName);
}

}  // namespace gh
