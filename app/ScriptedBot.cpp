/*
 * Plays a script through a client's own player, mostly by writing input axes and keys, and reports
 * what that client sees as JSON. BeforeFrame has to run ahead of the frame it steers: it releases
 * the last tap, then hands the current command to Begin and on later frames to Continue, moving on
 * through the script until a command needs more time. Walking and hunting take their advice from
 * walk_ and hunt_, which is turned into axes here. startedAt_, tapped_ and the step-off fields
 * carry a command's state between frames, and Fields reads the scene together with the counters
 * gathered on the way.
 */
#include "app/ScriptedBot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "combat/NetworkItem.h"
#include "creatures/NetworkMob.h"
#include "platform/engine/Input.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/StoredSettings.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/FirstPersonController.h"
#include "platform/voxel/LocalInventory.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/NetworkPlayer.h"
#include "player/PlayerItems.h"
#include "survival/AclikSistemi.h"
#include "survival/TntCharges.h"
#include "survival/healthSystem.h"

namespace gh {

namespace {
using Kind = BotCommand::Kind;
// Used where a player has no camera or camera anchor to read the eye position from.
constexpr float kHeadHeight = 1.6f;
constexpr double kRespawnWait = 5;  // for the server's reset of a dead player
constexpr double kDrinkPause = 2.5;
// Stepping down from over a goto's target: straight on this far, for at most this long.
constexpr float kStepOffReach = 10;
constexpr double kStepOffSeconds = 3;
// A hunter that knows of no prey walks this near the island's middle: creatures come only round
// players, and the hunted kinds' biomes lie inland of the beach it starts on.
constexpr float kInlandDistance = 30;

float Degrees(float radians) {
    return radians * 57.29578f;
}

// Brings an angle into -180 up to but not including 180, so that a turn takes the short way round:
// 270 becomes 90 after fmod and returns -90. fmod keeps the sign of its argument, hence the added
// 360: -190 gives -10, then 350, and returns 170.
float Wrap(float degrees) {
    degrees = std::fmod(degrees + 180.0f, 360.0f);
    if (degrees < 0) degrees += 360.0f;
    return degrees - 180.0f;
}

std::string KindName(const ItemDef* item) {
    if (!item) return "";
    switch (item->kind) {
        case ItemKind::Voxel:
            return "Voxel";
        case ItemKind::Torch:
            return "Torch";
        case ItemKind::Model:
            return "Model";
        case ItemKind::General:
            return "General";
    }
    return "";
}

nlohmann::json Position(const Vec3& p) {
    return nlohmann::json::array({p.x, p.y, p.z});
}

nlohmann::json HandItem(const NetworkPlayer& p) {
    return {{"kind", KindName(p.currentItem)}, {"name", p.currentItem ? p.currentItem->name : ""}};
}
}  // namespace

// Looked up afresh on each call, so no pointer is kept across frames. Null while there is no
// manager, no own network object or no NetworkPlayer on it; Yaw, Pitch and Eye don't test for that
// and need a caller that has.
NetworkPlayer* ScriptedBot::Own() const {
    NetworkManager* manager = NetworkManager::Instance();
    NetObject* own = manager ? manager->client().ownPlayer() : nullptr;
    return own ? own->object().GetComponent<NetworkPlayer>() : nullptr;
}

bool ScriptedBot::scriptDone() const {
    return !script_ || next_ >= script_->commands().size();
}

// Presses a key for one frame: BeforeFrame releases it at the start of the next. tapped_ holds a
// single name, so a second Tap in the same frame would leave the first key without its release.
void ScriptedBot::Tap(const char* key) {
    runtime_.input().Press(key);
    tapped_ = key;
}

// Takes the baseline that Fields compares the inventory with. BeforeFrame calls it ahead of the
// script's commands, so what they gain or use counts as a change; until the inventory exists it
// tries again on the next frame.
void ScriptedBot::RecordStartStock() {
    if (stockRecorded_) return;
    NetworkPlayer* own = Own();
    if (!own || !own->localInventory) return;
    for (const InventoryEntry& e : own->localInventory->GetPlayerItems())
        startStock_[e.item->name] = e.quantity;
    stockRecorded_ = true;
}

// Heading in degrees about the vertical: 0 looks along +z and 90 along +x, which is why x comes
// first in atan2. TurnTowards computes its target yaw the same way, and the two must agree.
float ScriptedBot::Yaw() const {
    Vec3 f = Own()->transform().forward();
    return Degrees(std::atan2(f.x, f.z));
}

float ScriptedBot::Pitch() const {
    NetworkPlayer* own = Own();
    SceneObject* cam = own->cam.get();
    Vec3 f = cam ? cam->transform().forward() : own->transform().forward();
    // Rounding can leave y a hair beyond 1 when looking straight up, and asin would then give NaN;
    // the clamp keeps it in range.
    return Degrees(std::asin(std::clamp(f.y, -1.0f, 1.0f)));
}

Vec3 ScriptedBot::Eye() const {
    NetworkPlayer* own = Own();
    SceneObject* cam = own->cam.get();
    return cam ? cam->transform().position() : own->transform().position() + Vec3(0, kHeadHeight, 0);
}

void ScriptedBot::TurnTowards(float yaw, float pitch) {
    // The look axes are degrees for this frame: up is positive on "Mouse Y".
    Input& in = runtime_.input();
    in.SetAxis("Mouse X", Wrap(yaw - Yaw()));
    in.SetAxis("Mouse Y", pitch - Pitch());
}

void ScriptedBot::TurnTowards(const Vec3& point, bool keepPitch) {
    Vec3 d = point - Eye();
    float flat = std::sqrt(d.x * d.x + d.z * d.z);
    // With the point straight above or below there is no heading to take, so the present yaw is
    // kept and the bot doesn't spin. Otherwise an offset of (3, 4, 0) gives a yaw of 90 and a
    // pitch of about 53 degrees.
    float yaw = flat > 1e-4f ? Degrees(std::atan2(d.x, d.z)) : Yaw();
    float pitch = keepPitch ? Pitch() : Degrees(std::atan2(d.y, flat));
    TurnTowards(yaw, pitch);
}

// Either sign of death is enough: the player's own gameOver or an empty survival bar. A player
// without a healthSystem is judged by gameOver alone.
bool ScriptedBot::Down(const NetworkPlayer& own) {
    const healthSystem* bar = own.object().GetComponent<healthSystem>();
    return own.gameOver || (bar && bar->isDead());
}

// Gives the matching creatures nearest first, dead ones included, with an empty species matching
// any. Callers rely on the order: NearestLivingCreature and LookAtCreature take the first living
// entry, and Hunt picks its next prey by it. Without an own player there is no place to measure
// from and the list is empty.
std::vector<NetworkMob*> ScriptedBot::ShownCreatures(const std::string& species, float reach) const {
    std::vector<NetworkMob*> out;
    NetworkPlayer* own = Own();
    if (!own) return out;
    const Vec3 here = own->transform().position();
    for (NetworkMob* m : runtime_.scene().FindComponents<NetworkMob>(true)) {
        if (!species.empty() && m->species != species) continue;
        if (glm::distance(m->transform().position(), here) <= reach) out.push_back(m);
    }
    std::sort(out.begin(), out.end(), [&](NetworkMob* a, NetworkMob* b) {
        return glm::distance(a->transform().position(), here) <
               glm::distance(b->transform().position(), here);
    });
    return out;
}

NetworkMob* ScriptedBot::NearestLivingCreature(const std::string& species, float reach) const {
    // A body lying there is no longer worth a look.
    for (NetworkMob* m : ShownCreatures(species, reach))
        if (m->isAlive()) return m;
    return nullptr;
}

NetworkMob* ScriptedBot::FindCreature(NetworkId id) const {
    NetworkManager* manager = NetworkManager::Instance();
    NetObject* o = manager && id ? manager->client().FindSpawned(id) : nullptr;
    return o ? o->object().GetComponent<NetworkMob>() : nullptr;
}

// The walking axes keep their values from frame to frame, so whatever ends a walk has to zero them
// or the bot goes on. Setting stepOffUntil_ to -1 makes it a time already past, which lets the
// next goto begin a step-off of its own.
void ScriptedBot::StopWalking() {
    Input& in = runtime_.input();
    in.SetAxis("Vertical", 0);
    in.SetAxis("Horizontal", 0);
    walk_.Stop();
    stepOffUntil_ = -1;
}

// Walks by holding forward and turning the body to the point walk_ gives, adding its sidestep and
// jump. Must be called every frame of a walk, since the turn is a difference from the present
// heading. The pitch is left alone, and the result tells whether a detour is under way.
bool ScriptedBot::WalkTowards(Vec3 target, bool detours) {
    Input& in = runtime_.input();
    const BotWalk::Step step = walk_.Towards(Own()->transform().position(), target, runtime_.clock().time(),
                                             runtime_.clock().frameTime(), detours);
    if (step.jump && tapped_.empty()) Tap("Jump");
    in.SetAxis("Horizontal", step.right);
    in.SetAxis("Vertical", 1);
    TurnTowards(Vec3(step.face.x, Eye().y, step.face.z), true);
    return step.detour;
}

// Writes Mouse Y alone, so the heading chosen by WalkTowards stands. It has to come after
// WalkTowards, which writes that axis too and would wipe out the aim.
void ScriptedBot::PitchTowards(const Vec3& point) {
    Vec3 d = point - Eye();
    runtime_.input().SetAxis("Mouse Y", Degrees(std::atan2(d.y, math::FlatLength(d))) - Pitch());
}

// LeftShift is shared with the script's own sprint command. While that is on, a hunt leaves the
// key alone, so ending the hunt can't cancel a sprint the script asked for. Repeated calls with
// the same value do nothing.
void ScriptedBot::HuntSprint(bool on) {
    if (sprintOn_ || on == huntSprinting_) return;
    if (on)
        runtime_.input().Press("LeftShift");
    else
        runtime_.input().Release("LeftShift");
    huntSprinting_ = on;
}

// Plays one frame of a hunt and returns true once it is over. A dead prey is looked for before the
// time limit, so a kill noticed on the last frame still counts as one. After that come the choice
// of prey, a drink if hurt, and the move and strike.
bool ScriptedBot::Hunt(const BotCommand& c, double elapsed) {
    NetworkPlayer* own = Own();
    NetworkMob* prey = FindCreature(hunt_.preyId());
    if (prey && !prey->isAlive()) {
        EndHunt(c, prey, elapsed);
        return true;
    }
    if (elapsed >= c.seconds) {
        LogWarning("script line " + std::to_string(c.line) + ": " +
                   (prey ? "the hunted " + prey->species + " still lives"
                         : "no living creature" + (c.text.empty() ? "" : " " + c.text) + " to hunt"));
        EndHunt(c, prey, elapsed);
        return true;
    }
    const double now = runtime_.clock().time();
    // Out of sight of its prey (the hunter died and came back elsewhere) or leaving it, it takes
    // the nearest other one this client knows of, however far; with none other, any.
    if (own &&
        (!prey || hunt_.LeftAlone(prey->networkId()) ||
         math::FlatLength(prey->transform().position() - own->transform().position()) > kReportReach)) {
        NetworkMob* next = nullptr;
        // The list runs nearest first, so the first living creature is taken and gives way just
        // once, to the first that isn't being left alone. With one left alone at 5, another left
        // alone at 8 and others at 12 and 20, the choice goes from 5 to 12 and stays there.
        for (NetworkMob* m : ShownCreatures(c.text, std::numeric_limits<float>::max()))
            if (m->isAlive() &&
                (!next || (hunt_.LeftAlone(next->networkId()) && !hunt_.LeftAlone(m->networkId()))))
                next = m;
        // Follow is told of a change of prey, not of each frame, and gets null when no living
        // creature is known. hunt_ then holds the id that FindCreature looks up on the next frame.
        if (next != prey) hunt_.Follow(next, now);
        prey = next;
    }
    if (own && !Down(*own)) DrinkIfHurt(*own);
    if (!own || Down(*own) || !prey) {
        HuntSprint(false);
        // The scene's origin in x and z counts as the middle, at the bot's own height. From x 50
        // and z 40, about 64 away, the bot walks in until it is within kInlandDistance, then
        // stands still and waits for prey.
        const Vec3 middle(0, own ? own->transform().position().y : 0, 0);
        if (own && !Down(*own) && !prey &&
            math::FlatLength(own->transform().position() - middle) > kInlandDistance)
            WalkTowards(middle, true);
        else
            StopWalking();
        return false;  // waits to be back, or for a creature to come
    }
    SceneObject* cam = own->cam.get();
    CreatureHunt::Hunter hunter;
    hunter.feet = own->transform().position();
    hunter.eye = Eye();
    hunter.forward = cam ? cam->transform().forward() : own->transform().forward();
    // Without an inventory there is no hit range to read, and the hunt is given a reach of 0.
    hunter.reach = own->localInventory ? own->localInventory->hitRange : 0;
    const CreatureHunt::Move move = hunt_.Step(*prey, hunter, now);
    // Going round an obstacle or to another side, it keeps its way and only looks up or down.
    bool steering = false;
    if (move.walk)
        steering = WalkTowards(move.walkTo, true) || move.flanking;
    else
        StopWalking();
    HuntSprint(move.sprint);
    if (steering)
        PitchTowards(move.aimAt);
    else
        TurnTowards(move.aimAt, false);
    // If WalkTowards has tapped Jump in this frame, the strike is left out: tapped_ has room for
    // one key, and overwriting it would leave Jump pressed.
    if (move.strike && tapped_.empty()) Tap("Button1");
    return false;
}

// Drinks the first potion in the inventory when health is below half: with a maximum of 100, at 49
// but not at 50. The potion is selected, used through the primary attack, and the item held before
// is selected again so the hunt goes on with its weapon. Returns whether a potion was used.
bool ScriptedBot::DrinkIfHurt(NetworkPlayer& own) {
    LocalInventory* inventory = own.localInventory;
    const double now = runtime_.clock().time();
    // A potion's pause keeps the hand busy this long; the health it brings takes a moment.
    if (!inventory || own.health.get() * 2 >= own.maxHealth || now - drankAt_ < kDrinkPause) return false;
    const auto& items = inventory->GetPlayerItems();
    const int held = inventory->selectedItemIndex();
    // Copied by name rather than kept as an index or reference, since drinking can change the list
    // that `items` refers to. The range check covers a selection index that points at no entry.
    const std::string heldName = held >= 0 && held < int(items.size()) ? items[size_t(held)].item->name : "";
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].item->GetPropertyInt("healthPoints") <= 0 || items[i].quantity <= 0) continue;
        inventory->SetSelectedItemIndex(int(i));
        own.ExecutePrimaryAttack();
        drankAt_ = now;
        // The entries may have moved if that was the last potion.
        for (size_t j = 0; j < inventory->GetPlayerItems().size(); ++j)
            if (inventory->GetPlayerItems()[j].item->name == heldName)
                inventory->SetSelectedItemIndex(int(j));
        return true;
    }
    return false;
}

// Also called with no prey, when time ran out before one was found; the record then carries the
// species asked for, id 0 and a zero position. Walking and sprinting are stopped first, because
// the keys and axes would otherwise outlast the command.
void ScriptedBot::EndHunt(const BotCommand& c, NetworkMob* prey, double elapsed) {
    StopWalking();
    HuntSprint(false);
    const bool dead = prey && !prey->isAlive();
    hunts_.Ended(runtime_, c.line, prey ? prey->species : c.text, prey ? prey->networkId() : 0, dead,
                 prey ? prey->transform().position() : Vec3(0), elapsed);
}

NetworkPlayer* ScriptedBot::FindPlayer(const std::string& name) const {
    for (NetworkPlayer* p : runtime_.scene().FindComponents<NetworkPlayer>(true))
        if (p->playerName.get() == name) return p;
    return nullptr;
}

void ScriptedBot::BeforeFrame() {
    RuntimeScope scope(runtime_);
    Input& in = runtime_.input();
    // The release comes before any command runs, so a new tap of the same key in this frame is not
    // undone. It also comes before the test for an own player, so a key is let go even if the
    // player has disappeared.
    if (!tapped_.empty()) {
        in.Release(tapped_);
        tapped_.clear();
    }
    // Look axes are turns for a single frame and would repeat if left set. The walking axes are
    // not cleared here: Walk sets them once and counts on them to last.
    in.SetAxis("Mouse X", 0);
    in.SetAxis("Mouse Y", 0);
    NetworkPlayer* own = Own();
    // Without an own player the script stands still, but startedAt_ is kept, so the time of a
    // running command goes on counting.
    if (!own) return;
    if (joinedAt_ < 0) joinedAt_ = runtime_.clock().time();
    RecordStartStock();
    hunts_.Watch(runtime_);
    const bool down = Down(*own);
    // Counts the change from down to up, so a death lasting many frames adds one. A respawn asked
    // for while alive shows no such change, and Begin counts that one itself.
    if (wasDown_ && !down) ++respawns_;
    wasDown_ = down;
    if (!script_) return;
    const auto& commands = script_->commands();
    // Commands that finish at once share a frame. For a select followed by a single attack, the
    // select completes, the attack taps its button and the loop returns; on the next frame the key
    // is released, Continue reports the attack done, and the command after it begins in that same
    // frame.
    while (next_ < commands.size()) {
        const BotCommand& c = commands[next_];
        if (!running_) {
            lastLine_ = c.line;
            startedAt_ = runtime_.clock().time();
            if (!Begin(c)) {
                running_ = true;
                return;
            }
        } else if (!Continue(c)) {
            return;
        }
        running_ = false;
        ++next_;
    }
}

// Starts a command and returns true if it is already finished. False keeps it current, and
// Continue is asked from the next frame on. Commands that tap a key or turn the view return false
// so that a frame passes with that input before the next command can change it.
bool ScriptedBot::Begin(const BotCommand& c) {
    Input& in = runtime_.input();
    NetworkPlayer* own = Own();
    switch (c.kind) {
        case Kind::Look:
            TurnTowards(c.a, c.b);
            return false;
        case Kind::LookAtPoint:
            TurnTowards(Vec3(c.a, c.b, c.c), false);
            return false;
        case Kind::LookAtPlayer:
            if (NetworkPlayer* p = FindPlayer(c.text)) {
                SceneObject* head = p->cameraAnchor.get();
                TurnTowards(
                    head ? head->transform().position() : p->transform().position() + Vec3(0, kHeadHeight, 0),
                    false);
                return false;
            }
            LogWarning("script line " + std::to_string(c.line) + ": no player '" + c.text + "' here");
            return true;
        case Kind::LookAtCreature: {
            // The nearest one still alive: a body lying there is no longer worth a look.
            std::vector<NetworkMob*> shown = ShownCreatures(c.text);
            auto living =
                std::find_if(shown.begin(), shown.end(), [](NetworkMob* m) { return m->isAlive(); });
            if (living == shown.end()) {
                LogWarning("script line " + std::to_string(c.line) + ": no living creature" +
                           (c.text.empty() ? "" : " " + c.text) + " within sight");
                return true;
            }
            TurnTowards(CreatureHunt::TopOf(**living), false);
            return false;
        }
        case Kind::Walk:
            in.SetAxis("Vertical", c.a);
            in.SetAxis("Horizontal", c.b);
            return false;
        case Kind::Jump:
            Tap("Jump");
            return false;
        case Kind::Fly:
            Tap("Fly");
            return false;
        case Kind::Drop:
            own->items().DropSelectedItem();
            return true;
        case Kind::Throw:
            own->ThrowCurrentItem();
            return true;
        case Kind::Use:
            // Drinking is the attack with a potion in the hand.
            if (own->currentItem && own->currentItem->GetPropertyInt("healthPoints") > 0)
                own->ExecutePrimaryAttack();
            else
                LogWarning("script line " + std::to_string(c.line) + ": no potion in the hand");
            return true;
        case Kind::Respawn:
            // The owner's own respawn: full health and score 0 from the server, a start position
            // here. A dead player's return is counted when it comes back to life.
            if (!own) return true;
            if (!Down(*own)) ++respawns_;
            own->RespawnCharacter();
            return Continue(c);
        case Kind::Sprint:
            sprintOn_ = c.on;
            if (c.on)
                in.Press("LeftShift");
            else
                in.Release("LeftShift");
            return true;
        case Kind::Select:
            if (LocalInventory* inventory = own->localInventory) {
                // A negative index means the entry is to be found by name. The loop ends as soon
                // as index is set, so the first match wins: a name found at entry 2 turns -1 into
                // 2. An index out of range leaves the selection as it was.
                int index = c.index;
                const auto& items = inventory->GetPlayerItems();
                for (size_t i = 0; index < 0 && i < items.size(); ++i)
                    if (items[i].item->name == c.text) index = int(i);
                if (index < 0 || index >= int(items.size()))
                    LogWarning("script line " + std::to_string(c.line) + ": no inventory entry '" + c.source +
                               "'");
                else
                    inventory->SetSelectedItemIndex(index);
            }
            return true;
        case Kind::Unselect:
            if (LocalInventory* inventory = own->localInventory) inventory->UnSelect();
            return true;
        case Kind::Attack:
        case Kind::Build:
            if (c.seconds <= 0) {
                Tap(c.kind == Kind::Attack ? "Button1" : "Button2");
                return false;
            }
            // Continue flips pulse_ before using it, so starting from false makes the first frame
            // a press.
            pulse_ = false;
            return Continue(c);
        case Kind::Tnt:
            if (TntCharges* charges = own->object().GetComponent<TntCharges>();
                !charges || !charges->LightUnderCrosshair())
                LogWarning("script line " + std::to_string(c.line) +
                           ": no TNT or no voxel under the crosshair");
            return true;
        case Kind::Chat:
            if (VoxelWorld* world = VoxelWorld::instance()) world->console().SubmitLine(c.text);
            return true;
        case Kind::Snapshot: {
            nlohmann::json s = Fields();
            // Snapshot times count from the first frame in which the own player was there, not
            // from the start of the process.
            s["time"] = runtime_.clock().time() - joinedAt_;
            snapshots_.push_back(std::move(s));
            return true;
        }
        case Kind::Probe: {
            // The voxel this client shows at a scene position: what reached it of others' edits.
            VoxelWorld* world = VoxelWorld::instance();
            const Vec3 at(c.a, c.b, c.c);
            // A missing world and an empty voxel are both recorded with an empty type, so every
            // probe in the script leaves an entry and the results stay in step with the commands.
            const Voxel v = world ? world->GetVoxel(world->ToVoxel(at)) : Voxel{};
            const VoxelType* type = world && !v.empty() ? world->TypeOf(v) : nullptr;
            probes_.push_back({{"position", Position(at)}, {"type", type ? type->name : ""}});
            return true;
        }
        case Kind::Screenshot:
            if (!screenshots_.save) {
                LogWarning("script line " + std::to_string(c.line) + ": no window here to take '" + c.text +
                           "' from");
                return true;
            }
            return Continue(c);
        case Kind::Hunt:
            hunt_.Begin(runtime_.clock().time());
            return Continue(c);
        case Kind::Wait:
        case Kind::GotoPoint:
        case Kind::GotoPlayer:
        case Kind::GotoCreature:
            return Continue(c);
    }
    return true;
}

void ScriptedBot::TakeScreenshot(const BotCommand& c) {
    std::string error;
    if (screenshots_.save(c.text, error))
        LogInfo("script line " + std::to_string(c.line) + ": saved " + c.text);
    else
        LogWarning("script line " + std::to_string(c.line) + ": " + error);
}

// Carries on the current command and returns true when it is done. Begin calls it directly for
// commands that may already be complete, such as a wait of 0 seconds, which then costs no frame.
bool ScriptedBot::Continue(const BotCommand& c) {
    Input& in = runtime_.input();
    const double elapsed = runtime_.clock().time() - startedAt_;
    switch (c.kind) {
        case Kind::Wait:
            return elapsed >= c.seconds;
        case Kind::Walk:
            if (elapsed < c.seconds) return false;
            in.SetAxis("Vertical", 0);
            in.SetAxis("Horizontal", 0);
            return true;
        case Kind::GotoPoint:
        case Kind::GotoPlayer:
        case Kind::GotoCreature: {
            // For a point, a and b are x and z; the height stays 0 because arrival is judged by
            // flat distance.
            Vec3 target(c.a, 0, c.b);
            // The target is looked up again on every frame, so the bot follows a player or
            // creature that moves. For creatures it is the nearest living one at that moment,
            // which can change on the way; if none is left, the goto ends with a warning.
            if (c.kind == Kind::GotoPlayer) {
                NetworkPlayer* p = FindPlayer(c.text);
                if (!p) {
                    LogWarning("script line " + std::to_string(c.line) + ": no player '" + c.text + "' here");
                    StopWalking();
                    return true;
                }
                target = p->transform().position();
            } else if (c.kind == Kind::GotoCreature) {
                NetworkMob* m = NearestLivingCreature(c.text);
                if (!m) {
                    LogWarning("script line " + std::to_string(c.line) + ": no living creature" +
                               (c.text.empty() ? "" : " " + c.text) + " within sight");
                    StopWalking();
                    return true;
                }
                target = m->transform().position();
            }
            const float arrived = c.kind == Kind::GotoCreature ? c.c : BotScript::kArriveDistance;
            const Vec3 here = Own()->transform().position();
            // Right over a player or creature (on a tree top, say) is not there yet: the bot walks
            // straight on until it has stepped down, then turns back.
            const FirstPersonController* fp = Own()->fpController.get();
            // A bare point has no height to be above, and a flying bot wouldn't drop by walking
            // on, so neither counts as being over the target.
            const bool over = c.kind != Kind::GotoPoint && !(fp && fp->flying) &&
                              here.y - target.y > BotScript::kAboveTarget;
            const bool near = math::FlatLength(target - here) <= arrived;
            // Running out of time ends the goto just as arriving does, without a warning, so the
            // script goes on either way.
            if ((near && !over) || elapsed >= c.seconds) {
                StopWalking();
                return true;
            }
            const double now = runtime_.clock().time();
            // Starts a step-off: a point kStepOffReach ahead in the direction the bot faces
            // becomes the goal for up to kStepOffSeconds. It is fixed once, since one worked out
            // anew each frame would keep moving ahead. If the bot is still above and near when the
            // time is up, another begins from where it then stands.
            if (over && near && now >= stepOffUntil_) {
                const Vec3 ahead = Own()->transform().forward();
                stepOffTo_ = here + Vec3(ahead.x, 0, ahead.z) * kStepOffReach;
                stepOffUntil_ = now + kStepOffSeconds;
                walk_.Stop();
            }
            // As soon as the bot has dropped far enough, `over` turns false and it heads for the
            // real target again, even with step-off time left.
            if (over && now < stepOffUntil_) {
                WalkTowards(stepOffTo_, true);
                return false;
            }
            WalkTowards(target, true);
            return false;
        }
        case Kind::Hunt:
            return Hunt(c, elapsed);
        case Kind::Screenshot:
            // The picture waits at least the first limit, then for settled to agree, but no longer
            // than the second limit, after which it is taken anyway. With no settled callback the
            // first limit alone decides.
            if (elapsed < kLeastSecondsBeforePicture) return false;
            if (elapsed < kMostSecondsToSettle && screenshots_.settled && !screenshots_.settled())
                return false;
            TakeScreenshot(c);
            return true;
        case Kind::Attack:
        case Kind::Build: {
            const char* key = c.kind == Kind::Attack ? "Button1" : "Button2";
            if (c.seconds <= 0) return true;  // the tap is released at the next frame
            if (elapsed >= c.seconds) {
                in.Release(key);
                return true;
            }
            // Pressing and releasing on alternate frames makes a row of clicks instead of one long
            // hold: frames 1, 3 and 5 press, 2 and 4 release. The release above is needed because
            // the time may run out just after a press.
            pulse_ = !pulse_;
            if (pulse_)
                in.Press(key);
            else
                in.Release(key);
            return false;
        }
        case Kind::Respawn: {
            NetworkPlayer* own = Own();
            // A player still down after kRespawnWait no longer holds up the script.
            return !own || !Down(*own) || elapsed >= kRespawnWait;
        }
        default:
            // One frame: a look or a key tap has been given its frame.
            return true;
    }
}

nlohmann::json ScriptedBot::Fields() const {
    RuntimeScope scope(runtime_);
    nlohmann::json f;
    NetworkPlayer* own = Own();
    VoxelWorld* world = VoxelWorld::instance();
    nlohmann::json messages = nlohmann::json::array();
    if (world)
        for (const std::string& line : world->console().lines()) messages.push_back(line);
    f["messages"] = messages;
    // Lines the other players sent, in order, as they were shown without the chat's colour.
    nlohmann::json chat = nlohmann::json::array();
    const std::string open = "<color=cyan>", close = "</color>";
    for (const auto& m : messages) {
        const std::string& line = m.get_ref<const std::string&>();
        // The length is tested first so that the two tags can't overlap and the subtraction can't
        // wrap below zero. The tags take 12 and 8 characters, so a line of 22 with both yields the
        // 2 between them.
        if (line.size() >= open.size() + close.size() && line.rfind(open, 0) == 0 &&
            line.compare(line.size() - close.size(), close.size(), close) == 0)
            chat.push_back(line.substr(open.size(), line.size() - open.size() - close.size()));
    }
    f["chat"] = chat;
    f["scriptLine"] = lastLine_;
    // Before the own player exists the report holds just the messages, the chat and the script
    // line; readers have to allow for the other keys being absent.
    if (!own) return f;
    healthSystem* bar = own->object().GetComponent<healthSystem>();
    AclikSistemi* hunger = own->object().GetComponent<AclikSistemi>();
    f["position"] = Position(own->transform().position());
    f["yaw"] = Yaw();
    f["health"] = own->health.get();
    f["maxHealth"] = own->maxHealth;
    f["score"] = own->score.get();
    f["survivalHealth"] = bar ? bar->_can : 0.0f;
    f["satiety"] = hunger ? hunger->_aclik : 0.0f;
    f["dead"] = bar && bar->isDead();
    f["deaths"] = bar ? bar->deaths() : 0;
    f["respawns"] = respawns_;
    f["tntStock"] =
        runtime_.settings().GetInt(LocalInventory::kTntStockKey, LocalInventory::kTntStockDefault);
    f["topPlayers"] = own->topPlayers.get();
    f["handItem"] = HandItem(*own);
    // What the crosshair is on (scene positions), so a script's edits can be found again.
    if (const FirstPersonController* fp = own->fpController.get(); fp && fp->aimsAtVoxel() && world) {
        const VoxelHit& aim = fp->aimHit();
        f["aim"] = {{"voxel", Position(world->ToScene(aim.voxelCenter))},
                    {"normal", Position(aim.normal)},
                    {"type", aim.type ? aim.type->name : ""}};
    }
    nlohmann::json inventory = nlohmann::json::object();
    if (own->localInventory) {
        // Quantities are added up by name, so an item spread over several entries is compared as
        // one total. Items whose total equals the starting stock are left out of the report.
        std::map<std::string, float> now;
        for (const InventoryEntry& e : own->localInventory->GetPlayerItems()) now[e.item->name] += e.quantity;
        for (const auto& [name, quantity] : now) {
            auto it = startStock_.find(name);
            if (it != startStock_.end() && it->second == quantity) continue;
            // Of an item stocked without limit the count says nothing (one arrow picked up makes
            // a million): what was gained or used since the start does.
            const bool unlimited = it != startStock_.end() && it->second >= PlayerItems::kStackSize;
            // An ordinary item that goes from 5 to 8 is reported as 8, its present count. One that
            // started at kStackSize or more and has lost 3 is reported as -3.
            inventory[name] = unlimited ? quantity - it->second : quantity;
        }
        // A used-up item may have no entry left for the loop above to meet. Reporting it as 0
        // tells it apart from an unchanged item, which is absent.
        for (const auto& [name, quantity] : startStock_)
            if (!now.count(name)) inventory[name] = 0;
    }
    f["inventory"] = inventory;
    nlohmann::json players = nlohmann::json::array();
    for (NetworkPlayer* p : runtime_.scene().FindComponents<NetworkPlayer>(true)) {
        if (p == own) continue;
        players.push_back({{"name", p->playerName.get()},
                           {"position", Position(p->transform().position())},
                           {"handItem", HandItem(*p)},
                           {"health", p->health.get()},
                           {"score", p->score.get()}});
    }
    f["players"] = players;
    nlohmann::json creatures = nlohmann::json::array();
    // Nearest first, and bodies are included, so a reader has to look at the health to tell the
    // living from the dead.
    for (NetworkMob* m : ShownCreatures())
        creatures.push_back({{"id", m->networkId()},
                             {"species", m->species},
                             {"screenName", m->GetScreenName()},
                             {"position", Position(m->transform().position())},
                             {"health", m->healthValue()},
                             {"weapon", m->HandItemName()}});
    f["creatures"] = creatures;
    nlohmann::json pickups = nlohmann::json::array();
    // Pickups are limited to kReportReach around the own player, unlike the players above, who are
    // listed at any distance. Those without an itemDef are passed over, as the name is read from
    // it.
    const Vec3 here = own->transform().position();
    for (NetworkItem* p : runtime_.scene().FindComponents<NetworkItem>(true))
        if (p->itemDef && glm::distance(p->transform().position(), here) <= kReportReach)
            pickups.push_back({{"id", p->networkId()},
                               {"item", p->itemDef->name},
                               {"quantity", p->quantity.get()},
                               {"position", Position(p->transform().position())}});
    f["pickups"] = pickups;
    f["hunts"] = hunts_.Report();
    return f;
}

}  // namespace gh
