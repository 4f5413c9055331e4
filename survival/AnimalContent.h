#pragma once
// The local animals and roaming characters as data: each template's behaviour and body, the
// numbers of the manager that spawns them and the ground it spawns them on. Read from
// "animals.json" in the content folder.
#include <memory>
#include <string>
#include <vector>

namespace gh {

struct AnimalSettings {
    std::string templateName;
    std::string behaviour;  // "Terrestrial", "humanscrpt" or "humanterrestrial"
    float health = 10;
    float radius = 0.4f;
    float height = 1.5f;
    bool label = false;  // carries a "GUEST" name label
};

// How every animal moves: distances to the player, speeds, gravity and the lift of a hit.
struct AnimalMovement {
    float freezeDistance = 80;  // grounded beyond this, it stands still
    float grazeDistance = 20;
    float fleeDistance = 10;
    float walkSpeed = 1.5f;
    float fleeSpeed = 3;
    float gravity = 40;  // the fall accelerates at three times this
    float jumpSpeed = 18;
    float hitLift = 0.3f;
    float fallHeight = -10;  // removed below this height
};

struct AnimalManagerSettings {
    int cap = 14;  // no spawn starts while this many tagged objects exist
    float firstSpawnSeconds = 5;
    float spawnSeconds = 10;
    float retrySeconds = 2;  // after a draw on ground outside the list
    int spawnReach = 30;     // offsets are drawn from −reach to reach − 1
    float rayHeight = 50;
    float rayLength = 100;
    float tapRayLength = 16;
    float tapReach = 15;
    float removeDeadAfterSeconds = 3;
};

class AnimalContent {
public:
    static constexpr const char* kFileName = "animals.json";

    // Null with `error` naming the file and the entry when the file cannot be read.
    static std::shared_ptr<AnimalContent> Load(const std::string& folder, std::string& error);
    // The content folder's animals, read once per process; null (logged) when unreadable.
    static std::shared_ptr<AnimalContent> ForFolder(const std::string& folder);
    static bool KnowsBehaviour(const std::string& behaviour);

    const std::vector<AnimalSettings>& animals() const { return animals_; }
    const AnimalManagerSettings& manager() const { return manager_; }
    const AnimalMovement& movement() const { return movement_; }
    const std::vector<std::string>& spawnGround() const { return spawnGround_; }

private:
    std::vector<AnimalSettings> animals_;
    AnimalManagerSettings manager_;
    AnimalMovement movement_;
    std::vector<std::string> spawnGround_;
};

}  // namespace gh
