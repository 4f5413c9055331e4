#pragma once
// A server and one client with the game's scene, and a still target hanging in the air on the
// server: a living being with two hit zones on the line an arrow flies along, the one met first
// listed second, so only the zone actually touched gives its multiplier.
#include <algorithm>
#include <string>

#include "platform/engine/Scene.h"
#include "platform/engine/SphereCollider.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/NetObject.h"
#include "platform/voxel/FirstPersonController.h"
#include "tests/world/PlayerCluster.h"
#include "world/NetworkDamageTaker.h"

namespace gh::test {

class Dummy : public Component, public ILivingEntity {
public:
    int health = 100;
    int hits = 0;
    ILivingEntity* lastAttacker = nullptr;
    void ReceiveDamage(int damage, ILivingEntity* attacker) override {
        health -= damage;
        ++hits;
        lastAttacker = attacker;
    }
    bool isAlive() const override { return health > 0; }
    float GetHealthPercentage() const override { return std::clamp(float(health) / 100, 0.0f, 1.0f); }
    Transform& GetTransform() override { return transform(); }
    void IncreaseScore(int) override {}
    void Disengage(ILivingEntity*) override {}
    std::string GetScreenName() const override { return "Dummy"; }
    int GetScoreByHit() const override { return 7; }
    int GetScoreByKill() const override { return 70; }
};

inline void AddZone(SceneObject& parent, const char* name, const Vec3& at, float multiplier) {
    SceneObject& zone = parent.scene().CreateObject(name, &parent);
    zone.transform().SetLocalPosition(at);
    zone.AddComponent<SphereCollider>().radius = 0.3f;
    zone.AddComponent<NetworkDamageTaker>().damageMultiplier = multiplier;
}

// The dummy faces -z: its front zone (multiplier 2) at z -0.4, its back zone (1) at z +0.4.
inline void BuildDummy(SceneObject& o) {
    o.AddComponent<Dummy>();
    AddZone(o, "Back", {0, 0, 0.4f}, 1);
    AddZone(o, "Front", {0, 0, -0.4f}, 2);
}

class ProjectileFixture : public ::testing::Test {
protected:
    PlayerCluster game{1};

    void SetUp() override {
        game.server().templates().Register("Dummy", BuildDummy);
        ASSERT_TRUE(game.JoinAll());
        game.StepSeconds(0.5f);
    }

    // A point high above the starting area, clear of the terrain.
    Vec3 Sky(const Vec3& offset = Vec3(0)) {
        RuntimeScope scope(game.server());
        VoxelWorld* voxels = GameCluster::Voxels(game.server());
        Vec3 voxel(4, 0, 4);
        voxel.y = voxels->GetTerrainHeight(voxel) + 40;
        return voxels->ToScene(voxel) + offset;
    }
    // Registered as a creature, so area damage and noises reach it.
    Dummy* SpawnDummy(const Vec3& at) {
        RuntimeScope scope(game.server());
        Dummy* dummy = game.server().templates().Spawn("Dummy", at)->GetComponent<Dummy>();
        GameCluster::World(game.server())->RegisterMob(dummy);
        return dummy;
    }
    // The client's player hovering at a point, heard by the server.
    void Hover(const Vec3& at) {
        {
            RuntimeScope scope(game.client(0));
            game.Own(0)->fpController->flying = true;
            game.Own(0)->fpController->MoveTo(at);
        }
        game.Step(20);
    }
    template <class T>
    size_t Count(Runtime& rt) {
        RuntimeScope scope(rt);
        return rt.scene().FindComponents<T>(true).size();
    }
};

}  // namespace gh::test
