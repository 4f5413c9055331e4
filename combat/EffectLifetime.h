#pragma once
// A networked effect (muzzle flash, blood) that the server removes from every peer a while after
// it appeared, whoever made it and whether or not its maker is still there.
#include "platform/engine/Component.h"

namespace gh {

class EffectLifetime : public Component {
public:
    static constexpr const char* kMuzzleFlash = "MuzzleFlash";
    static constexpr const char* kBloodParticles = "BloodParticles";
    static constexpr float kMuzzleFlashSeconds = 4;
    static constexpr float kBloodSeconds = 2;

    float seconds = 1;  // setting

    // The effect templates, each a networked object with its lifetime.
    static void RegisterTemplates(class TemplateRegistry& templates);

    EffectLifetime();
    void OnBegin() override;
};

}  // namespace gh
