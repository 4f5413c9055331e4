#pragma once
// Everything that can be damaged and scored: players and creatures meet in combat only through
// this contract. A holder may keep a null reference (no attacker given, no target set).
#include <string>

namespace gh {

class Transform;

class ILivingEntity {
public:
    virtual ~ILivingEntity() = default;

    // Applies damage (already multiplied by the hit zone); attacker may be null. Server only.
    virtual void ReceiveDamage(int damage, ILivingEntity* attacker) = 0;
    // Health above zero.
    virtual bool isAlive() const = 0;
    // Health as a fraction in [0, 1], for life bars.
    virtual float GetHealthPercentage() const = 0;
    // The entity's scene node: position, aim, and the root of its hit zones.
    virtual Transform& GetTransform() = 0;
    virtual void IncreaseScore(int amount) = 0;
    // This entity has just killed target and should stop pursuing it.
    virtual void Disengage(ILivingEntity* target) = 0;
    virtual std::string GetScreenName() const = 0;
    virtual int GetScoreByHit() const = 0;
    virtual int GetScoreByKill() const = 0;
};

}  // namespace gh
