#pragma once
// Populates the ground around the player with local animals and roaming characters: every few
// seconds it drops one on natural ground near the player while fewer than its cap exist, and a
// tap on one within reach hurts it. Nothing of this reaches the network; a dedicated server,
// which shows no player, spawns none.
#include <set>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "survival/AnimalContent.h"

namespace gh {

struct Template;
class VoxelWorld;

class HumanManager : public Component {
public:
    static constexpr const char* kTag = "animal";
    static constexpr const char* kBloodTemplate = "Kan";
    static constexpr const char* kLabelName = "NameLabel";
    static constexpr const char* kTapButton = "Mouse0";

    std::vector<const Template*> animals;  // setting: the templates to spawn
    VoxelWorld* env = nullptr;
    bool _isStart = true;
    float _sure = 5;
    AnimalManagerSettings settings;     // setting
    std::set<std::string> spawnGround;  // setting: voxel type names spawned on
    Vec2 screenSize{1920, 1080};        // setting: the screen the taps' positions lie in

    void OnBegin() override;
    void OnFrame() override;
    void OnRemove() override;

    // Hurts the animal the ray from the main camera through the screen point meets, if within reach.
    void TapAt(const Vec2& screenPoint);

private:
    Routine SpawnAnimal();
    void OnInitialized() { _isStart = true; }
    void TapAttack();

    uint64_t initializedSubscription_ = 0;
};

}  // namespace gh
