#include "player/NetworkPlayer.h"

#include <algorithm>

#include "platform/engine/Log.h"
#include "world/WorldState.h"

namespace gh {

void NetworkPlayer::OnStartServer() {
    if (WorldState* world = WorldState::instance()) world->RegisterPlayer(this);
}

void NetworkPlayer::OnStopServer() {
    if (WorldState* world = WorldState::instance()) world->UnregisterPlayer(this);
}

void NetworkPlayer::ReceiveDamage(int, ILivingEntity*) {
    // Damage lands in the survival health bar of the same object; without one there is nothing
    // to lower (the replicated health is not the player's life).
    LogWarning("ReceiveDamage: player '" + playerName.get() + "' has no health bar");
}

float NetworkPlayer::GetHealthPercentage() const {
    if (maxHealth <= 0) return 0;
    return std::clamp(float(health.get()) / float(maxHealth), 0.0f, 1.0f);
}

void NetworkPlayer::IncreaseScore(int amount) {
    if (!isServer()) {
        LogWarning("IncreaseScore called without an active server");
        return;
    }
    score = score.get() + amount;
}

}  // namespace gh
