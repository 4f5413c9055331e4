#pragma once
// The voxel world of one runtime: a component on the world's scene object. It owns the chunks,
// generates them on demand, answers terrain and ray queries, applies edits, raises the world's
// events, and is the runtime physics' terrain. It is the one entry point; the work behind it is
// split by role (ChunkStore, ChunkStreaming, VoxelQueries, VoxelEdits, VoxelNavigation). Its own positions
// (chunks, queries, hit information) are voxel positions: scene position = voxel position + pivot on x and z.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/PerRuntime.h"
#include "platform/engine/Physics.h"
#include "platform/engine/TerrainCollider.h"
#include "platform/voxel/Chunk.h"
#include "platform/voxel/ChunkStore.h"
#include "platform/voxel/ChunkStreaming.h"
#include "platform/voxel/Content.h"
#include "platform/voxel/EngineConsole.h"
#include "platform/voxel/Event.h"
#include "platform/voxel/InputController.h"
#include "platform/voxel/LocalInventory.h"
#include "platform/voxel/TerrainGenerator.h"
#include "platform/voxel/VoxelEdits.h"
#include "platform/voxel/VoxelNavigation.h"
#include "platform/voxel/VoxelQueries.h"

namespace gh {

class ChunkAnchor;

// Which colliders a ray meets besides voxels. SkipPlayers passes character controllers (the
// players' capsules), so a weapon ray reaches the hit zones inside them.
enum class RayColliders { AllColliders = 0, SkipPlayers = 1, None = 2 };

struct VoxelHit {
    Chunk* chunk = nullptr;
    int voxelIndex = -1;  // negative when a collider was hit
    Vec3 voxelCenter{0, 0, 0};
    Vec3 normal{0, 1, 0};  // face of entry
    Vec3 point{0, 0, 0};
    float distance = 0;
    Collider* collider = nullptr;
    Voxel voxel;
    const VoxelType* type = nullptr;
    bool isVoxel() const { return chunk && voxelIndex >= 0; }
};

// Sounds and particle bursts for the audio and drawing of a graphical client.
struct VoxelEffect {
    enum class Kind { Sound, DestructionSound, Particles };
    enum class Style { Debris, Explosion, Splash };
    struct GradientKey {
        Vec3 colour;
        float time;
    };
    Kind kind = Kind::Sound;
    Vec3 position{0, 0, 0};  // voxel position
    std::string clip;
    Style style = Style::Debris;
    int count = 0;
    float intensity = 0;
    const VoxelType* material = nullptr;
    std::vector<GradientKey> gradient;
};

class VoxelWorld : public Component, public TerrainCollider {
public:
    // The current runtime's world; a destroyed one reads as absent.
    static VoxelWorld* instance();

    VoxelWorld();
    ~VoxelWorld() override;

    // ---- Settings (set before the first frame, or at any time where noted)
    // A dedicated server: nothing is drawn, no followed object; only the chunks of the initial
    // area and of anchors with drawChunks get their walkable data.
    bool serverMode = false;
    bool drawOnlyInView = true;  // draw only chunks in view (read by a graphical client)
    // Set by a graphical client's drawer: Chunk::rendered then says a chunk's mesh is on the GPU
    // (or that it lies beyond the drawn distance), set by the drawer instead of the streaming.
    bool renderedByDrawer = false;
    bool unloadDistantChunks = true;  // free unmodified chunks far from every anchor
    bool generateDetails = true;      // trees and plants; a change regenerates untouched chunks
    bool buildMode = false;           // building consumes no items
    bool raiseChunkEvents = true;     // off: edits raise no chunk-changed event
    int initialAreaChunks = 2;        // chunk columns around the origin generated before OnInitialized
    int viewChunks = 4;               // chunk columns kept around the followed object
    int unloadChunks = 8;             // unmodified chunks beyond this many from every anchor go
    int chunksPerFrame = 16;          // generation, meshing and navigation work per frame
    // More meshing and navigation work while this lasts; with workers this only hands work out.
    float workMillisecondsPerFrame = 0.5f;
    int generationWorkers = 0;                  // threads generating chunks; 0: the frame's own thread
    int layer = 0;                              // physics layer of the world's own objects (voxel models)
    std::string defaultPickupSound = "pickup";  // for items without a pickup sound of their own
    ObjectHandle followedObject;                // the player object; chunks around it stay loaded

    void SetContent(std::shared_ptr<Content> content);
    const Content& content() const { return *content_; }

    // ---- Coordinates
    Vec3 pivot() const { return pivot_; }
    void SetPivot(const Vec3& p) { pivot_ = Vec3(p.x, 0, p.z); }
    Vec3 ToScene(const Vec3& voxel) const;
    Vec3 ToVoxel(const Vec3& scene) const;

    // ---- Content
    VoxelType* FindVoxelType(std::string_view name) const;
    VoxelType* FindVoxelType(uint16_t id) const;
    const ItemDef* FindItem(std::string_view name) const;
    // For kind Voxel the name is the voxel type's; otherwise the item's own.
    const ItemDef* FindItem(ItemKind kind, std::string_view name) const;
    const std::vector<const ItemDef*>& itemCatalogue() const { return content_->catalogue(); }

    // ---- Terrain generator
    TerrainGenerator& terrainGenerator() { return *generator_; }
    int waterLevel() const { return generator_->waterLevel(); }

    // ---- State and events
    bool initialized() const { return initialized_; }
    Event<> OnInitialized;
    // Once per change of a chunk's contents (not raised while raiseChunkEvents is off).
    Event<Chunk*> OnChunkChanged;
    // After a voxel took damage and before it breaks, so the voxel still has its type.
    Event<Chunk*, int, int> OnVoxelAfterDamaged;
    // A collectable voxel broke: its type and its centre.
    Event<const VoxelType*, const Vec3&> OnVoxelCollected;
    Event<const VoxelEffect&> OnEffect;

    // ---- Chunks
    static IVec3 ChunkCoord(const Vec3& voxelPos);
    Chunk* GetChunk(const Vec3& voxelPos) const;
    Chunk* GetChunkAt(const IVec3& coord) const;
    Chunk* GetChunkOrCreate(const Vec3& voxelPos);
    Chunk* GetChunkOrCreateAt(const IVec3& coord);
    // The list is cleared first.
    void GetChunks(std::vector<Chunk*>& out, ChunkFilter filter = ChunkFilter::All) const;
    size_t chunkCount() const { return store_.size(); }
    // Queues the chunk (and its neighbours) for a new mesh and new walkable data. The headless
    // world keeps no light map, so refreshLightmap only matters to a graphical client.
    void RedrawChunk(Chunk* chunk, bool includeNeighbours, bool refreshLightmap, bool refreshMesh);
    int redrawRequests() const { return redrawRequests_; }
    // Chunks waiting for drawing or walkable data; each waits once.
    size_t queuedWork() const { return streaming_.queuedWork(); }
    // Chunks generated so far, and those on the workers now: each missing chunk once, however
    // many anchors want it.
    uint64_t generationJobs() const { return streaming_.generationJobs(); }

    // ---- Raw contents
    // The shared working buffer, sized for the largest encoded chunk.
    std::vector<uint8_t>& rawChunkBuffer() { return rawBuffer_; }
    // Writes the chunk into `buffer` (grown if too small); returns the valid length. The bytes
    // after it are zeroed.
    int EncodeChunk(Chunk* chunk, std::vector<uint8_t>& buffer) const;
    // The chunk's raw contents, exactly as long as they are: encoded once per change and shared
    // by every caller until the chunk changes again. Null without a chunk.
    std::shared_ptr<const std::vector<uint8_t>> EncodedChunk(Chunk* chunk) const;
    // Applies `length` bytes. A malformed buffer is refused with an error log and leaves the
    // chunk exactly as it was. Without `validate` the checksum is not tested; every other check
    // still runs. Applying contents raises no chunk-changed event: the change came from elsewhere.
    bool ApplyChunkBytes(Chunk* chunk, const uint8_t* data, int length, bool validate = true);
    // The same for a received byte array whose count of valid bytes came with it: a count
    // beyond the array is refused too.
    bool ApplyChunkBytes(Chunk* chunk, const std::vector<uint8_t>& data, int length, bool validate = true);

    // ---- Queries (voxel positions)
    Voxel GetVoxel(const Vec3& pos) const;
    Voxel GetVoxel(const Vec3& pos, bool createChunk);
    const VoxelType* GetVoxelType(const Vec3& pos) const;
    const VoxelType* TypeOf(const Voxel& v) const { return content_->GetVoxelType(v.type); }
    bool IsSolid(const Vec3& pos) const;
    bool IsWater(const Vec3& pos) const;
    // Height of the top of the ground in the column (water counted when asked): loaded chunks
    // with their edits where they exist, the generator's ground elsewhere. Creates no chunk.
    float GetTerrainHeight(const Vec3& pos, bool includeWater = false) const;
    float GetWaterDepth(const Vec3& pos) const;
    const Biome* GetBiome(const Vec3& pos) const;
    // Casts a ray; voxels whose opacity is below minOpacity let it pass. A collider nearer than
    // the first voxel is returned with voxelIndex −1 (colliders per rayColliders and layerMask).
    bool CastRay(const Vec3& origin, const Vec3& direction, VoxelHit& hit, float maxDistance = 1000,
                 int minOpacity = 0, RayColliders rayColliders = RayColliders::AllColliders,
                 int layerMask = kAllLayers, bool createChunks = false);

    // ---- Edits (voxel positions)
    // Places a voxel, creating its chunk. Amount in (0, 1] (below 1 for partial water),
    // rotation 0..3 quarter turns.
    bool PlaceVoxel(const Vec3& pos, const VoxelType* type, float amount = 1, int rotation = 0,
                    const Vec4& tint = Vec4(1, 1, 1, 1), bool playSound = false, bool refresh = true);
    // Whether a voxel of the type placed there would overlap a collider in layerMask.
    bool WouldOverlap(const Vec3& pos, const VoxelType* type, int rotation, int layerMask) const;
    // Damage the voxel still takes before it breaks; 0 for empty or indestructible voxels.
    int VoxelStrength(Chunk* chunk, int voxelIndex) const;
    // Damages the voxel of the hit; returns true when it broke.
    bool DamageVoxel(const VoxelHit& hit, int damage, bool addParticles = true, bool playSound = true);
    // Damages every voxel whose centre lies within radius; returns how many broke. Without
    // recoverable voxels, a voxel that would not break is left untouched.
    int DamageVoxelsAround(const Vec3& origin, int damage, float radius, bool attenuateWithDistance,
                           bool addParticles, bool playSound, bool showCracks,
                           bool canLeaveRecoverableVoxels);
    // Empties one voxel; never creates a chunk.
    bool DestroyVoxel(const Vec3& pos, bool playSound = false);

    // ---- Effects (voxel positions)
    void PlaySound(const std::string& clip, const Vec3& pos);
    void PlayDestructionSound(const std::string& clip, const Vec3& pos);
    void ParticleBurst(const Vec3& pos, VoxelEffect::Style style, int count, float intensity,
                       const VoxelType* material, std::vector<VoxelEffect::GradientKey> gradient);
    const std::deque<VoxelEffect>& recentEffects() const { return effects_; }

    // ---- Sun, console, inventory, input
    void SetSunRotation(const Quat& q) { sunRotation_ = q; }
    const Quat& sunRotation() const { return sunRotation_; }
    EngineConsole& console() { return console_; }
    LocalInventory& localInventory() { return *inventory_; }
    InputController& input() { return *input_; }
    void ShowMessage(const std::string& text, float duration = 4, bool flash = false,
                     bool openConsole = false, bool allowDuplicates = false,
                     const std::string& colourName = "") {
        console_.ShowMessage(text, duration, flash, openConsole, allowDuplicates, colourName);
    }

    // ---- Snapshot: every modified chunk
    std::vector<uint8_t> SaveSnapshot() const;
    bool LoadSnapshot(const uint8_t* data, size_t length);

    // ---- Navigation (voxel positions; a cell is the voxel a creature's feet stand in)
    bool IsWalkable(const IVec3& cell) const;
    // Whether the chunk at the position has its walkable data.
    bool IsNavReady(const Vec3& pos) const;
    // A path of cell centres at foot height from the walkable cell at `from` towards `to`;
    // when `to` cannot be reached, towards the nearest cell reached. False without a start.
    bool FindPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& path, int maxNodes = 4000) const;
    // The same search spread over frames: BeginPath sets it up (false without a start or a goal
    // cell), ContinuePath expands as many cells as this frame's budget has left and returns
    // whether the search is done. Every search of a frame shares pathCellsPerFrame.
    bool BeginPath(PathSearch& search, const Vec3& from, const Vec3& to, int maxNodes) const;
    bool ContinuePath(PathSearch& search);
    // A search the world runs itself: it waits behind those queued before it and is served in
    // turn, in this call and in each frame, from the same budget, until it is done. Null
    // without a start or a goal cell. Searches come from the spares of ended ones and keep
    // their memory, so a new one allocates nothing: give it back once its path is taken. One
    // nobody holds any more is dropped from the queue.
    std::shared_ptr<PathSearch> QueuePath(const Vec3& from, const Vec3& to, int maxNodes);
    void ReturnSearch(std::shared_ptr<PathSearch> search);
    int pathCellsPerFrame = 2000;
    // Cells every search has expanded in this frame so far.
    int pathCellsThisFrame() const;
    // The walkable cell at or just below a position.
    bool FindStandingCell(const Vec3& pos, IVec3& cell) const;

    // ---- TerrainCollider (scene positions)
    void CollectSolidBoxes(const Aabb& region, std::vector<Aabb>& out) const override;
    bool CastRay(const Vec3& origin, const Vec3& direction, float maxDistance,
                 TerrainHit& hit) const override;

    void RegisterAnchor(ChunkAnchor* anchor);
    void UnregisterAnchor(ChunkAnchor* anchor);
    // The anchor moved or its settings changed: the next frame looks at it again.
    void AnchorChanged(ChunkAnchor* anchor);

    void OnCreate() override;
    void OnFrame() override;
    void OnRemove() override;

private:
    friend class ChunkStreaming;
    friend class VoxelQueries;
    friend class VoxelEdits;
    friend class VoxelNavigation;

    void AddEffect(VoxelEffect e);

    static inline PerRuntime<Ref<VoxelWorld>> current_{};

    std::shared_ptr<Content> content_;
    std::unique_ptr<TerrainGenerator> generator_;
    ChunkStore store_;
    ChunkStreaming streaming_{*this};
    VoxelQueries queries_{*this};
    VoxelEdits edits_{*this};
    VoxelNavigation navigation_{*this};
    // Cells left of this frame's path search budget (starting afresh in a new frame), and the
    // searches the world runs, in the order they are served.
    int PathCellsLeft();
    void ServePaths();
    int pathCellsLeft_ = 0;
    uint64_t pathBudgetFrame_ = ~uint64_t(0);
    std::deque<std::shared_ptr<PathSearch>> queuedSearches_;
    std::vector<std::shared_ptr<PathSearch>> spareSearches_;
    std::vector<uint8_t> rawBuffer_;
    Vec3 pivot_{0, 0, 0};
    bool initialized_ = false;
    std::deque<VoxelEffect> effects_;
    Quat sunRotation_ = math::Euler(50, 30, 0);
    EngineConsole console_;
    std::unique_ptr<LocalInventory> inventory_;
    std::unique_ptr<InputController> input_;
    int redrawRequests_ = 0;
};

}  // namespace gh
