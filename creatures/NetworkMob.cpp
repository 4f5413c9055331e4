/*
 * Carries a creature from spawn to removal. On the server, OnBegin gathers the components and then
 * ticks at once or waits for walkable ground; from then on DoSomething calls the species'
 * ManageState at a fixed interval. The shared steps order agent moves and ask SwitchState for
 * changes, while an attack reaches HitTarget through a delayed call to "DamageTarget", which the
 * species has to register. Death is handled in ReceiveDamage, which starts BecomeDust, and that
 * routine finally removes the object.
 */
#include "creatures/NetworkMob.h"

#include <algorithm>
#include <cmath>

#include "combat/Pickups.h"
#include "platform/engine/Animator.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Log.h"
#include "platform/engine/PhysicsBody.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/engine/Transform.h"
#include "platform/net/AnimatorSync.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/ChunkAnchor.h"
#include "platform/voxel/NavAgent.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/NetworkPlayer.h"
#include "world/LoudSound.h"
#include "world/NetworkDamageTaker.h"
#include "world/WorldState.h"

namespace gh {

namespace {
constexpr float kPollSeconds = 1;
constexpr float kStateChangeSeconds = 1;
constexpr float kAgentSpeed = 3.5f;
constexpr float kAgentTurnSpeed = 120;
constexpr float kSinkDelaySeconds = 10;
constexpr int kSinkFrames = 100;
constexpr float kAttackHitDelay = 0.5f;
constexpr float kStopShort = 2;
constexpr int kBiomeAttempts = 100;
constexpr float kBiomeSearchRadius = 50;
// 50 units, squared.
constexpr float kHearingDistance2 = 2500;
}  // namespace

NetworkMob::NetworkMob() {
    RegisterMethod("DoSomething", [this] { DoSomething(); });
    RegisterMethod("NotifyLoudSound", [this](const MethodArg& arg) {
        // The pointer form of any_cast gives null instead of throwing, so an argument of another
        // type is ignored.
        if (const LoudSound* sound = std::any_cast<LoudSound>(&arg))
            NotifyLoudSound(sound->position, sound->shooter.get());
    });
}

float NetworkMob::Now() const {
    return float(runtime().clock().time());
}

float NetworkMob::GetHealthPercentage() const {
    // Avoids a division by zero. The clamp below covers overkill: 10 health less 40 damage is -30,
    // which reads as 0.
    if (maxHealth == 0) return 0;
    return std::clamp(float(health.get()) / float(maxHealth), 0.0f, 1.0f);
}

void NetworkMob::OnBegin() {
    env = VoxelWorld::instance();
    // A client's health comes with the spawn; only the server starts it at the maximum.
    if (isServer()) health = maxHealth;
    thisAnimator = object().FindInChildren<Animator>(true);
    thisNetAnimator = object().GetComponent<AnimatorSync>();
    thisRigidBody = object().FindInChildren<PhysicsBody>(true);
    if (PhysicsBody* body = thisRigidBody.get()) body->kinematic = true;
    thisAudioSource = object().FindInChildren<AudioSource>(true);
    initialPosition = transform().position();
    // Comes after the lookups above because species set-up uses them, as the crab does with
    // thisAnimator.
    InitMob();
    if (!isServer()) {
        SetEnabled(false);
        return;
    }
    if (WorldState* world = WorldState::instance()) {
        world->RegisterMob(this);
        registered_ = true;
    }
    // Death depends on a body: without one BecomeDust ends early, and the creature would neither
    // sink nor be removed.
    if (!thisRigidBody) {
        thisRigidBody = &object().AddComponent<PhysicsBody>();
        thisRigidBody->kinematic = true;
    }
    isReady = false;
    if (usesNavMesh) {
        // A server draws only the chunks near its players: the ground under a creature that
        // came at the edge of that, or was left behind, would never get walkable data.
        ChunkAnchor& anchor = object().AddComponent<ChunkAnchor>();
        anchor.chunkReach = IVec3(1, 1, 1);
        StartRoutine(WaitForWalkableGround());
    } else
        StartTicking();
}

Routine NetworkMob::WaitForWalkableGround() {
    // Nothing is fetched before the first test, so this waits at least one poll.
    IVec3 coord{0, 0, 0};
    bool fetched = false;
    while (true) {
        Vec3 voxel = env ? env->ToVoxel(transform().position()) : Vec3(0);
        // fetched turns true only after env has given a chunk, so env is not null here or in the
        // test below.
        Chunk* chunk = fetched ? env->GetChunkAt(coord) : nullptr;
        if (chunk && chunk->rendered && env->IsNavReady(voxel)) break;
        if (env) {
            if (Chunk* c = env->GetChunkOrCreate(voxel)) {
                // The coordinate is kept and the chunk looked up again after the wait, so no raw
                // chunk pointer is held across it.
                coord = c->coord;
                fetched = true;
            }
        }
        co_await WaitSeconds{kPollSeconds};
    }
    // An agent alone is not enough: MoveTo ignores orders until it stands on walkable ground, so
    // ticking waits for that too.
    agent = object().GetComponent<NavAgent>();
    if (!agent) agent = &object().AddComponent<NavAgent>();
    while (!agent->onWalkableGround()) co_await WaitSeconds{kPollSeconds};
    StartTicking();
}

float NetworkMob::TickPhase(uint64_t id) {
    // Successive ids step round the interval by the golden ratio, so creatures made one after
    // another spread their ticks evenly, and the same creature always ticks at the same point.
    constexpr double kGolden = 0.6180339887498949;
    // Ids 1, 2 and 3 give about 0.618, 0.236 and 0.854 once the whole turns are taken off.
    const double turns = double(id) * kGolden;
    return float(turns - std::floor(turns));
}

void NetworkMob::StartTicking() {
    isReady = true;
    // Without a network id the scene object's own id sets the phase. With an interval of 1 s, id 2
    // first ticks after about 0.236 s.
    const uint64_t id = networkId() ? uint64_t(networkId()) : uint64_t(object().id());
    CallRepeating("DoSomething", TickPhase(id) * updateInterval, updateInterval);
}

void NetworkMob::DoSomething() {
    // The repeating call ends itself on the first tick after death, so ManageState is not ticked
    // for a corpse.
    if (health.get() <= 0) {
        CancelAllCalls();
        return;
    }
    ManageState();
}

void NetworkMob::SwitchState(MobState newState) {
    if (newState == mobState) return;
    float now = Now();
    if (now - lastStateChange < kStateChangeSeconds) return;
    mobState = newState;
    lastStateChange = now;
    if (Animator* a = thisAnimator.get()) {
        switch (newState) {
            case MobState::Idle:
                a->SetFloat("Speed", 0);
                break;
            case MobState::EngagingPlayerMelee:
            case MobState::Fleeing:
                a->SetFloat("Speed", 1);
                break;
            case MobState::Flying:
                break;
            case MobState::EngagingPlayerRange:
            case MobState::ReturnToStartPosition:
            case MobState::Hunting:
                a->SetFloat("Speed", 0.5f);
                break;
        }
    }
    // Reset before ManageState runs below, so a pace the species sets there is not overwritten.
    if (NavAgent* a = agent.get()) {
        a->speed = kAgentSpeed;
        a->turnSpeed = kAgentTurnSpeed;
    }
    // lastStateChange is already set, so a switch requested inside this call is refused as less
    // than a second old. That keeps the two methods from calling each other without end.
    ManageState();
}

void NetworkMob::MoveTo(const Vec3& destination) {
    NavAgent* a = agent.get();
    if (a && a->onWalkableGround()) a->GoTo(destination);
}

void NetworkMob::ReceiveDamage(int damage, ILivingEntity* attacker) {
    // Hits on a corpse are dropped, so the meat, the loot and BecomeDust come only once.
    if (health.get() <= 0) return;
    health = health.get() - damage;
    // Until StartTicking has run, a hit of whatever size kills.
    if (!isReady) health = 0;
    if (health.get() > 0) {
        if (AnimatorSync* sync = thisNetAnimator.get()) sync->SetTrigger("Hit");
        // Set before the switch, since an accepted switch runs ManageState at once and the pursuit
        // reads the target.
        target = attacker;
        SwitchState(MobState::EngagingPlayerMelee);
        return;
    }
    if (AnimatorSync* sync = thisNetAnimator.get()) sync->SetTrigger("Death");
    // Physics takes over the corpse, and the agent is switched off so that it no longer steers it.
    if (PhysicsBody* body = thisRigidBody.get()) body->kinematic = false;
    if (NavAgent* a = agent.get()) a->SetEnabled(false);
    // The meat is a pickup every client sees and a player can collect, at the template's own
    // rotation.
    if (meat) {
        SceneObject* left = runtime().templates().Spawn(*meat, transform().position());
        NetworkManager* manager = NetworkManager::Instance();
        if (left && manager) manager->Spawn(left);
    }
    DropLoot();
    StartRoutine(BecomeDust());
}

void NetworkMob::DropLoot() {
    if (!loot.empty()) Pickups::DropLoot(loot, transform().position(), transform().rotation());
}

Routine NetworkMob::BecomeDust() {
    co_await WaitSeconds{kSinkDelaySeconds};
    PhysicsBody* body = thisRigidBody.get();
    if (!body) co_return;
    // Kinematic again, so that physics does not work against the positions set below.
    body->kinematic = true;
    for (int i = 0; i < kSinkFrames; ++i) {
        // Sinks one unit a second, but for a fixed number of frames: at 0.02 s a frame, 100 frames
        // take it down 2 units.
        transform().SetPosition(transform().position() - Vec3(0, runtime().clock().frameTime(), 0));
        co_await NextFrame{};
    }
    RemoveEverywhere();
}

void NetworkMob::RemoveEverywhere() {
    if (NetworkManager* manager = NetworkManager::Instance()) manager->Destroy(&object());
}

void NetworkMob::NotifyLoudSound(const Vec3&, ILivingEntity*) {
    if (!isServer()) LogWarning("NotifyLoudSound called where no server is active");
}

bool NetworkMob::TakeNearestPlayer(float distance) {
    WorldState* world = WorldState::instance();
    NetworkPlayer* player = world ? world->GetNearestPlayer(transform().position()) : nullptr;
    if (!player) return false;
    Vec3 d = player->transform().position() - transform().position();
    // Squares are compared to spare a root. A player at exactly this distance is not taken, and a
    // refusal leaves the former target in place.
    if (glm::dot(d, d) >= distance * distance) return false;
    target = player;
    return true;
}

void NetworkMob::PursueInMelee(float raise, float attackRange2, float attackDelay, float& lastAttackTime) {
    ILivingEntity* t = target.get();
    if (!t) return;
    Vec3 point = t->GetTransform().position() + Vec3(0, raise, 0);
    Vec3 away = transform().position() - point;
    float s = glm::dot(away, away);
    // Giving up is tested before attacking, so a dead target within reach is not struck again.
    if (s > maxEngageDistance * maxEngageDistance || !t->isAlive()) {
        SwitchState(MobState::ReturnToStartPosition);
        return;
    }
    if (s < attackRange2) {
        AttackIfRested(attackDelay, lastAttackTime);
        return;
    }
    // Aims 2 units short of the target on the creature's own side: from x = 0 towards a target at
    // x = 10 it walks to x = 8. With a positive attack range the return above has caught a zero
    // distance, which could not be normalized.
    MoveTo(point + glm::normalize(away) * kStopShort);
}

void NetworkMob::AttackIfRested(float attackDelay, float& lastAttackTime) {
    float now = Now();
    if (!(now - lastAttackTime > attackDelay)) return;
    lastAttackTime = now;
    if (AnimatorSync* sync = thisNetAnimator.get()) sync->SetTrigger("Attack");
    CallLater("DamageTarget", kAttackHitDelay);
}

bool NetworkMob::ReleaseTarget(ILivingEntity* entity) {
    // A null entity is turned away first, so it cannot pass for a match with an empty target.
    if (!entity || !(target == entity)) return false;
    target = LivingRef();
    return true;
}

void NetworkMob::HitTarget(int damage) {
    // Read afresh when the delayed call arrives, so a target released since the attack began takes
    // no damage.
    ILivingEntity* t = target.get();
    if (!t) return;
    NetworkDamageTaker* zone = t->GetTransform().object().FindInChildren<NetworkDamageTaker>(true);
    WorldState* world = WorldState::instance();
    if (zone && world) world->MobDamagesPlayer(zone, this, damage);
}

void NetworkMob::ReturnToStart() {
    Vec3 d = initialPosition - transform().position();
    // Home counts as reached within 1 unit. Until then each tick repeats the order to walk.
    if (glm::dot(d, d) > 1)
        MoveTo(initialPosition);
    else
        SwitchState(MobState::Idle);
}

void NetworkMob::RegisterSoundEvents(const SoundField* attackStart, const SoundField* attackHit,
                                     const SoundField* hit, const SoundField* death) {
    // The lambda keeps the field's address, which stays valid because the species pass members of
    // this same object.
    for (auto [event, field] :
         {std::pair{"AttackStartEvent", attackStart}, std::pair{"AttackHitEvent", attackHit},
          std::pair{"HitEvent", hit}, std::pair{"DeathEvent", death}})
        RegisterMethod(event, [this, field] {
            if (field) PlayOnce(*field);
        });
}

void NetworkMob::PlayOnce(const std::shared_ptr<const AudioClip>& clip) {
    AudioSource* source = thisAudioSource.get();
    if (source && clip) source->PlayOnce(*clip);
}

bool NetworkMob::PickPointInBiome(const Biome* biome, Vec3& destination) {
    if (!biome || !agent || !env) return false;
    for (int i = 0; i < kBiomeAttempts; ++i) {
        Vec3 candidate = transform().position() + runtime().random().InBall() * kBiomeSearchRadius;
        Vec3 voxel = env->ToVoxel(candidate);
        // Biomes are compared by address, so the one passed in must come from this world's
        // content, as FindBiome in the template code takes it.
        if (env->GetBiome(voxel) != biome) continue;
        // A point no creature can stand on (deep water, no room under a roof) could never be
        // reached: each walk to it would search its whole way in vain, and a hunter would stay
        // on the hunt for ever.
        const Vec3 ground(voxel.x, env->GetTerrainHeight(voxel), voxel.z);
        IVec3 cell;
        if (!env->FindStandingCell(ground, cell)) continue;
        destination = Vec3(candidate.x, ground.y, candidate.z);
        return true;
    }
    // destination is left unwritten here, so the caller keeps its former value.
    return false;
}

bool NetworkMob::HearsPlayerNoise(const Vec3& soundSourcePosition, ILivingEntity* shooter) const {
    // The cast gives null for a null shooter as well, so noise without a known shooter is ignored.
    if (!dynamic_cast<NetworkPlayer*>(shooter)) return false;
    Vec3 d = soundSourcePosition - transform().position();
    return glm::dot(d, d) < kHearingDistance2;
}

void NetworkMob::ChargeAtLoudSound(const Vec3& soundSourcePosition, ILivingEntity* shooter) {
    // A creature already fighting keeps its target, whatever it hears.
    if (MobStateExtensions::InCombat(mobState) || !HearsPlayerNoise(soundSourcePosition, shooter)) return;
    target = shooter;
    SwitchState(MobState::EngagingPlayerMelee);
}

void NetworkMob::SteerTowards(const Vec3& direction, float maxDegrees) {
    float length = glm::length(direction);
    if (length < 1e-6f) return;  // no way to face: keep the heading
    Vec3 from = transform().forward();
    Vec3 to = direction / length;
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN; the
    // clamp prevents that.
    float angle = glm::degrees(std::acos(std::clamp(glm::dot(from, to), -1.0f, 1.0f)));
    Vec3 heading = to;
    // A smaller angle is covered in one go. With a limit of 30, a direction 90 degrees off turns
    // the creature by 30 and leaves 60 for later calls.
    if (angle > maxDegrees) {
        Vec3 axis = glm::cross(from, to);
        // Facing straight away: any axis across the heading turns it.
        if (glm::length(axis) < 1e-6f)
            axis = glm::cross(from, std::abs(from.y) < 0.9f ? math::Up : math::Right);
        heading = math::RotationAbout(maxDegrees, axis) * from;
    }
    transform().SetRotation(math::FacingRotation(heading));
}

void NetworkMob::OnRemove() {
    // Set only on a server that had a WorldState at start-up, so a client's copy does not try to
    // unregister.
    if (!registered_) return;
    if (WorldState* world = WorldState::instance()) world->UnregisterMob(this);
}

}  // namespace gh
