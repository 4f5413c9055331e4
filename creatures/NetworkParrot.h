#pragma once
// A bird that circles its spawn point high above the ground, steering itself every frame; once
// hurt it stops steering and flies straight on.
#include <memory>

#include "creatures/NetworkMob.h"

namespace gh {

class NetworkParrot : public NetworkMob {
public:
    NetworkParrot();

    float maxAltitude = 50;  // above the ground, water counted
    float flySpeed = 60;     // horizontal, units per second
    float ascendSpeed = 20;  // vertical, units per second
    float steerSpeed = 30;   // degrees per second
    float flyRadius = 100;   // of the circle around the spawn point
    std::shared_ptr<const AudioClip> hitSoundEffect;
    std::shared_ptr<const AudioClip> deathSoundEffect;
    float lastAltitudeCheckTime = 0;
    float targetAltitude = 0;
    Vec3 flyDirection{1, 1, 1};

    void OnFrame() override;

protected:
    void InitMob() override;
    void ManageState() override;

private:
    void Fly();
};

}  // namespace gh
