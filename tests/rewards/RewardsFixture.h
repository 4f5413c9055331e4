/*
 * Gives each test a fresh runtime in which adverts load, show and pay out on a script. The service
 * owns the provider and the scene owns the world and manager, so the fixture keeps plain pointers
 * to them for tests to steer and inspect. The provider must be set before the manager is added,
 * and two frames then run so the test starts with the manager up.
 */
#pragma once
// A runtime with a small voxel world, the advert manager on "ADVERTMANAGER" and a scripted
// advertising service, stepped at 60 frames a second.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/services/AdvertService.h"
#include "platform/services/AnalyticsService.h"
#include "platform/services/ScriptedAdvertProvider.h"
#include "platform/voxel/LocalInventory.h"
#include "platform/voxel/VoxelWorld.h"
#include "rewards/AdvertManager.h"
#include "tests/support/QuietOptions.h"
#include "tests/support/SourceContent.h"

namespace gh::test {

struct RewardsFixture : ::testing::Test {
    Runtime rt{QuietOptions("rewards")};
    RuntimeScope scope{rt};
    VoxelWorld* world = nullptr;
    ScriptedAdvertProvider* provider = nullptr;
    AdvertManager* manager = nullptr;

    void SetUp() override {
        SourceContent();
        SceneObject& w = rt.scene().CreateObject("World");
        world = &w.AddComponent<VoxelWorld>();
        world->initialAreaChunks = 0;
        auto scripted = std::make_unique<ScriptedAdvertProvider>();
        // The pointer is taken before ownership moves to the service, and is good only while this
        // provider stays set.
        provider = scripted.get();
        AdvertService::Current().SetProvider(std::move(scripted));
        manager = &rt.scene().CreateObject("ADVERTMANAGER").AddComponent<AdvertManager>();
        Frames(2);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) rt.Step(1.0f / 60);
    }
    // Adding a half rounds to the nearest frame: 2.5 s gives 150 and 0.2 s gives 12, even if the
    // product falls just short.
    void Seconds(float s) { Frames(int(s * 60 + 0.5f)); }
    float InventoryTnt() {
        return world->localInventory().GetItemQuantity(world->FindItem(LocalInventory::kTntItem));
    }
    bool SentEvent(const std::string& name) {
        for (const auto& e : AnalyticsService::Current().recent())
            if (e.name == name) return true;
        return false;
    }
};

}  // namespace gh::test
