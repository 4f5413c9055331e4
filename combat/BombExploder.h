#pragma once
// A bomb: an item pickup that can also explode. A thrown bomb is armed with a fuse; any bomb
// explodes at once when it bumps into a character or creature. The blast breaks the voxels
// around it and damages every being within its radius with linear fall-off, the thrower
// included; a bomb nobody threw credits nobody.
#include <string>

#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/net/NetComponent.h"
#include "world/LivingRef.h"

namespace gh {

class BombExploder : public NetComponent {
public:
    static constexpr float kRemoveDelay = 1;
    static constexpr int kBurstParticles = 50;
    static constexpr float kBurstIntensity = 10;

    BombExploder();

    ObjectHandle sparks;  // the burning fuse; hidden while the bomb is not armed
    int damageRadius = 5;
    int damage = 100;
    std::string explosionSound;  // clip played on every client at the blast
    bool isArmed = false;        // set by the server before spawning
    float countdown = 5;
    LivingRef owner;  // the thrower; absent for bombs nobody threw
    bool hasExploded = false;
    ObjectHandle model;  // what shows the bomb; hidden by the blast

    BroadcastCall<Vec3> RpcExplode{this, "RpcExplode", &BombExploder::OnRpcExplode};

    // Server only.
    void Explode();

    void OnStartServer() override;
    void OnContactBegin(const Contact& contact) override;

private:
    void OnRpcExplode(const Vec3& position);
    void DestroyWithDelay();
};

}  // namespace gh
