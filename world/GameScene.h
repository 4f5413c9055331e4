#pragma once
// Builds the game's scene in a runtime: the network manager object, the world object with its
// voxel world, the main camera, the main menu's screen and the templates every peer shares.
// Every peer (server, host, client, bot) builds the same scene.
#include <memory>
#include <vector>

#include "platform/engine/Math.h"

namespace gh {

class Runtime;
class Content;
class CustomNetworkManager;
class MainMenu;
class WorldState;

struct GameSceneOptions {
    Vec3 pivot{0, 0, 0};               // the voxel world's horizontal pivot
    std::shared_ptr<Content> content;  // null: the process's default content
    float piranhaSpawnProbability = 0.1f;
    bool withMenu = true;
    int initialAreaChunks = 2;         // chunk columns around the origin generated at start
    bool animals = true;               // local animals around this process's player
    std::vector<Vec3> spawnPositions;  // of the scene's "spawnPoint"; none: start positions on the beach
    bool creatureSpawners = true;      // the world's spawners from the content
};

class GameScene {
public:
    static constexpr uint64_t kWorldSceneId = 1;
    static constexpr int kCharacterCount = 4;

    struct Parts {
        CustomNetworkManager* manager = nullptr;
        WorldState* world = nullptr;
        MainMenu* menu = nullptr;
    };

    static Parts Build(Runtime& runtime, const GameSceneOptions& options = {});
    static void RegisterTemplates(Runtime& runtime, const Content* content);
};

}  // namespace gh
