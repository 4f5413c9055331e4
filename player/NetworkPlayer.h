#pragma once
// The networked player character. Every peer holds one copy of each player: the owner copy
// (the client whose player it is), the server copy (writes the replicated fields) and remote
// copies (show them).
#include <string>

#include "platform/net/NetComponent.h"
#include "world/ILivingEntity.h"

namespace gh {

class NetworkPlayer : public NetComponent, public ILivingEntity {
public:
    // Settings.
    int maxHealth = 100;
    int scoreByKill = 1000;
    int scoreByHit = 20;

    // Replicated, in wire order.
    Replicated<std::string> lastUsedItemName{this, ""};
    Replicated<std::string> playerName{this, ""};
    Replicated<int32_t> health{this, 100};
    Replicated<int32_t> currentItemKind{this, 0};
    Replicated<std::string> currentItemName{this, ""};
    Replicated<int32_t> score{this, -1};
    Replicated<std::string> topPlayers{this, ""};

    void OnStartServer() override;
    void OnStopServer() override;

    // ILivingEntity.
    void ReceiveDamage(int damage, ILivingEntity* attacker) override;
    bool isAlive() const override { return health.get() > 0; }
    float GetHealthPercentage() const override;
    Transform& GetTransform() override { return transform(); }
    void IncreaseScore(int amount) override;
    void Disengage(ILivingEntity*) override {}
    std::string GetScreenName() const override { return playerName.get(); }
    int GetScoreByHit() const override { return scoreByHit; }
    int GetScoreByKill() const override { return scoreByKill; }
};

}  // namespace gh
