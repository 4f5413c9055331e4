#pragma once
// A lit TNT charge: a 2.5 s fuse, then for 2.5 s a blast every frame that empties the voxel at
// the charge and damages the voxels around it, with a camera shake; then it removes itself.
// Every peer shows the fuse, the blast effect and the shake; only the server blasts its voxel
// world (the crater reaches the clients as changed chunks) and removes the charge.
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/PerRuntime.h"
#include "platform/engine/Routine.h"
#include "platform/net/NetComponent.h"

namespace gh {

class VoxelWorld;

class tntPatlat : public NetComponent {
public:
    static constexpr float kFuseSeconds = 2.5f;
    static constexpr float kBlastEffectSeconds = 2.8f;
    static constexpr float kLifeSeconds = 5;
    static constexpr int kBlastDamage = 2;
    static constexpr float kBlastRadius = 5;
    static constexpr float kShakeSeconds = 0.16f;

    std::vector<ObjectHandle> patlama;  // setting: 0 the lit fuse, 1 the blast
    float sure = 0;
    VoxelWorld* env = nullptr;

    void OnBegin() override;
    void OnFrame() override;
    void OnRemove() override;

private:
    Routine TNTPatlat(Vec3 position);
    Routine Shake(float duration);
    void SetEffect(size_t index, bool on);

    void EndShake();

    bool removing_ = false;
    int ownShakes_ = 0;
    // Overlapping shakes share one rest position of the camera, so it returns there at the end.
    static inline PerRuntime<int> shaking_{0};
    static inline PerRuntime<Vec3> cameraRest_{Vec3(0)};
};

}  // namespace gh
