#pragma once
// The templates of the flying projectiles and their effects, registered on every peer: the
// arrow and the blood where an arrow wounds.
namespace gh {

class TemplateRegistry;

class ProjectileTemplates {
public:
    static constexpr const char* kBlood = "BloodParticles";
    // The pickup an arrow leaves where it sticks: the arrow item's own template.
    static constexpr const char* kArrowPickup = "Items/Arrow";
    static constexpr float kBloodSeconds = 2;

    static void Register(TemplateRegistry& templates);
};

}  // namespace gh
