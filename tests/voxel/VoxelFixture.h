#pragma once
// A runtime with a voxel world on the source tree's content, a non-zero pivot, and a small
// initial area so tests stay fast.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/voxel/Content.h"
#include "platform/voxel/VoxelWorld.h"
#include "tests/support/QuietOptions.h"
#include "tests/support/SourceContent.h"

namespace gh::test {

inline const Vec3 kTestPivot{1000.25f, 0, -517.5f};

struct WorldHolder {
    Runtime rt;
    RuntimeScope scope{rt};
    VoxelWorld* world = nullptr;
    explicit WorldHolder(Vec3 pivot = kTestPivot, int initialArea = 0, std::string name = "voxel")
        : rt(QuietOptions(std::move(name))) {
        SourceContent();
        SceneObject& o = rt.scene().CreateObject("World");
        world = &o.AddComponent<VoxelWorld>();
        world->SetPivot(pivot);
        world->initialAreaChunks = initialArea;
        world->unloadDistantChunks = false;
    }
};

}  // namespace gh::test
