// WorldState's damage routing: hit zones, area damage, creatures' hits on players, noise, the
// score and the top-players table.
#include <algorithm>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "player/NetworkPlayer.h"
#include "world/LoudSound.h"
#include "world/NetworkDamageTaker.h"
#include "world/WorldState.h"

namespace gh {

namespace {
// Refuses server-only operations elsewhere: the caller returns at once when this is false, and the
// log line names the operation that was tried.
bool RequireServer(const WorldState& world, const char* operation) {
    if (world.isServer()) return true;
    LogWarning(std::string(operation) + " called without an active server");
    return false;
}

// Linear fall-off: full damage at the centre, none at or beyond the radius.
int FallOff(const Vec3& at, const Vec3& center, float distance, float damage) {
    // A radius of zero or less gives factor 0 before any division. With radius 8 and damage 40, a
    // target 2 away gets factor 0.75 and so 30. The cast drops fractions, so a result below 1
    // becomes 0, which AreaDamage treats as no hit.
    float factor = distance > 0 ? std::clamp(1 - glm::length(at - center) / distance, 0.0f, 1.0f) : 0.0f;
    return int(factor * damage);
}

// One zone stands for the whole body, so a blast hits a being once, however many zones it has.
NetworkDamageTaker* FirstZone(ILivingEntity& being) {
    return being.GetTransform().object().FindInChildren<NetworkDamageTaker>(true);
}
}  // namespace

// A creature's death gives no line, as the cast is then null. The callers must have checked that
// the victim really died.
void WorldState::AnnounceKill(ILivingEntity* victim, ILivingEntity* attacker) {
    // A blast without a thrower has no killer to name: no line.
    if (!attacker || !dynamic_cast<NetworkPlayer*>(victim)) return;
    SendMessageToAllPlayers(victim->GetScreenName() + " was killed by " + attacker->GetScreenName() + ".");
}

// Applies one hit and pays the attacker for it. A target that is already dead is left alone, so a
// kill is scored and announced once.
void WorldState::CharacterGetDamage(NetworkDamageTaker* damageTaker, ILivingEntity* attacker,
                                    int damageAmount) {
    if (!RequireServer(*this, "CharacterGetDamage") || !damageTaker) return;
    ILivingEntity* being = damageTaker->entity.get();
    if (!being || !being->isAlive()) return;
    // The refs are taken before the hit and read again after it, because the hit may remove either
    // being. A vanished victim ends the method before any score is given.
    LivingRef kept(being);
    LivingRef hitter(attacker);
    damageTaker->ApplyDamage(damageAmount, attacker);
    being = kept.get();
    attacker = hitter.get();
    if (!being) return;
    // The last hit pays the kill score in place of the hit score, not both.
    if (being->isAlive()) {
        if (attacker) attacker->IncreaseScore(being->GetScoreByHit());
    } else {
        if (attacker) attacker->IncreaseScore(being->GetScoreByKill());
        AnnounceKill(being, attacker);
    }
    // Needed even without an attacker, because a death changes the victim's colour in the table.
    RebuildTopPlayers();
    if (auto* player = dynamic_cast<NetworkPlayer*>(attacker))
        player->RpcShowTargetLifebarIndicator(NetRef(&being->GetTransform().object()),
                                              damageTaker->damageMultiplier);
}

// Players first, then creatures. Both go through CharacterGetDamage, so blast hits score like
// direct ones. The attacker is not left out of the targets.
void WorldState::AreaDamage(const Vec3& center, float distance, float damage, ILivingEntity* attacker) {
    if (!RequireServer(*this, "AreaDamage")) return;
    LivingRef hitter(attacker);
    // The registry may be re-sorted by each hit's table rebuild: work on the players of the start.
    std::vector<Ref<NetworkPlayer>> players = networkPlayers;
    for (const Ref<NetworkPlayer>& ref : players) {
        NetworkPlayer* player = ref.get();
        if (!player) continue;
        int amount = FallOff(player->transform().position(), center, distance, damage);
        if (amount < 1) continue;
        if (NetworkDamageTaker* zone = FirstZone(*player)) CharacterGetDamage(zone, hitter.get(), amount);
    }
    // Copied as well, so that a hit or an alert that changes the list cannot upset this loop.
    std::vector<LivingRef> creatures = networkMobs;
    for (const LivingRef& ref : creatures) {
        ILivingEntity* creature = ref.get();
        if (!creature) continue;
        int amount = FallOff(creature->GetTransform().position(), center, distance, damage);
        // An amount of 0 skips only the damage: the alert below still goes to creatures outside
        // the radius.
        if (amount >= 1)
            if (NetworkDamageTaker* zone = FirstZone(*creature))
                CharacterGetDamage(zone, hitter.get(), amount);
        // Read again, since the hit above may have killed or removed the creature.
        if (ILivingEntity* still = ref.get(); still && still->isAlive())
            AlertCreature(still, center, hitter.get());
    }
}

// Unlike CharacterGetDamage, this pays no score and shows no lifebar. It does more than apply the
// damage only when the hit changes whether the target is alive.
void WorldState::MobDamagesPlayer(NetworkDamageTaker* damageTaker, ILivingEntity* attacker,
                                  int damageAmount) {
    if (!RequireServer(*this, "MobDamagesPlayer") || !damageTaker) return;
    LivingRef target = damageTaker->entity;
    LivingRef hitter(attacker);
    // Must be read before the hit: a target that was already dead then compares equal afterwards
    // and is not announced again.
    bool wasAlive = target && target->isAlive();
    damageTaker->ApplyDamage(damageAmount, attacker);
    ILivingEntity* victim = target.get();
    if (!victim || victim->isAlive() == wasAlive) return;
    if (ILivingEntity* creature = hitter.get()) creature->Disengage(victim);
    AnnounceKill(victim, hitter.get());
}

// Alerts every living creature in the registry. Distance is not checked here; the position travels
// with the sound.
void WorldState::NotifyShoot(const Vec3& soundSourcePosition, ILivingEntity* shooter) {
    if (!RequireServer(*this, "NotifyShoot")) return;
    std::vector<LivingRef> creatures = networkMobs;
    for (const LivingRef& ref : creatures)
        if (ILivingEntity* creature = ref.get(); creature && creature->isAlive())
            AlertCreature(creature, soundSourcePosition, shooter);
}

// The handler is found by its name as a string, so renaming it means changing this text too. The
// shooter may be null.
void WorldState::AlertCreature(ILivingEntity* creature, const Vec3& position, ILivingEntity* shooter) {
    creature->GetTransform().object().CallOnObject("NotifyLoudSound", LoudSound{position, LivingRef(shooter)},
                                                   false);
}

// Highest score first, with empty refs last. The strict comparison makes equal scores unordered,
// as the sort requires.
bool WorldState::ScoreSort(const Ref<NetworkPlayer>& a, const Ref<NetworkPlayer>& b) {
    int sa = a ? a->score.get() : INT32_MIN, sb = b ? b->score.get() : INT32_MIN;
    return sa > sb;
}

// Drops empty refs first, so the loops below can use each ref unchecked. It also reorders
// networkPlayers itself, so a loop that can lead here must run over a copy.
void WorldState::RebuildTopPlayers() {
    sb.clear();
    std::erase_if(networkPlayers, [](const Ref<NetworkPlayer>& p) { return !p; });
    if (networkPlayers.size() < 2) return;
    sb += "<color=green>Top Players</color>\n";
    // Stable: players with equal scores keep their order, or the table would change (and go to
    // every player again) at each rebuild.
    std::stable_sort(networkPlayers.begin(), networkPlayers.end(), ScoreSort);
    // Appended piece by piece into the text's kept buffer: no line is built on its own.
    for (const Ref<NetworkPlayer>& ref : networkPlayers) {
        NetworkPlayer* p = ref.get();
        bool alive = p->isAlive();
        // A dead player with score 3 gives "<color=red>name: 3</color>", a living one just "name:
        // 3".
        if (!alive) sb += "<color=red>";
        sb += p->playerName.get();
        sb += ": ";
        sb += std::to_string(p->score.get());
        if (!alive) sb += "</color>";
        sb += '\n';
    }
    // The table goes out only when its text differs from the last one sent.
    if (sb == previousTopPlayers) return;
    previousTopPlayers = sb;
    for (const Ref<NetworkPlayer>& ref : networkPlayers) ref->NotifyTopPlayersChange(sb);
}

}  // namespace gh
