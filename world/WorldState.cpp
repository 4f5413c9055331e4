/*
 * Runs the game world on server and client around one voxel world, `env`. On the server a chunk
 * change is encoded into the shared buffer `chunkData`, stored and broadcast; quick repeats wait
 * in `chunkSends_` until OnFrame lets them go. A late joiner's request becomes an entry in
 * `deliveries_`, which OnFrame works off in portions. A client shapes its terrain, waits for the
 * world and its own player, then sends that request, and chunks from both routes end in
 * ApplyChunkData. Every EncodeChunk here overwrites `chunkData`, so a chunk must be sent before
 * the next one is encoded.
 */
#include "world/WorldState.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/engine/Camera.h"
#include "platform/engine/Log.h"
#include "platform/engine/Physics.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/AreaSpawner.h"
#include "platform/voxel/ChunkAnchor.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/NetworkPlayer.h"
#include "world/DedicatedServerMessage.h"
#include "world/ServerRepeatingSpawner.h"
#include "world/WorldStore.h"

namespace gh {

namespace {
constexpr const char* kCannibalsAmountKey = "Gullhaven_CannibalsAmount";
constexpr const char* kIslandSizeKey = "Gullhaven_IslandSize";
// Directions tried for a beach before the search settles for a point near the centre.
constexpr int kBeachTries = 100;
// Halvings along one direction. Ten already narrow 1000 units to about 1, so running through all
// of them means the terrain jumps past the wanted height.
constexpr int kBisectionSteps = 100;
constexpr int kWaterTries = 100;
}  // namespace

// CallRepeating, CallLater and CancelCall name these methods by text, so the texts here and there
// must stay the same.
WorldState::WorldState() {
    RegisterMethod("ServerLogic", [this] { ServerLogic(); });
    RegisterMethod("SendInitialRequests", [this] { SendInitialRequests(); });
}

VoxelWorld* WorldState::World() const {
    return env ? env : VoxelWorld::instance();
}

// The search runs only while the cached reference is empty, which includes the case that the
// object it pointed to has gone.
WorldState* WorldState::instance() {
    Ref<WorldState>& cached = _instance.get();
    if (!cached) cached = Runtime::Current().scene().FindComponent<WorldState>(true);
    return cached.get();
}

void WorldState::OnCreate() {
    Physics& physics = runtime().physics();
    // Both layer numbers are read here once; changing them later does not move these collision
    // rules.
    physics.IgnoreLayerPair(playersLayer, pickupsLayer, true);
    physics.IgnoreLayerPair(pickupsLayer, pickupsLayer, true);
    physics.queriesHitVolumes = false;
}

void WorldState::OnStartServer() {
    StoredSettings& settings = runtime().settings();
    // Spawners that are not set are skipped. The probability is written at each server start, so a
    // value given to the spawner earlier does not last.
    for (auto [spawner, probability] : {std::pair{&cannibalSpawner, 0.035f}, std::pair{&birdSpawner, 0.035f},
                                        std::pair{&wildLifeSpawner, 0.15f}, std::pair{&crabSpawner, 0.035f}})
        if (AreaSpawner* s = spawner->get()) {
            s->spawnProbability = probability;
            RunAreaSpawner(*s, true);
        }

    if (ServerRepeatingSpawner* s = skeletonSpawner.get()) {
        // The setting moves both values in opposite directions: 0 gives 5 and 0.2, the default 1
        // gives 3 and 0.35, and 2 gives 1 and 0.5.
        float c = settings.GetFloat(kCannibalsAmountKey, 1);
        s->SetSpawnRate(5 - 2 * c, 0.2f + 0.15f * c);
    }

    env = VoxelWorld::instance();
    // Without a voxel world the start ends here: no chunk is replicated and ServerLogic is never
    // scheduled.
    if (!env) {
        LogError("WorldState: no voxel world in the scene; the server cannot run the world");
        return;
    }

    if (isDedicatedServer) {
        env->serverMode = true;
        env->drawOnlyInView = false;
        env->unloadDistantChunks = false;
        if (Camera* cam = Camera::Primary()) {
            cam->background = CameraBackground::Colour;
            cam->farDistance = 1;
            cam->backgroundColour = Vec4(0, 0, 0, 1);
        }
        object().AddComponent<DedicatedServerMessage>();
    }

    // Set before subscribing, because OnChunkChangedMethod ignores changes while there is no
    // buffer.
    chunkData = &env->rawChunkBuffer();
    chunkChangedSubscription_ =
        env->OnChunkChanged.Subscribe([this](Chunk* chunk) { OnChunkChangedMethod(chunk); });
    env->generateDetails = true;

    // A larger size means a larger radius and a smaller slope factor. A value other than 0, 1 or 2
    // leaves both parameters as they are, which at first are the same numbers as size 1.
    float s = settings.GetFloat(kIslandSizeKey, 0);
    if (s == 0) {
        islandRadiusParam = 0.0f;
        islandSlopeFactor = 0.15f;
    } else if (s == 1) {
        islandRadiusParam = 50.0f;
        islandSlopeFactor = 0.1f;
    } else if (s == 2) {
        islandRadiusParam = 100.0f;
        islandSlopeFactor = 0.075f;
    }
    // Must follow the assignments above, since it copies the two parameters into the generator.
    SetIslandSize();
    ApplyTerrainSeed();

    CallRepeating("ServerLogic", 10, 5);
}

void WorldState::SetIslandSize() {
    VoxelWorld* world = World();
    if (!world) return;
    TerrainGenerator& generator = world->terrainGenerator();
    // Only the first IslandShape step is changed; a generator without one stays as it is. The step
    // is copied, altered and handed back through SetStep, so its other values are kept.
    const auto& steps = generator.steps();
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].operation != TerrainOperation::IslandShape) continue;
        TerrainStep step = steps[i];
        step.param = islandRadiusParam;
        step.param2 = islandSlopeFactor;
        generator.SetStep(i, step);
        return;
    }
}

void WorldState::ApplyTerrainSeed() {
    VoxelWorld* world = World();
    // A seed of 0 means none was given, so the generator is left alone.
    if (world && terrainSeed.get() != 0) world->terrainGenerator().SetSeed(terrainSeed.get());
}

void WorldState::OnStartClient() {
    env = VoxelWorld::instance();
    if (!env) {
        LogError("WorldState: no voxel world in the scene; the client cannot show the world");
        return;
    }
    // Reads the island parameters and seed as they stand at this moment. A later change of the
    // replicated values does not reach the generator unless these two methods are called again.
    SetIslandSize();
    ApplyTerrainSeed();
    // A world that finished initialising before the client started has already raised its
    // event: handle it now rather than never.
    if (env->initialized())
        OnWorldInitialized();
    else
        initializedSubscription_ = env->OnInitialized.Subscribe([this] { OnWorldInitialized(); });
    consoleSubscription_ = env->console().OnConsoleNewCommand.Subscribe(
        [this](const std::string& line) { Client_OnConsoleNewCommand(line); });
}

void WorldState::OnWorldInitialized() {
    // A host is client and server in one and already holds the changed chunks, so it asks for
    // nothing.
    if (isServer()) return;
    initialRequestsPending_ = true;
    SendInitialRequests();
}

// Tries again every 0.1 until a player object is found. The pending flag ends the chain: it is
// cleared once the requests go out or the client stops, and a call that still arrives then does
// nothing.
void WorldState::SendInitialRequests() {
    if (!initialRequestsPending_ || !env) return;
    // The server sends the chunks to the requester's connection, so the request waits until
    // this client's own player exists.
    SceneObject* player = env->followedObject.get();
    // The object the voxel world follows is preferred; the connection's own player is the fallback
    // while nothing is followed.
    NetworkManager* manager = NetworkManager::Instance();
    if (!player && manager)
        if (NetObject* local = manager->client().ownPlayer()) player = &local->object();
    if (!player) {
        CallLater("SendInitialRequests", 0.1f);
        return;
    }
    initialRequestsPending_ = false;
    CmdRequestSunDirection();
    CmdRequestChangedChunks(NetRef(player));
}

void WorldState::Client_OnConsoleNewCommand(const std::string& line) {
    std::string upper = line;
    // The cast matters: toupper is undefined for negative values, which a plain char can hold for
    // text outside ASCII.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    // Matches anywhere in the line and in either case, so "/time" and "say /Time" both count.
    if (upper.find("/TIME") != std::string::npos) CmdRequestSunDirection();
}

// Each change is encoded and stored at once, even when its broadcast is held back, so the store
// does not lag behind the clients.
void WorldState::OnChunkChangedMethod(Chunk* chunk) {
    if (!isServer() || !chunk || !chunkData) return;
    int n = env->EncodeChunk(chunk, *chunkData);
    if (store) store->Put(chunk->coord, std::span<const uint8_t>(chunkData->data(), size_t(n)));
    // The first change goes at once; further ones within the interval wait and leave together.
    auto [it, fresh] = chunkSends_.try_emplace({chunk->coord.x, chunk->coord.y, chunk->coord.z});
    // With an interval of 0.25, changes at 0, 0.1 and 0.2 give one broadcast at 0 and mark the
    // other two as pending. SendPendingChunks then sends the chunk once, in the first frame at
    // 0.25 or later.
    if (!fresh && runtime().clock().realTime() - it->second.sentAt < chunkSendInterval) {
        it->second.pending = true;
        return;
    }
    // Also clears a pending mark, since the contents going out now include the earlier changes.
    it->second = {runtime().clock().realTime(), false};
    BroadcastChunk(chunk, n);
}

// The whole shared buffer is passed along with the length, which tells the receiver how many of
// its bytes belong to this chunk. The position travels in scene coordinates, and ApplyChunkData
// turns it back into voxel ones.
void WorldState::BroadcastChunk(Chunk* chunk, int encodedLength) {
    RpcSetChunkData(env->ToScene(chunk->position), *chunkData, int32_t(encodedLength));
    ++chunksBroadcast;
}

// Visits the recently sent chunks once a frame. An entry goes through three states: too recent and
// left alone, quiet and removed, or pending and sent again with a new time.
void WorldState::SendPendingChunks() {
    if (chunkSends_.empty() || !env || !chunkData) return;
    const double now = runtime().clock().realTime();
    for (auto it = chunkSends_.begin(); it != chunkSends_.end();) {
        ChunkSend& send = it->second;
        if (now - send.sentAt < chunkSendInterval) {
            ++it;
            continue;
        }
        if (!send.pending) {
            // Quiet for a whole interval: its next change goes at once.
            it = chunkSends_.erase(it);
            continue;
        }
        auto [x, y, z] = it->first;
        // Encoded anew, because the buffer may hold another chunk by now and this one may have
        // changed several times. A chunk that no longer exists is passed over, and its entry goes
        // after one more quiet interval.
        if (Chunk* chunk = env->GetChunkAt(IVec3(x, y, z)))
            BroadcastChunk(chunk, env->EncodeChunk(chunk, *chunkData));
        send = {now, false};
        ++it;
    }
}

// Refusals come in a fixed order: no owner, another connection's object, no world, asked before.
// Only a request that passes the first three uses up the connection's single turn, so a client
// that asked too early can ask again.
void WorldState::OnCmdRequestChangedChunks(Connection& caller, const NetRef& requester) {
    NetObject* id = requester.netObject();
    Connection* target = id ? id->ownerConnection() : nullptr;
    if (!target) {
        LogWarning("CmdRequestChangedChunks: the requester is not a client's object; refused");
        return;
    }
    // Chunks go to the requester's connection: it must be the caller's own, or one client could
    // make the server flood another.
    if (target != &caller) {
        LogWarning("CmdRequestChangedChunks: " + caller.Describe() +
                   " named an object of another connection; refused");
        return;
    }
    if (!env || !chunkData) return;
    // Once per connection: each request would otherwise encode and send every changed chunk again.
    if (!chunksRequestedBy_.insert(caller.connectionId()).second) {
        if (caller.MayWarn("changed chunks", runtime().clock().realTime()))
            LogWarning("CmdRequestChangedChunks: " + caller.Describe() + " has asked already; refused");
        return;
    }
    env->GetChunks(changedChunks, ChunkFilter::OnlyModified);
    LogDebug("sending " + std::to_string(changedChunks.size()) + " changed chunks to " + caller.Describe());
    if (changedChunks.empty()) return;
    // The connection is held weakly and the chunks by coordinate, not by pointer, because both may
    // disappear during the frames the delivery takes.
    ChunkDelivery delivery{caller.ref(), {}, 0};
    delivery.chunks.reserve(changedChunks.size());
    for (Chunk* chunk : changedChunks) delivery.chunks.push_back(chunk->coord);
    // They leave from the next frame on, a share a frame.
    deliveries_.push_back(std::move(delivery));
}

// Held-back changes go out first, then each delivery gets its share for this frame.
void WorldState::OnFrame() {
    if (isServer()) SendPendingChunks();
    if (deliveries_.empty()) return;
    for (ChunkDelivery& d : deliveries_) SendChangedChunks(d);
    // Removed only after the loop above, so the vector does not change while it is walked. A
    // delivery ends when its list is used up or its connection is lost.
    std::erase_if(deliveries_, [](const ChunkDelivery& d) {
        auto c = d.connection.lock();
        return !c || !c->isConnected() || d.next >= d.chunks.size();
    });
    // Forget connections that have gone; their ids are never reused.
    if (NetworkManager* manager = NetworkManager::Instance(); manager && deliveries_.empty())
        std::erase_if(chunksRequestedBy_, [&](int id) { return !manager->server().FindConnection(id); });
}

// Does nothing when the connection has gone; OnFrame removes the entry afterwards.
void WorldState::SendChangedChunks(ChunkDelivery& delivery) {
    auto target = delivery.connection.lock();
    if (!target || !target->isConnected() || !env || !chunkData) return;
    // Each chunk is encoded when it leaves, so it carries its current contents.
    size_t sent = 0;
    // The limit is tested before a chunk is sent, so at least one leaves each frame and the last
    // may overshoot. With a buffer of 100000 bytes and the default limit of 524288, six chunks go:
    // after five the count is 500000, still below it.
    while (delivery.next < delivery.chunks.size() && sent < changedChunkBytesPerFrame) {
        // `next` moves on even when the chunk is missing, otherwise the delivery would stay stuck
        // on it.
        Chunk* chunk = env->GetChunkAt(delivery.chunks[delivery.next++]);
        if (!chunk) continue;
        int n = env->EncodeChunk(chunk, *chunkData);
        TargetUpdateChangedChunks(*target, env->ToScene(chunk->position), *chunkData, int32_t(n));
        // Counts the full buffer, not `n`, because the full buffer is what was passed to the call.
        sent += chunkData->size();
    }
}

void WorldState::OnCmdRequestSunDirection(Connection& caller) {
    // The sun is not synchronised yet: the request changes nothing.
    LogDebug("sun direction requested by " + caller.Describe());
}

void WorldState::OnTargetUpdateChangedChunks(const Vec3& chunkPos, const Bytes& data,
                                             const int32_t& incLength) {
    ++changedChunksReceived;
    ApplyChunkData(chunkPos, data, incLength);
}

// The chunk is created if this peer does not have it yet, so data for places not visited so far is
// kept too. It is redrawn only when its bytes were accepted.
void WorldState::ApplyChunkData(const Vec3& chunkPos, const Bytes& data, const int32_t& incLength) {
    VoxelWorld* world = World();
    if (!world) return;
    Chunk* chunk = world->GetChunkOrCreate(world->ToVoxel(chunkPos));
    if (!chunk) return;
    if (world->ApplyChunkBytes(chunk, data, incLength, true)) world->RedrawChunk(chunk, true, false, true);
}

void WorldState::ShowSystemMessage(const std::string& text) {
    VoxelWorld* world = World();
    if (!world) return;
    world->ShowMessage("<color=yellow>" + text + "</color>", 4, false, false, false);
}

void WorldState::ApplySunDirection(const Quat& rotation) {
    if (VoxelWorld* world = World()) world->SetSunRotation(rotation);
}

std::string WorldState::AddressOf(const NetworkPlayer& player) {
    Connection* conn = player.ownerConnection();
    return conn ? conn->address() : std::string("nowhere");
}

void WorldState::RegisterPlayer(NetworkPlayer* player) {
    if (!player) return;
    if (player->playerName.get().empty()) {
        // Starts at the number of players plus one and counts up past names in use. With "Player1"
        // and "Player3" registered the start is 3, which is taken, so the newcomer becomes
        // "Player4".
        int n = int(networkPlayers.size()) + 1;
        auto taken = [this](const std::string& name) {
            return std::any_of(networkPlayers.begin(), networkPlayers.end(),
                               [&](const Ref<NetworkPlayer>& p) { return p && p->playerName.get() == name; });
        };
        while (taken("Player" + std::to_string(n))) ++n;
        player->playerName = "Player" + std::to_string(n);
    }
    // Comes after the naming, since both the message and the log use the name.
    SendMessageToAllPlayers(player->playerName.get() + " has joined.");
    LogInfo(player->playerName.get() + " joined from " + AddressOf(*player));
    networkPlayers.push_back(player);
    if (isDedicatedServer) {
        if (ChunkAnchor* anchor = player->object().GetComponent<ChunkAnchor>()) {
            anchor->drawChunks = true;
            anchor->loadNearChunks = true;
            anchor->chunkReach = IVec3(2, 1, 2);
        }
    }
}

// The player object must still be alive here: its name and address are read after it has left the
// list.
void WorldState::UnregisterPlayer(NetworkPlayer* player) {
    if (!player) return;
    // Entries whose player has gone go too.
    std::erase_if(networkPlayers, [player](const Ref<NetworkPlayer>& p) { return !p || p == player; });
    SendMessageToAllPlayers(player->playerName.get() + " left the game.");
    LogInfo(player->playerName.get() + " left from " + AddressOf(*player));
}

void WorldState::RegisterMob(ILivingEntity* mob) {
    if (mob) networkMobs.emplace_back(mob);
}

void WorldState::UnregisterMob(ILivingEntity* mob) {
    std::erase_if(networkMobs, [mob](const LivingRef& m) { return !m || m == mob; });
}

// Null when no player is registered, so callers must check the result.
NetworkPlayer* WorldState::GetNearestPlayer(const Vec3& position) const {
    if (!isServer()) {
        LogWarning("GetNearestPlayer called without an active server");
        return nullptr;
    }
    NetworkPlayer* best = nullptr;
    float bestDistance = 0;
    for (const Ref<NetworkPlayer>& ref : networkPlayers) {
        NetworkPlayer* p = ref.get();
        if (!p) continue;
        Vec3 d = p->transform().position() - position;
        // Squared distances order the players just as real ones would and spare the square root.
        // On a tie the player registered earlier wins.
        float squared = glm::dot(d, d);
        if (!best || squared < bestDistance) {
            best = p;
            bestDistance = squared;
        }
    }
    return best;
}

// Uses `env` unchecked, as does WaterDepthAt; callers make sure first that it is set.
float WorldState::TerrainHeightAt(const Vec3& scenePosition) const {
    return env->GetTerrainHeight(env->ToVoxel(scenePosition), false);
}

float WorldState::WaterDepthAt(const Vec3& scenePosition) const {
    return env->GetWaterDepth(env->ToVoxel(scenePosition));
}

// Looks for ground between the water level and one unit above it. Each try picks a random
// direction and halves the stretch between the centre, taken as land, and a point up to 1000 units
// out, taken as sea.
Vec3 WorldState::GetRandomPositionOnBeach() {
    if (!env) env = VoxelWorld::instance();
    if (!env) {
        LogWarning("GetRandomPositionOnBeach: no voxel world");
        return Vec3(0);
    }
    Random& random = runtime().random();
    const float water = float(env->waterLevel());
    for (int attempt = 0; attempt < kBeachTries; ++attempt) {
        Vec3 outer = random.OnSphere() * 1000.0f;
        Vec3 inner(0);
        for (int step = 0; step < kBisectionSteps; ++step) {
            // Ground under water pulls the outer end in, ground too high pushes the inner end out.
            // If the middle at 500 is under water the next one is 250; if that is too high, 375
            // follows.
            Vec3 mid = (outer + inner) * 0.5f;
            float h = TerrainHeightAt(mid);
            if (h < water)
                outer = mid;
            else if (h > water + 1)
                inner = mid;
            else
                return Vec3(mid.x, h + 0.5f, mid.z);
        }
    }
    // No beach was found in any direction, so a point at most 50 units from the centre is used at
    // terrain height, whatever the water level there.
    Vec3 r = random.OnSphere() * 50.0f;
    return Vec3(r.x, TerrainHeightAt(r), r.z);
}

void WorldState::PlacePlayerOnStartPosition(Transform& player) {
    player.SetPosition(GetRandomPositionOnBeach());
    // Needs the new position: the player faces the centre of the world at its own height, so the
    // view stays level.
    player.LookAt(Vec3(0, player.position().y, 0), math::Up);
}

void WorldState::ServerLogic() {
    CheckPlayersLocations();
}

// Gives each player a separate chance of one piranha per call. Players in shallow water or on land
// are passed over, even after a winning roll.
void WorldState::CheckPlayersLocations() {
    if (!isServer()) {
        LogWarning("CheckPlayersLocations called without an active server");
        return;
    }
    if (!env) return;
    Random& random = runtime().random();
    // Works on a copy, so a change to the registry while a piranha is spawned cannot upset the
    // loop.
    std::vector<Ref<NetworkPlayer>> players = networkPlayers;
    for (const Ref<NetworkPlayer>& ref : players) {
        NetworkPlayer* player = ref.get();
        if (!player) continue;
        float v = random.Unit();
        if (!(v < piranhaSpawnProbability)) continue;
        Vec3 position = player->transform().position();
        if (!(WaterDepthAt(position) > 2)) continue;
        // Only x and z of the result are used; the piranha is placed at the water level.
        Vec3 p = GetWaterPositionNearPlayer(position);
        if (!piranhaTemplate) {
            LogWarning("CheckPlayersLocations: no piranha template set");
            continue;
        }
        SceneObject* piranha = runtime().templates().Spawn(
            *piranhaTemplate, Vec3(p.x, float(env->waterLevel()), p.z), math::Identity());
        if (NetworkManager* manager = NetworkManager::Instance()) manager->Spawn(piranha);
    }
}

// Tries random places around the given position and takes the first with water deeper than 2. If
// none fits, the position itself comes back, which CheckPlayersLocations has already found deep
// enough.
Vec3 WorldState::GetWaterPositionNearPlayer(const Vec3& position) {
    if (!isServer()) {
        LogWarning("GetWaterPositionNearPlayer called without an active server");
        return Vec3(0);
    }
    if (!env) return position;
    Random& random = runtime().random();
    for (int attempt = 0; attempt < kWaterTries; ++attempt) {
        Vec3 u = random.InBall();
        // The ball's x and z are stretched to the spawn distance and its y is ignored. With a
        // distance of 50, an offset of 0.5 and -0.2 lands 25 along x and -10 along z.
        Vec3 candidate(position.x + u.x * piranhaSpawnDistance, position.y - 10,
                       position.z + u.z * piranhaSpawnDistance);
        if (WaterDepthAt(candidate) > 2) return candidate;
    }
    return position;
}

// A server or client started again in the same process subscribes afresh: the old hooks and
// the old server logic go when their side stops.
void WorldState::RunAreaSpawner(AreaSpawner& spawner, bool on) {
    // Switching off only clears this flag; the two functions stay set and are replaced at the next
    // start. Both capture this object, so it must outlive their use.
    spawner.serverActive = on;
    if (!on) return;
    // Around the registered players, and every creature spawned on all clients.
    spawner.playerPositions = [this] {
        // Built afresh at each call, so players who join or leave later are taken into account.
        std::vector<Vec3> positions;
        for (const Ref<NetworkPlayer>& p : networkPlayers)
            if (p) positions.push_back(p->transform().position());
        return positions;
    };
    spawner.spawn = [this](const Template& t, const Vec3& at, const Quat& rotation) {
        SceneObject* creature = runtime().templates().Spawn(t, at, rotation);
        NetworkManager* manager = NetworkManager::Instance();
        if (creature && manager) manager->Spawn(creature);
        return creature;
    };
}

// Undoes what OnStartServer set going: the repeated call, the area spawners and the chunk
// subscription.
void WorldState::OnStopServer() {
    CancelCall("ServerLogic");
    for (Ref<AreaSpawner>* spawner : {&cannibalSpawner, &birdSpawner, &wildLifeSpawner, &crabSpawner})
        if (AreaSpawner* s = spawner->get()) RunAreaSpawner(*s, false);
    // `env` is a plain pointer that may outlive its world. Comparing it with the current instance
    // first avoids touching a world that has gone.
    if (env && VoxelWorld::instance() == env) env->OnChunkChanged.Unsubscribe(chunkChangedSubscription_);
    chunkChangedSubscription_ = 0;
    chunkSends_.clear();  // the clients they were waiting for have gone
}

void WorldState::OnStopClient() {
    // Cleared along with the scheduled call, so no request goes out after the client has stopped.
    initialRequestsPending_ = false;
    CancelCall("SendInitialRequests");
    if (env && VoxelWorld::instance() == env) {
        env->OnInitialized.Unsubscribe(initializedSubscription_);
        env->console().OnConsoleNewCommand.Unsubscribe(consoleSubscription_);
    }
    initializedSubscription_ = consoleSubscription_ = 0;
}

// The subscribed functions capture this object, so they must be gone before it is, even if neither
// side was stopped first.
void WorldState::OnRemove() {
    if (!env || VoxelWorld::instance() != env) return;
    env->OnChunkChanged.Unsubscribe(chunkChangedSubscription_);
    env->OnInitialized.Unsubscribe(initializedSubscription_);
    env->console().OnConsoleNewCommand.Unsubscribe(consoleSubscription_);
}

}  // namespace gh
