#pragma once
// The spawn positions of the scene, on the scene object "spawnPoint". Start-up and the restart
// after death put the player at the first one.
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace gh {

class SceneObject;

class spawPoint : public Component {
public:
    static constexpr const char* kObjectName = "spawnPoint";

    std::vector<Vec3> transform;  // setting: scene positions

    // The first position of the scene's "spawnPoint", if there is one.
    static bool FirstPosition(Vec3& out);
};

}  // namespace gh
