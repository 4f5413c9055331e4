#include "world/GameScene.h"

#include <string>

#include "frontend/MainMenu.h"
#include "frontend/MainMenuScreen.h"
#include "frontend/ServerDiscoveryMenu.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/LanDiscovery.h"
#include "platform/net/NetObject.h"
#include "platform/net/TransformSync.h"
#include "platform/voxel/ChunkAnchor.h"
#include "platform/voxel/Content.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/NetworkPlayer.h"
#include "rewards/ServiceSettings.h"
#include "world/CustomNetworkManager.h"
#include "world/SimplePasswordAuthenticator.h"
#include "world/WorldState.h"

namespace gh {

namespace {

constexpr const char* kDefaultPlayer = "DefaultPlayer";
constexpr const char* kPiranha = "Piranha";

std::string CharacterTemplateName(int i) {
    return "Player" + std::to_string(i);
}

void BuildPlayer(SceneObject& o) {
    o.SetTag("Player");
    o.AddComponent<NetObject>();
    o.AddComponent<NetworkPlayer>();
    o.AddComponent<TransformSync>().fromOwner = true;
    // Keeps the chunks around the player loaded; a dedicated server switches it on at registration.
    ChunkAnchor& anchor = o.AddComponent<ChunkAnchor>();
    anchor.drawChunks = false;
    anchor.loadNearChunks = false;
}

}  // namespace

void GameScene::RegisterTemplates(Runtime& runtime) {
    TemplateRegistry& templates = runtime.templates();
    for (int i = 0; i < kCharacterCount; ++i) templates.Register(CharacterTemplateName(i), BuildPlayer);
    templates.Register(kDefaultPlayer, BuildPlayer);
    MainMenuScreen::RegisterTemplates(runtime);
    // The piranha's own logic comes with the creatures; until then it is a networked body.
    templates.Register(kPiranha, [](SceneObject& o) {
        o.AddComponent<NetObject>();
        o.AddComponent<TransformSync>();
    });
}

GameScene::Parts GameScene::Build(Runtime& runtime, const GameSceneOptions& options) {
    RuntimeScope scope(runtime);
    RegisterTemplates(runtime);
    TemplateRegistry& templates = runtime.templates();
    Scene& scene = runtime.scene();
    Parts parts;

    SceneObject& managerObject = scene.CreateObject("NetworkManager");
    managerObject.AddComponent<SimplePasswordAuthenticator>();
    managerObject.AddComponent<LanDiscovery>();
    managerObject.AddComponent<ServerDiscoveryMenu>().ServerButton = templates.Find("ServerButton");
    CustomNetworkManager& manager = managerObject.AddComponent<CustomNetworkManager>();
    for (int i = 0; i < kCharacterCount; ++i)
        manager.playerTemplates.push_back(templates.Find(CharacterTemplateName(i)));
    manager.playerTemplate = templates.Find(kDefaultPlayer);
    parts.manager = &manager;

    SceneObject& cameraObject = scene.CreateObject("Main Camera");
    cameraObject.SetTag("MainCamera");
    cameraObject.AddComponent<Camera>();

    SceneObject& worldObject = scene.CreateObject("World");
    VoxelWorld& voxels = worldObject.AddComponent<VoxelWorld>();
    if (options.content) voxels.SetContent(options.content);
    voxels.SetPivot(options.pivot);
    voxels.initialAreaChunks = options.initialAreaChunks;
    worldObject.AddComponent<NetObject>().presetId = kWorldSceneId;
    WorldState& world = worldObject.AddComponent<WorldState>();
    world.piranhaTemplate = templates.Find(kPiranha);
    world.piranhaSpawnProbability = options.piranhaSpawnProbability;
    parts.world = &world;

    if (options.withMenu) {
        std::shared_ptr<Content> content = options.content ? options.content : Content::Default();
        std::string error;
        ServiceSettings services = ServiceSettings::Load(content ? content->folder() : ".", error);
        if (!error.empty()) LogWarning("service settings: " + error + "; adverts and legal pages are off");
        parts.menu = &MainMenuScreen::Build(runtime, services);
    }
    return parts;
}

}  // namespace gh
