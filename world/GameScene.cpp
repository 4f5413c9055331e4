/*
 * Fills a runtime in two stages: templates are registered first, then the scene's objects are
 * created and pick those templates up by name. Build drives both stages and wires the results
 * together, handing templates to the network manager and the world, spawners to the world state,
 * and the two in-game screens to the menu. The content may be absent; the ambience, spawners and
 * local animals are then left out, while the player, projectile, effect and charge templates are
 * still registered. Pointers to the manager, the world and the optional menu go back to the
 * caller.
 */
#include "world/GameScene.h"

#include <string>

#include "combat/EffectLifetime.h"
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
#include "platform/voxel/AreaSpawner.h"
#include "platform/voxel/ChunkAnchor.h"
#include "platform/voxel/Content.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/CharacterContent.h"
#include "player/PlayerTemplate.h"
#include "rewards/ServiceSettings.h"
#include "survival/AmbientSoundMixer.h"
#include "survival/AnimalContent.h"
#include "survival/AnimalTemplate.h"
#include "survival/HumanManager.h"
#include "survival/MinimapController.h"
#include "survival/NoFogOnCamera.h"
#include "survival/TntCharges.h"
#include "survival/spawPoint.h"
#include "survival/tntPatlat.h"
#include "world/CustomNetworkManager.h"
#include "world/GameHud.h"
#include "world/ServerRepeatingSpawner.h"
#include "world/SimplePasswordAuthenticator.h"
#include "world/SpawnerContent.h"
#include "world/WorldState.h"

namespace gh {

namespace {

constexpr const char* kDefaultPlayer = "DefaultPlayer";
constexpr const char* kPiranha = "Piranha";  // a creature of the content

// Registration and lookup both go through this function, so index 2 means "Player2" in either
// place. A name spelled by hand elsewhere could drift away from it.
std::string CharacterTemplateName(int i) {
    return "Player" + std::to_string(i);
}

// The biome ambience: three looping sources and the biomes they belong to.
void BuildAmbience(Scene& scene, const Content& content) {
    SceneObject& o = scene.CreateObject("AmbientSound");
    AmbientSoundMixer& mixer = o.AddComponent<AmbientSoundMixer>();
    // Makes one looping source as a child of the mixer's object. It starts at volume 0, so nothing
    // is heard until its volume is raised. The returned pointer refers to a component in the
    // scene, so it outlives this lambda.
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

// The local animals around this process's player, when the content has them.
void BuildAnimals(Runtime& runtime, const Content& content) {
    // Without animal content no HumanManager is created at all, so code that looks for one has to
    // cope with its absence.
    std::shared_ptr<AnimalContent> animals = AnimalContent::ForFolder(content.folder());
    if (!animals) return;
    HumanManager& manager = runtime.scene().CreateObject("HumanManager").AddComponent<HumanManager>();
    manager.animals = AnimalTemplate::RegisterAll(runtime, animals);
    manager.settings = animals->manager();
    manager.spawnGround.insert(animals->spawnGround().begin(), animals->spawnGround().end());
}

// The world's spawners from the content, each with the creatures whose entries name it.
void BuildSpawners(Runtime& runtime, WorldState& world, const Content& content) {
    std::shared_ptr<SpawnerContent> spawners = SpawnerContent::ForFolder(content.folder());
    std::shared_ptr<CreatureContent> creatures = CreatureContent::ForFolder(content.folder());
    // Both contents are needed, because a spawner entry says where and how often while the
    // creature entries say what. If either is missing, no spawner object is made and the world's
    // spawner fields are left untouched.
    if (!spawners || !creatures) return;
    // This pass only reports bad names and drops nothing. The loops below pair creatures with
    // spawners by exact name, and a creature with an empty spawner name is deliberately not
    // reported.
    for (const CreatureSettings& c : creatures->creatures())
        if (!c.spawner.empty() && !SpawnerContent::KnowsName(c.spawner))
            LogWarning("the creature " + c.templateName + " names the unknown spawner " + c.spawner);
    Scene& scene = runtime.scene();
    for (const SpawnerSettings& s : spawners->spawners()) {
        SceneObject& o = scene.CreateObject(s.name);
        // A repeating spawner holds resolved pointers, so voxel and template names are looked up
        // here. A name that isn't found is left out of the list; for voxels that is also logged.
        // If no creature matches, spawnTemplates stays empty and the spawner switches itself off
        // in OnBegin.
        if (s.repeating) {
            ServerRepeatingSpawner& r = o.AddComponent<ServerRepeatingSpawner>();
            r.spawnAreaCenter = s.spawnAreaCenter;
            r.spawnAreaSize = s.spawnAreaSize;
            r.maxAlive = s.maxAlive;
            for (const std::string& name : s.sacredVoxels)
                if (const VoxelType* type = content.GetVoxelType(name))
                    r.sacredVoxels.push_back(type);
                else
                    LogWarning("the spawner " + s.name + " names the unknown voxel " + name);
            for (const CreatureSettings& c : creatures->creatures())
                if (c.spawner == s.name)
                    if (const Template* t = runtime.templates().Find(c.templateName))
                        r.spawnTemplates.push_back(t);
            // There is a single field for this kind of spawner, so with several repeating entries
            // the last one in the list is the one the world refers to. The others still exist in
            // the scene.
            world.skeletonSpawner = &r;
            continue;
        }
        AreaSpawner& a = o.AddComponent<AreaSpawner>();
        a.checkInterval = s.checkInterval;
        a.maxCount = s.maxCount;
        a.minDistance = s.minDistance;
        a.areaRadius = s.areaRadius;
        a.heightOffset = s.heightOffset;
        a.dryLandOnly = s.dryLandOnly;
        a.biomes = s.biomes;
        // Unlike the repeating kind, an area spawner is given template names, not pointers,
        // together with the biomes of each creature. No lookup happens here, so a wrong template
        // name goes unnoticed at this point.
        for (const CreatureSettings& c : creatures->creatures())
            if (c.spawner == s.name) a.templates.push_back({c.templateName, c.spawnBiomes});
        // The order of these fields must match SpawnerContent::kAreaNames, since index i serves
        // both: an entry named like kAreaNames[1] ends up in world.birdSpawner. Swapping or
        // inserting a field on one side only would bind spawners to the wrong fields. An entry
        // that matches none of the names still gets its spawner, but no world field points to it.
        Ref<AreaSpawner>* fields[] = {&world.cannibalSpawner, &world.birdSpawner, &world.wildLifeSpawner,
                                      &world.crabSpawner};
        for (size_t i = 0; i < std::size(fields); ++i)
            if (s.name == SpawnerContent::kAreaNames[i]) *fields[i] = &a;
    }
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

// Must run before anything calls Find for these names. A null content is allowed: the character
// templates are then registered with null settings, and the item and creature templates are
// skipped.
void GameScene::RegisterTemplates(Runtime& runtime, const Content* content) {
    TemplateRegistry& templates = runtime.templates();
    std::shared_ptr<CharacterContent> characters =
        content ? CharacterContent::ForFolder(content->folder()) : nullptr;
    // All kCharacterCount templates are registered however many characters the content has. With
    // two characters, Player0 and Player1 get settings while Player2 and Player3 get null. Each
    // builder captures characters as well as settings, because settings points into data that
    // characters owns and must stay valid for as long as the template can be built.
    for (int i = 0; i < kCharacterCount; ++i) {
        const CharacterSettings* settings = characters && size_t(i) < characters->characters().size()
                                                ? &characters->characters()[size_t(i)]
                                                : nullptr;
        templates.Register(CharacterTemplateName(i),
                           [characters, settings](SceneObject& o) { PlayerTemplate::Build(o, settings); });
    }
    // The default player looks like the first character, or is built with null settings when there
    // is none.
    const CharacterSettings* first =
        characters && !characters->characters().empty() ? &characters->characters().front() : nullptr;
    templates.Register(kDefaultPlayer,
                       [characters, first](SceneObject& o) { PlayerTemplate::Build(o, first); });
    MainMenuScreen::RegisterTemplates(runtime);
    if (content) ItemTemplates::Register(runtime, *content);
    ProjectileTemplates::Register(templates);
    EffectLifetime::RegisterTemplates(templates);
    std::shared_ptr<CreatureContent> creatures =
        content ? CreatureContent::ForFolder(content->folder()) : nullptr;
    // Each builder keeps a reference to its own entry c, so it also holds the shared creatures
    // pointer; without that the entry could be gone by the time a creature is built.
    if (creatures)
        for (const CreatureSettings& c : creatures->creatures())
            templates.Register(c.templateName,
                               [creatures, &c](SceneObject& o) { CreatureTemplate::Build(o, c); });
    templates.Register(
        TntCharges::kChargeTemplate,
        [](SceneObject& o) {
            o.AddComponent<NetObject>();
            tntPatlat& charge = o.AddComponent<tntPatlat>();
            // Both effects start inactive. Their order is kept in patlama: index 0 is "Fuse" and
            // index 1 is "Blast".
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
    // The local content may be the process's default, whereas options.content stays null in that
    // case. Further down, only content given by the caller is set on the voxel world.
    std::shared_ptr<Content> content = options.content ? options.content : Content::Default();
    // Has to come before the objects below, which look up their templates as they are set up.
    RegisterTemplates(runtime, content.get());
    TemplateRegistry& templates = runtime.templates();
    Scene& scene = runtime.scene();
    Parts parts;

    SceneObject& managerObject = scene.CreateObject("NetworkManager");
    managerObject.AddComponent<SimplePasswordAuthenticator>();
    managerObject.AddComponent<LanDiscovery>();
    managerObject.AddComponent<ServerDiscoveryMenu>().ServerButton = templates.Find("ServerButton");
    CustomNetworkManager& manager = managerObject.AddComponent<CustomNetworkManager>();
    // The position in playerTemplates is the character's index, so this loop must run in the same
    // order and over the same count as the registration.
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
    // Every peer builds this object for itself, so its id is a fixed constant that comes out equal
    // on all of them.
    worldObject.AddComponent<NetObject>().presetId = kWorldSceneId;
    WorldState& world = worldObject.AddComponent<WorldState>();
    world.piranhaTemplate = templates.Find(kPiranha);
    world.piranhaSpawnProbability = options.piranhaSpawnProbability;
    world.voxelTemplate = templates.Find(ItemTemplates::kVoxelPickup);
    parts.world = &world;
    // Comes after the world state and the templates exist, since BuildSpawners fills fields of the
    // one and searches the other.
    if (content && options.creatureSpawners) BuildSpawners(runtime, world, *content);

    scene.CreateObject(spawPoint::kObjectName).AddComponent<spawPoint>().transform = options.spawnPositions;
    // Both screens are built even without a menu. The HUD's canvas comes back disabled, and it is
    // the menu that receives it below.
    Canvas& hud = GameHud::Build(scene);
    IngameMenu& ingame = IngameScreen::Build(runtime);
    if (content) BuildAmbience(scene, *content);
    BuildMinimap(scene);
    if (content && options.animals) BuildAnimals(runtime, *content);

    if (options.withMenu) {
        std::string error;
        // A failed load isn't fatal: the error is logged and the menu is still built with whatever
        // settings were returned. Without content the current directory is searched.
        ServiceSettings services = ServiceSettings::Load(content ? content->folder() : ".", error);
        if (!error.empty()) LogWarning("service settings: " + error + "; adverts and legal pages are off");
        parts.menu = &MainMenuScreen::Build(runtime, services);
        parts.menu->gameScreen = &hud;
        parts.menu->ingameScreen = &ingame.object();
    }
    return parts;
}

}  // namespace gh
