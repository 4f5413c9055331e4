/*
 * Passes queries, edits, chunk streaming and navigation on to the helper members, and keeps for
 * itself what they share: the content, the cached encoded chunks, snapshots, the list of effects
 * and the path search budget of the frame. Content comes first, because lookups by name or id,
 * decoding and the terrain generator all dereference it unchecked. OnCreate then builds the
 * inventory and input and registers the world with physics. From there OnFrame drives the work:
 * the initial area once, then streaming, then queued path searches. Contents from outside are
 * decoded completely before a chunk is touched.
 */
#include "platform/voxel/VoxelWorld.h"

#include <algorithm>
#include <cstring>

#include "platform/engine/Clock.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/voxel/ChunkAnchor.h"
#include "platform/voxel/ChunkCodec.h"

namespace gh {

namespace {

// The oldest effects go first: adding a 65th drops the first.
constexpr size_t kMaxEffects = 64;

}  // namespace

// Finds the world once per runtime and looks again only when the cached reference reads as empty,
// as after the world was destroyed. A world that still has no content is cached but reported as
// null, so callers can use the content of what they get.
VoxelWorld* VoxelWorld::instance() {
    Runtime* rt = Runtime::CurrentOrNull();
    if (!rt) return nullptr;
    Ref<VoxelWorld>& cached = current_.get();
    if (!cached) cached = rt->scene().FindComponent<VoxelWorld>(true);
    VoxelWorld* w = cached.get();
    return w && w->content_ ? w : nullptr;
}

VoxelWorld::VoxelWorld() : rawBuffer_(size_t(ChunkCodec::kMaxEncodedSize)) {}

VoxelWorld::~VoxelWorld() = default;

// A null argument keeps the current content and generator. The generator is replaced before the
// streaming is told, because the streaming has to match the new one.
void VoxelWorld::SetContent(std::shared_ptr<Content> content) {
    if (!content) return;
    content_ = std::move(content);
    generator_ = std::make_unique<TerrainGenerator>(content_);
    streaming_.MatchGenerator();
}

// Content set earlier is kept; the default only fills the gap. The inventory and input controller
// exist from here on, so localInventory() and input() must not be called sooner.
void VoxelWorld::OnCreate() {
    if (!content_) SetContent(Content::Default());
    if (!content_) LogError("VoxelWorld: no content is loaded; the world stays empty");
    inventory_ = std::make_unique<LocalInventory>(runtime().settings());
    input_ = std::make_unique<InputController>(runtime().input());
    runtime().physics().SetTerrain(this);
}

void VoxelWorld::OnRemove() {
    // Physics may have been given another terrain since; only this world's own registration is
    // cleared.
    if (runtime().physics().terrain() == this) runtime().physics().SetTerrain(nullptr);
    streaming_.DetachAnchors();
}

// Only x and z move, since SetPivot keeps the pivot's y at 0. With a pivot of (1000, 0, -500),
// voxel position (3, 20, 4) becomes (1003, 20, -496), and ToVoxel turns it back.
Vec3 VoxelWorld::ToScene(const Vec3& v) const {
    return Vec3(float(double(v.x) + double(pivot_.x)), v.y, float(double(v.z) + double(pivot_.z)));
}

Vec3 VoxelWorld::ToVoxel(const Vec3& s) const {
    return Vec3(float(double(s.x) - double(pivot_.x)), s.y, float(double(s.z) - double(pivot_.z)));
}

// ---- Content

VoxelType* VoxelWorld::FindVoxelType(std::string_view name) const {
    return content_->GetVoxelType(name);
}
VoxelType* VoxelWorld::FindVoxelType(uint16_t id) const {
    return content_->GetVoxelType(id);
}
const ItemDef* VoxelWorld::FindItem(std::string_view name) const {
    return content_->GetItem(name);
}

const ItemDef* VoxelWorld::FindItem(ItemKind kind, std::string_view name) const {
    if (kind == ItemKind::Voxel) {
        const VoxelType* t = content_->GetVoxelType(name);
        return t ? t->item : nullptr;
    }
    const ItemDef* item = content_->GetItem(name);
    // A name that belongs to an item of another kind counts as not found.
    return item && item->kind == kind ? item : nullptr;
}

// ---- Chunks

IVec3 VoxelWorld::ChunkCoord(const Vec3& voxelPos) {
    IVec3 cell;
    // This function has no way to report failure, so a position without a cell gives a coordinate
    // built from 134217727 (2^27 - 1). Callers that must notice the failure use GetChunk, which
    // returns null.
    if (!ChunkStore::ToCell(voxelPos, cell)) return IVec3(0x7FFFFFF);
    return ChunkStore::CoordOfCell(cell);
}

Chunk* VoxelWorld::GetChunkAt(const IVec3& coord) const {
    return store_.Find(coord);
}

Chunk* VoxelWorld::GetChunk(const Vec3& voxelPos) const {
    IVec3 cell;
    if (!ChunkStore::ToCell(voxelPos, cell)) return nullptr;
    return store_.Find(ChunkStore::CoordOfCell(cell));
}

Chunk* VoxelWorld::GetChunkOrCreate(const Vec3& voxelPos) {
    IVec3 cell;
    if (!ChunkStore::ToCell(voxelPos, cell)) {
        LogWarning("VoxelWorld: no chunk at a position that is not finite or out of range");
        return nullptr;
    }
    return streaming_.GetOrCreate(ChunkStore::CoordOfCell(cell));
}

Chunk* VoxelWorld::GetChunkOrCreateAt(const IVec3& coord) {
    return streaming_.GetOrCreate(coord);
}

void VoxelWorld::GetChunks(std::vector<Chunk*>& out, ChunkFilter filter) const {
    store_.GetChunks(out, filter);
}

void VoxelWorld::RedrawChunk(Chunk* chunk, bool includeNeighbours, bool, bool refreshMesh) {
    if (!chunk) return;
    // Counts requests, not chunks: asking twice for a chunk that already waits adds two here but
    // one entry to the queue.
    ++redrawRequests_;
    streaming_.Redraw(chunk, includeNeighbours);
    (void)refreshMesh;  // a headless world has no mesh; the walkable data is refreshed either way
}

// ---- Raw contents

std::shared_ptr<const std::vector<uint8_t>> VoxelWorld::EncodedChunk(Chunk* chunk) const {
    if (!chunk) {
        LogError("VoxelWorld.EncodeChunk: no chunk");
        return nullptr;
    }
    // The chunk itself holds the cached bytes, so encoding happens only when it has none. The
    // scratch buffer is one per thread and keeps its memory between calls; just its first n bytes
    // belong to this chunk, and these are copied into a vector of exact size.
    if (!chunk->cachedBytes()) {
        static thread_local std::vector<uint8_t> scratch;
        const int n = ChunkCodec::Encode(*chunk, scratch);
        chunk->KeepBytes(std::make_shared<const std::vector<uint8_t>>(scratch.begin(), scratch.begin() + n));
    }
    return chunk->cachedBytes();
}

int VoxelWorld::EncodeChunk(Chunk* chunk, std::vector<uint8_t>& buffer) const {
    auto bytes = EncodedChunk(chunk);
    // Without a chunk the caller's buffer stays as it was.
    if (!bytes) return 0;
    if (buffer.size() < size_t(ChunkCodec::kMaxEncodedSize))
        buffer.resize(size_t(ChunkCodec::kMaxEncodedSize));
    std::copy(bytes->begin(), bytes->end(), buffer.begin());
    // The buffer is never shrunk, so without this the tail would still show an earlier, longer
    // chunk. After 300 encoded bytes, everything from index 300 on is zero.
    std::fill(buffer.begin() + std::ptrdiff_t(bytes->size()), buffer.end(), uint8_t(0));
    return int(bytes->size());
}

bool VoxelWorld::ApplyChunkBytes(Chunk* chunk, const uint8_t* data, int length, bool validate) {
    if (!chunk) {
        LogError("VoxelWorld.ApplyChunkBytes: no chunk");
        return false;
    }
    auto decoded = std::make_unique<ChunkCodec::Decoded>();
    std::string error;
    // Type ids start at 1 and 0 is empty space, hence the added one: three voxel types give the
    // four values 0 to 3. Decoding goes into a separate object, which is what leaves the chunk
    // intact on a refusal.
    if (!ChunkCodec::Decode(data, length, int(content_->voxelTypeCount()) + 1, *decoded, error, validate)) {
        LogError("VoxelWorld.ApplyChunkBytes: refused " + std::to_string(length) +
                 " bytes for the chunk at (" + std::to_string(chunk->coord.x) + ", " +
                 std::to_string(chunk->coord.y) + ", " + std::to_string(chunk->coord.z) + "): " + error);
        return false;
    }
    chunk->Assign(decoded->voxels, std::move(decoded->damage), std::move(decoded->tints));
    // Marks the chunk for SaveSnapshot and keeps it from being unloaded as untouched.
    chunk->modified = true;
    // The walkable data described the old voxels; it is dropped before the chunk is queued to get
    // new data.
    chunk->InvalidateNav();
    streaming_.Queue(chunk->coord);
    return true;
}

bool VoxelWorld::ApplyChunkBytes(Chunk* chunk, const std::vector<uint8_t>& data, int length, bool validate) {
    // The pointer overload cannot know how long the array is, so the count is tested here: 10
    // valid bytes claimed in an array of 8 are refused before anything is read.
    if (length < 0 || size_t(length) > data.size()) {
        LogError("VoxelWorld.ApplyChunkBytes: refused a count of " + std::to_string(length) +
                 " valid bytes in " + std::to_string(data.size()) + " received");
        return false;
    }
    return ApplyChunkBytes(chunk, data.data(), length, validate);
}

// ---- Queries

Voxel VoxelWorld::GetVoxel(const Vec3& pos) const {
    return queries_.GetVoxel(pos);
}

Voxel VoxelWorld::GetVoxel(const Vec3& pos, bool createChunk) {
    // The result is ignored on purpose of the query below: if no chunk could be made, it answers
    // as it would without creation.
    if (createChunk) GetChunkOrCreate(pos);
    return GetVoxel(pos);
}

const VoxelType* VoxelWorld::GetVoxelType(const Vec3& pos) const {
    return TypeOf(GetVoxel(pos));
}

bool VoxelWorld::IsSolid(const Vec3& pos) const {
    return queries_.IsSolidVoxel(GetVoxel(pos));
}

bool VoxelWorld::IsWater(const Vec3& pos) const {
    const VoxelType* t = GetVoxelType(pos);
    return t && t->isWater();
}

float VoxelWorld::GetTerrainHeight(const Vec3& pos, bool includeWater) const {
    return queries_.GetTerrainHeight(pos, includeWater);
}

float VoxelWorld::GetWaterDepth(const Vec3& pos) const {
    // The two heights differ only by the water on top: a surface at 12 over ground at 9.5 gives
    // 2.5, and a dry column gives 0. The clamp keeps the depth from being negative.
    return std::max(0.0f, GetTerrainHeight(pos, true) - GetTerrainHeight(pos, false));
}

const Biome* VoxelWorld::GetBiome(const Vec3& pos) const {
    return queries_.GetBiome(pos);
}

bool VoxelWorld::CastRay(const Vec3& origin, const Vec3& direction, VoxelHit& hit, float maxDistance,
                         int minOpacity, RayColliders rayColliders, int layerMask, bool createChunks) {
    return queries_.CastRay(origin, direction, hit, maxDistance, minOpacity, rayColliders, layerMask,
                            createChunks);
}

// ---- Edits

bool VoxelWorld::PlaceVoxel(const Vec3& pos, const VoxelType* type, float amount, int rotation,
                            const Vec4& tint, bool playSound, bool refresh) {
    return edits_.PlaceVoxel(pos, type, amount, rotation, tint, playSound, refresh);
}

bool VoxelWorld::WouldOverlap(const Vec3& pos, const VoxelType* type, int rotation, int layerMask) const {
    return edits_.WouldOverlap(pos, type, rotation, layerMask);
}

int VoxelWorld::VoxelStrength(Chunk* chunk, int voxelIndex) const {
    return edits_.VoxelStrength(chunk, voxelIndex);
}

bool VoxelWorld::DamageVoxel(const VoxelHit& hit, int damage, bool addParticles, bool playSound) {
    return edits_.DamageVoxel(hit, damage, addParticles, playSound);
}

int VoxelWorld::DamageVoxelsAround(const Vec3& origin, int damage, float radius, bool attenuateWithDistance,
                                   bool addParticles, bool playSound, bool showCracks,
                                   bool canLeaveRecoverableVoxels) {
    return edits_.DamageVoxelsAround(origin, damage, radius, attenuateWithDistance, addParticles, playSound,
                                     showCracks, canLeaveRecoverableVoxels);
}

bool VoxelWorld::DestroyVoxel(const Vec3& pos, bool playSound) {
    return edits_.DestroyVoxel(pos, playSound);
}

// ---- Effects

void VoxelWorld::AddEffect(VoxelEffect e) {
    effects_.push_back(e);
    while (effects_.size() > kMaxEffects) effects_.pop_front();
    // Raised after trimming, with a reference into the list. A handler that needs the effect later
    // must copy it, because it is gone once 64 newer ones have been added.
    OnEffect.Raise(effects_.back());
}

// Nothing is played here: the sound is recorded and handed to the OnEffect handlers.
void VoxelWorld::PlaySound(const std::string& clip, const Vec3& pos) {
    VoxelEffect e;
    e.kind = VoxelEffect::Kind::Sound;
    e.clip = clip;
    e.position = pos;
    AddEffect(std::move(e));
}

void VoxelWorld::PlayDestructionSound(const std::string& clip, const Vec3& pos) {
    VoxelEffect e;
    e.kind = VoxelEffect::Kind::DestructionSound;
    e.clip = clip;
    e.position = pos;
    AddEffect(std::move(e));
}

void VoxelWorld::ParticleBurst(const Vec3& pos, VoxelEffect::Style style, int count, float intensity,
                               const VoxelType* material, std::vector<VoxelEffect::GradientKey> gradient) {
    VoxelEffect e;
    e.kind = VoxelEffect::Kind::Particles;
    e.position = pos;
    e.style = style;
    e.count = count;
    e.intensity = intensity;
    // Kept as a bare pointer for as long as the effect stays in the list.
    e.material = material;
    e.gradient = std::move(gradient);
    AddEffect(std::move(e));
}

// ---- Snapshot

namespace {
constexpr uint32_t kSnapshotMagic = 0x53574847;  // "GHWS"
// LoadSnapshot accepts this number only, so a change of the layout needs a new one.
constexpr uint32_t kSnapshotVersion = 1;

// Lowest byte first on every machine: the magic number goes out as 47 48 57 53, which reads
// "GHWS".
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
}
// Needs pos <= n, or the unsigned subtraction would wrap and pass the test. On failure neither pos
// nor v changes.
bool GetU32(const uint8_t* d, size_t n, size_t& pos, uint32_t& v) {
    if (n - pos < 4) return false;
    v = uint32_t(d[pos]) | uint32_t(d[pos + 1]) << 8 | uint32_t(d[pos + 2]) << 16 |
        uint32_t(d[pos + 3]) << 24;
    pos += 4;
    return true;
}
}  // namespace

// Layout: 12 bytes of magic, version and chunk count, then for each chunk 16 bytes of x, y, z and
// length followed by its encoded bytes. Two chunks of 100 and 50 bytes give 12 + 116 + 66 = 194
// bytes. Negative coordinates are stored as their unsigned 32-bit pattern and cast back on
// loading.
std::vector<uint8_t> VoxelWorld::SaveSnapshot() const {
    std::vector<Chunk*> modified;
    GetChunks(modified, ChunkFilter::OnlyModified);
    std::vector<uint8_t> out;
    PutU32(out, kSnapshotMagic);
    PutU32(out, kSnapshotVersion);
    PutU32(out, uint32_t(modified.size()));
    for (Chunk* c : modified) {
        auto raw = EncodedChunk(c);
        for (int a = 0; a < 3; ++a) PutU32(out, uint32_t(c->coord[a]));
        PutU32(out, uint32_t(raw->size()));
        out.insert(out.end(), raw->begin(), raw->end());
    }
    return out;
}

// Works in two passes: the first decodes every chunk into memory, the second applies them, so a
// refused snapshot changes nothing. Chunks that the snapshot does not list keep their contents.
bool VoxelWorld::LoadSnapshot(const uint8_t* data, size_t length) {
    size_t pos = 0;
    uint32_t magic, version, count;
    auto fail = [&](const std::string& why) {
        LogError("VoxelWorld.LoadSnapshot: refused the snapshot: " + why);
        return false;
    };
    if (!data || !GetU32(data, length, pos, magic) || !GetU32(data, length, pos, version) ||
        !GetU32(data, length, pos, count))
        return fail("too short");
    if (magic != kSnapshotMagic || version != kSnapshotVersion)
        return fail("not a world snapshot of this version");
    // Each chunk takes at least its 16 header bytes, so 40 remaining bytes allow two chunks at
    // most. Dividing the remainder avoids the overflow that multiplying the count could cause.
    if (count > (length - pos) / 16) return fail("more chunks than bytes");
    // Everything is checked before anything changes.
    std::vector<std::pair<IVec3, std::unique_ptr<ChunkCodec::Decoded>>> decoded;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t x, y, z, n;
        // The length is compared with what remains rather than added to pos, so a huge value
        // cannot wrap around.
        if (!GetU32(data, length, pos, x) || !GetU32(data, length, pos, y) || !GetU32(data, length, pos, z) ||
            !GetU32(data, length, pos, n) || n > length - pos)
            return fail("chunk " + std::to_string(i) + " runs past the end");
        auto d = std::make_unique<ChunkCodec::Decoded>();
        std::string error;
        if (!ChunkCodec::Decode(data + pos, int(n), int(content_->voxelTypeCount()) + 1, *d, error))
            return fail("chunk " + std::to_string(i) + ": " + error);
        pos += n;
        decoded.emplace_back(IVec3(int32_t(x), int32_t(y), int32_t(z)), std::move(d));
    }
    for (auto& [coord, d] : decoded) {
        Chunk* c = GetChunkOrCreateAt(coord);
        // A chunk that cannot be created is skipped, and the load still succeeds.
        if (!c) continue;
        c->Assign(d->voxels, std::move(d->damage), std::move(d->tints));
        c->modified = true;
        RedrawChunk(c, true, false, true);
    }
    return true;
}

// ---- Navigation

bool VoxelWorld::IsWalkable(const IVec3& cell) const {
    return navigation_.IsWalkable(cell);
}

bool VoxelWorld::IsNavReady(const Vec3& pos) const {
    return navigation_.IsNavReady(pos);
}

bool VoxelWorld::FindStandingCell(const Vec3& pos, IVec3& cell) const {
    return navigation_.FindStandingCell(pos, cell);
}

bool VoxelWorld::FindPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& path, int maxNodes) const {
    return navigation_.FindPath(from, to, path, maxNodes);
}

bool VoxelWorld::BeginPath(PathSearch& search, const Vec3& from, const Vec3& to, int maxNodes) const {
    return navigation_.BeginPath(search, from, to, maxNodes);
}

// The budget is refilled by the first call in a new frame. Cells left over are not carried on, and
// a changed pathCellsPerFrame counts from the next refill.
int VoxelWorld::PathCellsLeft() {
    const uint64_t frame = runtime().clock().frameNumber();
    if (frame != pathBudgetFrame_) {
        pathBudgetFrame_ = frame;
        pathCellsLeft_ = pathCellsPerFrame;
    }
    return pathCellsLeft_;
}

int VoxelWorld::pathCellsThisFrame() const {
    // Being const, this does not refill. A budget from an earlier frame means that no search has
    // drawn on it yet, hence 0; with 1400 of 2000 cells left the answer is 600.
    return runtime().clock().frameNumber() == pathBudgetFrame_ ? pathCellsPerFrame - pathCellsLeft_ : 0;
}

// With the budget used up, a running search is left as it is and false is returned; the caller
// tries again next frame.
bool VoxelWorld::ContinuePath(PathSearch& search) {
    const int budget = PathCellsLeft();
    if (search.running() && budget > 0) pathCellsLeft_ -= navigation_.ContinuePath(search, budget);
    return !search.running();
}

std::shared_ptr<PathSearch> VoxelWorld::QueuePath(const Vec3& from, const Vec3& to, int maxNodes) {
    std::shared_ptr<PathSearch> search;
    if (spareSearches_.empty()) {
        search = std::make_shared<PathSearch>();
    } else {
        search = std::move(spareSearches_.back());
        spareSearches_.pop_back();
    }
    if (!navigation_.BeginPath(*search, from, to, maxNodes)) {
        ReturnSearch(std::move(search));
        return nullptr;
    }
    // The queue holds one reference and the local variable another, so ServePaths does not take
    // the new search for an abandoned one.
    queuedSearches_.push_back(search);
    // If those ahead finish and cells remain, the search may already be done when the caller
    // receives it.
    ServePaths();
    return search;
}

// Strictly first come, first served: one search runs until it ends or the cells run out, and only
// then does the next get a turn. If the first needs 600 of 2000 cells, the second can use the
// other 1400 in the same frame.
void VoxelWorld::ServePaths() {
    while (!queuedSearches_.empty()) {
        std::shared_ptr<PathSearch>& front = queuedSearches_.front();
        // Given up by its holder, or ended early and given back.
        if (front.use_count() == 1) ReturnSearch(std::move(front));
        // A search given back above was moved out, so front is null here and only its empty slot
        // is removed.
        if (front && front->running()) {
            const int budget = PathCellsLeft();
            if (budget <= 0) return;
            pathCellsLeft_ -= navigation_.ContinuePath(*front, budget);
            // An unfinished search keeps its place at the front for the next frame.
            if (front->running()) return;
        }
        // Only the queue's reference goes; the holder can still read the finished search.
        queuedSearches_.pop_front();
    }
}

// The search is reset even when others hold it, so its path must be taken before. To become a
// spare it must have no other holder: callers should move their pointer in, since a copy they keep
// makes the count 2.
void VoxelWorld::ReturnSearch(std::shared_ptr<PathSearch> search) {
    if (!search) return;
    search->Reset();
    // One still queued leaves the queue when its turn comes.
    if (search.use_count() == 1) spareSearches_.push_back(std::move(search));
}

// ---- Physics terrain

void VoxelWorld::CollectSolidBoxes(const Aabb& region, std::vector<Aabb>& out) const {
    queries_.CollectSolidBoxes(region, out);
}

// The third argument tells the two overloads apart: with a distance there, this one takes scene
// positions for physics, while the one with a VoxelHit takes voxel positions.
bool VoxelWorld::CastRay(const Vec3& origin, const Vec3& direction, float maxDistance,
                         TerrainHit& hit) const {
    return queries_.CastTerrainRay(origin, direction, maxDistance, hit);
}

// ---- Frame

void VoxelWorld::RegisterAnchor(ChunkAnchor* anchor) {
    streaming_.RegisterAnchor(anchor);
}

void VoxelWorld::UnregisterAnchor(ChunkAnchor* anchor) {
    streaming_.UnregisterAnchor(anchor);
}

void VoxelWorld::AnchorChanged(ChunkAnchor* anchor) {
    streaming_.NoteChanged(anchor);
}

void VoxelWorld::OnFrame() {
    if (!content_) return;
    // Set first, so that messages shown later in this frame, also by OnInitialized handlers, meet
    // the current time.
    console_.SetTime(runtime().clock().time());
    if (!initialized_) {
        streaming_.GenerateInitialArea();
        // Set before the event, so handlers that ask initialized() get true.
        initialized_ = true;
        OnInitialized.Raise();
    }
    streaming_.Step();
    // Comes after the streaming, so searches can use walkable data made in this same frame.
    ServePaths();
}

}  // namespace gh
