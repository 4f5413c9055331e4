#pragma once
// The templates of the projectiles, registered on every peer: the arrow, and the bomb item's
// pickup that can explode.
namespace gh {

class TemplateRegistry;

class ProjectileTemplates {
public:
    // The pickup an arrow leaves where it sticks: the arrow item's own template.
    static constexpr const char* kArrowPickup = "Items/Arrow";
    static constexpr const char* kBomb = "Items/Bomb";

    // After the item templates: the bomb's replaces the plain pickup of the bomb item.
    static void Register(TemplateRegistry& templates);
};

}  // namespace gh
