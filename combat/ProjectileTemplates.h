#pragma once
// The templates of the flying projectiles, registered on every peer.
namespace gh {

class TemplateRegistry;

class ProjectileTemplates {
public:
    // The pickup an arrow leaves where it sticks: the arrow item's own template.
    static constexpr const char* kArrowPickup = "Items/Arrow";

    static void Register(TemplateRegistry& templates);
};

}  // namespace gh
