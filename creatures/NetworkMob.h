#pragma once
// Base of every creature: replicated health, the start-up that waits for walkable ground, the
// state-machine tick every updateInterval seconds, state changes at most once a second, walking
// by navigation agent, damage, death and sinking. Its logic runs on the server only; a client's
// copy switches itself off once the species' set-up has run and only shows what arrives.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "combat/Loot.h"
#include "creatures/MobState.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/net/NetComponent.h"
#include "world/ILivingEntity.h"
#include "world/LivingRef.h"

namespace gh {

class Animator;
class AnimatorSync;
class AudioClip;
class AudioSource;
class NavAgent;
class PhysicsBody;
class VoxelWorld;
struct Biome;
struct Template;

class NetworkMob : public NetComponent, public ILivingEntity {
public:
    NetworkMob();

    // ---- Settings and state, in the order the class declares them.
    float updateInterval = 1;
    int maxHealth = 100;
    const Template* meat = nullptr;  // left where the creature died; may be absent
    int scoreByKill = 100;
    int scoreByHit = 10;

private:
    Replicated<int32_t> health{this, 100};

public:
    std::vector<Loot> loot;  // rolled at death, row by row
    std::string screenName = "Mob";
    MobState mobState = MobState::Idle;
    LivingRef target;
    float maxEngageDistance = 50;
    float maxEngageMeleeDistance = 10;
    bool usesNavMesh = false;
    std::string userTag;
    Vec3 initialPosition{0, 0, 0};
    Ref<Animator> thisAnimator;
    Ref<AnimatorSync> thisNetAnimator;
    Ref<PhysicsBody> thisRigidBody;
    Ref<NavAgent> agent;
    VoxelWorld* env = nullptr;
    Ref<AudioSource> thisAudioSource;
    bool isReady = false;
    // The creature's class as its template names it (e.g. "NetworkPig"), for reports and logs.
    std::string species;

    // ---- Living being.
    void ReceiveDamage(int damage, ILivingEntity* attacker) override;
    bool isAlive() const override { return health.get() > 0; }
    float GetHealthPercentage() const override;
    Transform& GetTransform() override { return transform(); }
    void IncreaseScore(int) override {}
    void Disengage(ILivingEntity*) override {}
    std::string GetScreenName() const override { return screenName; }
    int GetScoreByHit() const override { return scoreByHit; }
    int GetScoreByKill() const override { return scoreByKill; }

    // A gunshot or blast at soundSourcePosition, by shooter (may be null). Server only.
    virtual void NotifyLoudSound(const Vec3& soundSourcePosition, ILivingEntity* shooter);

    // Refused within a second of the last accepted change; an accepted change acts at once.
    void SwitchState(MobState newState);
    // Sends the agent there, when there is one standing on walkable ground.
    void MoveTo(const Vec3& destination);
    // The target is set and still in the scene; its health is not looked at.
    bool targetIsValid() const { return bool(target); }
    // Rolls the loot table and drops what comes up around the creature (server).
    void DropLoot();
    int32_t healthValue() const { return health.get(); }
    // Name of the item in the creature's hand as every copy knows it; empty without one.
    virtual std::string HandItemName() const { return {}; }
    float lastStateChangeTime() const { return lastStateChange; }
    // Where in its interval a creature with this id ticks, in [0, 1): a fixed spread over ids.
    static float TickPhase(uint64_t id);

    void OnBegin() override;
    void OnRemove() override;

protected:
    // Species set-up; runs on every copy, before a client's copy is switched off.
    virtual void InitMob() {}
    // One tick of the species' state machine (server).
    virtual void ManageState() = 0;

    // ---- Steps several species share, with their own constants.
    // The nearest player closer than distance becomes the target; true when there is one.
    bool TakeNearestPlayer(float distance);
    // Closes in on the target raised by `raise`; within the squared distance attackRange2 it
    // attacks when more than attackDelay seconds have passed, and "DamageTarget" follows.
    void PursueInMelee(float raise, float attackRange2, float attackDelay, float& lastAttackTime);
    // Attacks when strictly more than attackDelay seconds have passed since the last attack:
    // the "Attack" trigger now, "DamageTarget" half a second later.
    void AttackIfRested(float attackDelay, float& lastAttackTime);
    // Clears the target when it is `entity`; true when it was.
    bool ReleaseTarget(ILivingEntity* entity);
    // The hit of "DamageTarget": the target's first hit zone takes the damage.
    void HitTarget(int damage);
    // Walks home, and stands idle once there.
    void ReturnToStart();
    // Plays a species' sound once on the creature's audio source (animation events).
    void PlayOnce(const std::shared_ptr<const AudioClip>& clip);
    using SoundField = std::shared_ptr<const AudioClip>;
    // The animation events "AttackStartEvent", "AttackHitEvent", "HitEvent" and "DeathEvent" each
    // play the clip the field holds when the event comes, once; a null field: the event does nothing.
    void RegisterSoundEvents(const SoundField* attackStart, const SoundField* attackHit,
                             const SoundField* hit, const SoundField* death);
    // A random point of the biome within 50 units, on ground a creature can stand on; false when
    // none was found.
    bool PickPointInBiome(const Biome* biome, Vec3& destination);
    // Whether the noise was a player's and went off within 50 units of the creature.
    bool HearsPlayerNoise(const Vec3& soundSourcePosition, ILivingEntity* shooter) const;
    // Out of combat, a player's noise within 50 units makes that player the target to charge.
    void ChargeAtLoudSound(const Vec3& soundSourcePosition, ILivingEntity* shooter);
    // For creatures that move themselves: turns the forward axis towards `direction` by at most
    // maxDegrees, keeping up as close to up as it can.
    void SteerTowards(const Vec3& direction, float maxDegrees);
    // Destroys the creature on every peer.
    void RemoveEverywhere();

private:
    float lastStateChange = 0;
    bool registered_ = false;

    Routine WaitForWalkableGround();
    void StartTicking();
    Routine BecomeDust();
    void DoSomething();
    float Now() const;
};

}  // namespace gh
