#include "world/GameScene.h"

#include <string>

#include "combat/ItemTemplates.h"
#include "combat/ProjectileTemplates.h"
#include "creatures/CreatureContent.h"
#include "creatures/CreatureTemplate.h"
#include "frontend/IngameMenu.h"
#include "frontend/IngameScreen.h"
#include "frontend/MainMenu.h"
#include "frontend/MainMenuScreen.h"
#include "frontend/ServerDiscoveryMenu.h"
#include "platform/engine/AudioClip.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Canvas.h"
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
#include "player/CharacterContent.h"
#include "player/PlayerTemplate.h"
#include "rewards/ServiceSettings.h"
#include "survival/AmbientSoundMixer.h"
#include "survival/MinimapController.h"
#include "survival/NoFogOnCamera.h"
#include "survival/TntCharges.h"
#include "survival/spawPoint.h"
#include "survival/tntPatlat.h"
#include "world/CustomNetworkManager.h"
#include "world/GameHud.h"
#include "world/SimplePasswordAuthenticator.h"
#include "world/WorldState.h"

namespace gh {

namespace {

constexpr const char* kDefaultPlayer = "DefaultPlayer";
constexpr const char* kPiranha = "Piranha";

std::string CharacterTemplateName(int i) {
    return "Player" + std::to_string(i);
}

// The biome ambience: three looping sources and the biomes they belong to.
void BuildAmbience(Scene& scene, const Content& content) {
    SceneObject& o = scene.CreateObject("AmbientSound");
    AmbientSoundMixer& mixer = o.AddComponent<AmbientSoundMixer>();
    auto loop = [&](const char* name) {
        AudioSource& s = scene.CreateObject(name, &o).AddComponent<AudioSource>();
        s.clip = std::make_shared<AudioClip>(AudioClip{name, 30});
        s.loop = true;
        s.volume = 0;
        return &s;
    };
    mixer.jungleAudioSource = loop("JungleAmbience");
    mixer.beachAudioSource = loop("BeachAmbience");
    mixer.mountainAudioSource = loop("MountainAmbience");
    mixer.jungleBiome = content.GetBiome("jungle");
    mixer.beachBiome = content.GetBiome("beach");
    mixer.mountainBiome = content.GetBiome("mountain");
}

void BuildMinimap(Scene& scene) {
    SceneObject& o = scene.CreateObject("MinimapCamera");
    Camera& camera = o.AddComponent<Camera>();
    camera.background = CameraBackground::Colour;
    MinimapController& follow = o.AddComponent<MinimapController>();
    follow.AddValue = 60;
    follow.distdiff = 0.5f;
    o.AddComponent<NoFogOnCamera>().AllowFog = false;
}

}  // namespace

void GameScene::RegisterTemplates(Runtime& runtime, const Content* content) {
    TemplateRegistry& templates = runtime.templates();
    std::shared_ptr<CharacterContent> characters =
        content ? CharacterContent::ForFolder(content->folder()) : nullptr;
    for (int i = 0; i < kCharacterCount; ++i) {
        const CharacterSettings* settings = characters && size_t(i) < characters->characters().size()
                                                ? &characters->characters()[size_t(i)]
                                                : nullptr;
        templates.Register(CharacterTemplateName(i),
                           [characters, settings](SceneObject& o) { PlayerTemplate::Build(o, settings); });
    }
    const CharacterSettings* first =
        characters && !characters->characters().empty() ? &characters->characters().front() : nullptr;
    templates.Register(kDefaultPlayer,
                       [characters, first](SceneObject& o) { PlayerTemplate::Build(o, first); });
    MainMenuScreen::RegisterTemplates(runtime);
    if (content) ItemTemplates::Register(runtime, *content);
    ProjectileTemplates::Register(templates);
    std::shared_ptr<CreatureContent> creatures =
        content ? CreatureContent::ForFolder(content->folder()) : nullptr;
    if (creatures)
        for (const CreatureSettings& c : creatures->creatures())
            templates.Register(c.templateName,
                               [creatures, &c](SceneObject& o) { CreatureTemplate::Build(o, c); });
    // The piranha's own logic comes with the creatures; until then it is a networked body.
    templates.Register(kPiranha, [](SceneObject& o) {
        o.AddComponent<NetObject>();
        o.AddComponent<TransformSync>();
    });
    templates.Register(
        TntCharges::kChargeTemplate,
        [](SceneObject& o) {
            o.AddComponent<NetObject>();
            tntPatlat& charge = o.AddComponent<tntPatlat>();
            for (const char* effect : {"Fuse", "Blast"}) {
                SceneObject& e = o.scene().CreateObject(effect, &o);
                e.SetActive(false);
                charge.patlama.push_back(&e);
            }
        },
        TntCharges::kChargePath);
}

GameScene::Parts GameScene::Build(Runtime& runtime, const GameSceneOptions& options) {
    RuntimeScope scope(runtime);
    std::shared_ptr<Content> content = options.content ? options.content : Content::Default();
    RegisterTemplates(runtime, content.get());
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
    world.voxelTemplate = templates.Find(ItemTemplates::kVoxelPickup);
    parts.world = &world;

    scene.CreateObject(spawPoint::kObjectName).AddComponent<spawPoint>().transform = options.spawnPositions;
    Canvas& hud = GameHud::Build(scene);
    IngameMenu& ingame = IngameScreen::Build(runtime);
    if (content) BuildAmbience(scene, *content);
    BuildMinimap(scene);

    if (options.withMenu) {
        std::string error;
        ServiceSettings services = ServiceSettings::Load(content ? content->folder() : ".", error);
        if (!error.empty()) LogWarning("service settings: " + error + "; adverts and legal pages are off");
        parts.menu = &MainMenuScreen::Build(runtime, services);
        parts.menu->gameScreen = &hud;
        parts.menu->ingameScreen = &ingame.object();
    }
    return parts;
}

}  // namespace gh
