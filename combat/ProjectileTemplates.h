#pragma once
// The templates of the projectiles and their effects, registered on every peer: the arrow, the
// blood where an arrow wounds, and the bomb item's pickup that can explode.
namespace gh {

class TemplateRegistry;

class ProjectileTemplates {
public:
    static constexpr const char* kBlood = "BloodParticles";
    // The pickup an arrow leaves where it sticks: the arrow item's own template.
    static constexpr const char* kArrowPickup = "Items/Arrow";
    static constexpr float kBloodSeconds = 2;
    static constexpr const char* kBomb = "Items/Bomb";

    // After the item templates: the bomb's replaces the plain pickup of the bomb item.
    static void Register(TemplateRegistry& templates);
};

}  // namespace gh
