#pragma once
// The one networked object of the game world, on every peer, owned by the server. On the server
// it configures the voxel world, replicates every changed chunk, keeps the registries of players
// and creatures and watches swimmers for piranhas; a late-joining client asks it for every chunk
// changed before it came. Clients shape the island from the two replicated island parameters.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/PerRuntime.h"
#include "platform/net/NetComponent.h"
#include "world/LivingRef.h"

namespace gh {

class VoxelWorld;
class Chunk;
class AreaSpawner;
class NetworkPlayer;
class NetworkDamageTaker;
class ServerRepeatingSpawner;
struct Template;
class WorldStore;
struct ItemDef;
struct VoxelType;

class WorldState : public NetComponent {
public:
    WorldState();

    std::vector<uint8_t>* chunkData = nullptr;  // the voxel world's shared raw-chunk buffer
    std::vector<Chunk*> changedChunks;
    static inline PerRuntime<bool> isDedicatedServer{false};
    float piranhaSpawnProbability = 0;
    const Template* piranhaTemplate = nullptr;
    float piranhaSpawnDistance = 50;
    Ref<AreaSpawner> cannibalSpawner;
    Ref<AreaSpawner> birdSpawner;
    Ref<AreaSpawner> wildLifeSpawner;
    Ref<AreaSpawner> crabSpawner;
    Ref<ServerRepeatingSpawner> skeletonSpawner;
    int playersLayer = 10;
    int pickupsLayer = 8;
    const Template* voxelTemplate = nullptr;
    VoxelWorld* env = nullptr;
    std::vector<Ref<NetworkPlayer>> networkPlayers;
    Replicated<float> islandRadiusParam{this, 50.0f};
    Replicated<float> islandSlopeFactor{this, 0.1f};
    // The world's terrain seed, kept in its world folder; 0 keeps the content's own seed.
    Replicated<uint32_t> terrainSeed{this, 0u};
    std::vector<LivingRef> networkMobs;
    std::string sb;
    std::string previousTopPlayers;

    // Chunks this client has received for its late join.
    int changedChunksReceived = 0;
    // Bytes of late-join chunks the server hands one connection a frame, so a join of thousands
    // of chunks is spread over frames rather than stalling one.
    size_t changedChunkBytesPerFrame = 512 * 1024;
    // A chunk that keeps changing (a blast damages it every frame) goes to the clients at most
    // once in this many seconds; its last contents always follow.
    float chunkSendInterval = 0.25f;
    // Chunks sent to every client since the server started.
    int chunksBroadcast = 0;
    // Where the server keeps every changed chunk (set by the program; tests may leave it out).
    WorldStore* store = nullptr;

    // The world object of the current runtime, or null.
    static WorldState* instance();

    // Remote calls.
    Command<NetRef> CmdRequestChangedChunks{this, "CmdRequestChangedChunks",
                                            &WorldState::OnCmdRequestChangedChunks, CommandAuth::AnyClient};
    Command<> CmdRequestSunDirection{this, "CmdRequestSunDirection", &WorldState::OnCmdRequestSunDirection,
                                     CommandAuth::AnyClient};
    BroadcastCall<Vec3, Bytes, int32_t> RpcSetChunkData{this, "RpcSetChunkData", &WorldState::ApplyChunkData};
    BroadcastCall<std::string> SendMessageToAllPlayers{this, "SendMessageToAllPlayers",
                                                       &WorldState::ShowSystemMessage};
    BroadcastCall<Quat> RpcUpdateSunDirection{this, "RpcUpdateSunDirection", &WorldState::ApplySunDirection};
    TargetedCall<Vec3, Bytes, int32_t> TargetUpdateChangedChunks{this, "TargetUpdateChangedChunks",
                                                                 &WorldState::OnTargetUpdateChangedChunks};

    // Registries (server).
    void RegisterPlayer(NetworkPlayer* player);
    void UnregisterPlayer(NetworkPlayer* player);
    void RegisterMob(ILivingEntity* mob);
    void UnregisterMob(ILivingEntity* mob);
    NetworkPlayer* GetNearestPlayer(const Vec3& position) const;

    // Damage routing and score (server). A creature hears noises through its method
    // "NotifyLoudSound", which gets a LoudSound.
    void CharacterGetDamage(NetworkDamageTaker* damageTaker, ILivingEntity* attacker, int damageAmount);
    void AreaDamage(const Vec3& center, float distance, float damage, ILivingEntity* attacker);
    void MobDamagesPlayer(NetworkDamageTaker* damageTaker, ILivingEntity* attacker, int damageAmount);
    void NotifyShoot(const Vec3& soundSourcePosition, ILivingEntity* shooter);
    void RebuildTopPlayers();
    // Higher score first.
    static bool ScoreSort(const Ref<NetworkPlayer>& a, const Ref<NetworkPlayer>& b);

    // Starting positions and the piranha watch (server).
    void PlacePlayerOnStartPosition(Transform& player);
    Vec3 GetRandomPositionOnBeach();
    void CheckPlayersLocations();
    Vec3 GetWaterPositionNearPlayer(const Vec3& position);

    // Pickups (server): the object for an item, or for a broken voxel, made but not yet spawned;
    // the caller sets its quantity (and launch velocity) and spawns it. Null when the item
    // cannot be dropped.
    SceneObject* DropItem(const ItemDef* item, const Vec3& position, const Quat& rotation);
    SceneObject* DropVoxel(const VoxelType* type, const Vec3& position);

    void SetIslandSize();
    // Gives the terrain generator the world's seed, when the world has one.
    void ApplyTerrainSeed();

    void OnCreate() override;
    void OnFrame() override;
    void OnStartServer() override;
    void OnStartClient() override;
    void OnStopServer() override;
    void OnStopClient() override;
    void OnRemove() override;

private:
    void ServerLogic();
    // Lets an area spawner bring creatures around the registered players, or stops it.
    void RunAreaSpawner(AreaSpawner& spawner, bool on);
    void OnChunkChangedMethod(Chunk* chunk);
    void OnWorldInitialized();
    void SendInitialRequests();
    void Client_OnConsoleNewCommand(const std::string& line);
    void OnCmdRequestChangedChunks(Connection& caller, const NetRef& requester);
    void OnCmdRequestSunDirection(Connection& caller);
    void OnTargetUpdateChangedChunks(const Vec3& chunkPos, const Bytes& data, const int32_t& incLength);
    void ApplyChunkData(const Vec3& chunkPos, const Bytes& data, const int32_t& incLength);
    void ShowSystemMessage(const std::string& text);
    void ApplySunDirection(const Quat& rotation);
    // env once a start has taken it, the scene's voxel world before that.
    VoxelWorld* World() const;
    float TerrainHeightAt(const Vec3& scenePosition) const;
    float WaterDepthAt(const Vec3& scenePosition) const;
    void AnnounceKill(ILivingEntity* victim, ILivingEntity* attacker);
    void AlertCreature(ILivingEntity* creature, const Vec3& position, ILivingEntity* shooter);
    // Where a player's connection comes from, for the log.
    static std::string AddressOf(const NetworkPlayer& player);

    static inline PerRuntime<Ref<WorldState>> _instance{};
    uint64_t chunkChangedSubscription_ = 0;
    uint64_t initializedSubscription_ = 0;
    uint64_t consoleSubscription_ = 0;
    bool initialRequestsPending_ = false;
    // A late joiner's changed chunks still to send (server).
    struct ChunkDelivery {
        std::weak_ptr<Connection> connection;
        std::vector<IVec3> chunks;
        size_t next = 0;
    };
    std::vector<ChunkDelivery> deliveries_;
    // When each recently changed chunk last went to the clients, and whether it has changed since.
    struct ChunkSend {
        double sentAt = 0;
        bool pending = false;
    };
    std::map<std::tuple<int, int, int>, ChunkSend> chunkSends_;
    // The chunk whose encoded bytes lie in chunkData.
    void BroadcastChunk(Chunk* chunk, int encodedLength);
    void SendPendingChunks();
    // Connections that have asked for their changed chunks: each gets them once.
    std::set<int> chunksRequestedBy_;
    void SendChangedChunks(ChunkDelivery& delivery);
};

}  // namespace gh
