#include "platform/voxel/VoxelWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <queue>

#include "platform/engine/CharacterController.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Collider.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/voxel/ChunkAnchor.h"
#include "platform/voxel/ChunkCodec.h"

namespace gh {

namespace {

constexpr float kMaxCoordinate = 1.0e7f;  // positions beyond this hold no chunk
constexpr size_t kMaxEffects = 64;
constexpr int kMaxRayDistance = 4096;
constexpr int kMaxBoxCells = 32768;
constexpr float kMaxBlastRadius = 32;  // the work grows with its cube

bool ToCell(const Vec3& p, IVec3& cell) {
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(p[i]) || std::fabs(p[i]) > kMaxCoordinate) return false;
    cell = IVec3(int(std::floor(p.x)), int(std::floor(p.y)), int(std::floor(p.z)));
    return true;
}

uint32_t ToRgb(const Vec4& c) {
    auto b = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return b(c.x) << 16 | b(c.y) << 8 | b(c.z);
}

}  // namespace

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

void VoxelWorld::SetContent(std::shared_ptr<Content> content) {
    if (!content) return;
    content_ = std::move(content);
    generator_ = std::make_unique<TerrainGenerator>(content_);
    builtVersion_ = generator_->version();
}

void VoxelWorld::OnCreate() {
    if (!content_) SetContent(Content::Default());
    if (!content_) LogError("VoxelWorld: no content is loaded; the world stays empty");
    inventory_ = std::make_unique<LocalInventory>(runtime().settings());
    input_ = std::make_unique<InputController>(runtime().input());
    runtime().physics().SetTerrain(this);
}

void VoxelWorld::OnRemove() {
    if (runtime().physics().terrain() == this) runtime().physics().SetTerrain(nullptr);
    for (ChunkAnchor* a : anchors_) a->world_ = nullptr;
    anchors_.clear();
}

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
    return item && item->kind == kind ? item : nullptr;
}

// ---- Chunks

uint64_t VoxelWorld::Key(const IVec3& c) {
    return (uint64_t(uint32_t(c.x) & 0x1FFFFF) << 42) | (uint64_t(uint32_t(c.y) & 0x1FFFFF) << 21) |
           uint64_t(uint32_t(c.z) & 0x1FFFFF);
}

IVec3 VoxelWorld::ChunkCoord(const Vec3& voxelPos) {
    IVec3 cell;
    if (!ToCell(voxelPos, cell)) return IVec3(0x7FFFFFF);
    return IVec3(cell.x >> 4, cell.y >> 4, cell.z >> 4);
}

Chunk* VoxelWorld::GetChunkAt(const IVec3& coord) const {
    auto it = chunks_.find(Key(coord));
    return it == chunks_.end() || it->second->coord != coord ? nullptr : it->second.get();
}

Chunk* VoxelWorld::GetChunk(const Vec3& voxelPos) const {
    IVec3 cell;
    if (!ToCell(voxelPos, cell)) return nullptr;
    return GetChunkAt(IVec3(cell.x >> 4, cell.y >> 4, cell.z >> 4));
}

Chunk* VoxelWorld::GetChunkOrCreate(const Vec3& voxelPos) {
    IVec3 cell;
    if (!ToCell(voxelPos, cell)) {
        LogWarning("VoxelWorld: no chunk at a position that is not finite or out of range");
        return nullptr;
    }
    return GetChunkOrCreateAt(IVec3(cell.x >> 4, cell.y >> 4, cell.z >> 4));
}

Chunk* VoxelWorld::GetChunkOrCreateAt(const IVec3& coord) {
    if (Chunk* c = GetChunkAt(coord)) return c;
    if (std::abs(coord.x) > 0xFFFFF || std::abs(coord.y) > 0xFFFFF || std::abs(coord.z) > 0xFFFFF)
        return nullptr;
    auto owned = std::make_unique<Chunk>(coord);
    Chunk* chunk = owned.get();
    generator_->Generate(*chunk, generateDetails);
    if (chunks_.empty()) minChunkY_ = maxChunkY_ = coord.y;
    minChunkY_ = std::min(minChunkY_, coord.y);
    maxChunkY_ = std::max(maxChunkY_, coord.y);
    chunks_[Key(coord)] = std::move(owned);
    pending_.push_back(coord);
    // Their top and bottom layers stand on or under the new chunk.
    for (int dy : {-1, 1})
        if (Chunk* n = GetChunkAt(coord + IVec3(0, dy, 0))) {
            n->navReady = false;
            pending_.push_back(n->coord);
        }
    return chunk;
}

void VoxelWorld::GetChunks(std::vector<Chunk*>& out, ChunkFilter filter) const {
    out.clear();
    for (auto& [key, c] : chunks_)
        if (filter == ChunkFilter::All || c->modified) out.push_back(c.get());
    // A stable order: the same world gives the same list on every run.
    std::sort(out.begin(), out.end(), [](const Chunk* a, const Chunk* b) {
        if (a->coord.y != b->coord.y) return a->coord.y < b->coord.y;
        if (a->coord.z != b->coord.z) return a->coord.z < b->coord.z;
        return a->coord.x < b->coord.x;
    });
}

void VoxelWorld::RedrawChunk(Chunk* chunk, bool includeNeighbours, bool, bool refreshMesh) {
    if (!chunk) return;
    ++redrawRequests_;
    auto queue = [&](Chunk* c) {
        c->navReady = false;
        pending_.push_back(c->coord);
    };
    queue(chunk);
    if (includeNeighbours)
        for (IVec3 d : {IVec3(1, 0, 0), IVec3(-1, 0, 0), IVec3(0, 1, 0), IVec3(0, -1, 0), IVec3(0, 0, 1),
                        IVec3(0, 0, -1)})
            if (Chunk* n = GetChunkAt(chunk->coord + d)) queue(n);
    (void)refreshMesh;  // a headless world has no mesh; the walkable data is refreshed either way
}

// ---- Raw contents

int VoxelWorld::EncodeChunk(Chunk* chunk, std::vector<uint8_t>& buffer) const {
    if (!chunk) {
        LogError("VoxelWorld.EncodeChunk: no chunk");
        return 0;
    }
    return ChunkCodec::Encode(*chunk, buffer);
}

bool VoxelWorld::ApplyChunkBytes(Chunk* chunk, const uint8_t* data, int length, bool validate) {
    if (!chunk) {
        LogError("VoxelWorld.ApplyChunkBytes: no chunk");
        return false;
    }
    auto decoded = std::make_unique<ChunkCodec::Decoded>();
    std::string error;
    if (!ChunkCodec::Decode(data, length, int(content_->voxelTypeCount()) + 1, *decoded, error, validate)) {
        LogError("VoxelWorld.ApplyChunkBytes: refused " + std::to_string(length) +
                 " bytes for the chunk at (" + std::to_string(chunk->coord.x) + ", " +
                 std::to_string(chunk->coord.y) + ", " + std::to_string(chunk->coord.z) + "): " + error);
        return false;
    }
    chunk->Assign(decoded->voxels, std::move(decoded->damage), std::move(decoded->tints));
    chunk->modified = true;
    chunk->navReady = false;
    pending_.push_back(chunk->coord);
    return true;
}

bool VoxelWorld::ApplyChunkBytes(Chunk* chunk, const std::vector<uint8_t>& data, int length, bool validate) {
    if (length < 0 || size_t(length) > data.size()) {
        LogError("VoxelWorld.ApplyChunkBytes: refused a count of " + std::to_string(length) +
                 " valid bytes in " + std::to_string(data.size()) + " received");
        return false;
    }
    return ApplyChunkBytes(chunk, data.data(), length, validate);
}

// ---- Queries

bool VoxelWorld::Locate(const Vec3& pos, Chunk*& chunk, int& index) const {
    IVec3 cell;
    if (!ToCell(pos, cell)) return false;
    chunk = GetChunkAt(IVec3(cell.x >> 4, cell.y >> 4, cell.z >> 4));
    if (!chunk) return false;
    index = Chunk::Index(cell.x & 15, cell.y & 15, cell.z & 15);
    return true;
}

Voxel VoxelWorld::GetVoxel(const Vec3& pos) const {
    Chunk* c;
    int i;
    return Locate(pos, c, i) ? c->voxels[i] : Voxel{};
}

Voxel VoxelWorld::GetVoxel(const Vec3& pos, bool createChunk) {
    if (createChunk) GetChunkOrCreate(pos);
    return GetVoxel(pos);
}

const VoxelType* VoxelWorld::GetVoxelType(const Vec3& pos) const {
    return TypeOf(GetVoxel(pos));
}

bool VoxelWorld::IsSolidVoxel(const Voxel& v) const {
    if (v.empty()) return false;
    const VoxelType* t = TypeOf(v);
    return t && t->solid;
}

bool VoxelWorld::IsSolid(const Vec3& pos) const {
    return IsSolidVoxel(GetVoxel(pos));
}

bool VoxelWorld::IsWater(const Vec3& pos) const {
    const VoxelType* t = GetVoxelType(pos);
    return t && t->isWater();
}

float VoxelWorld::GetTerrainHeight(const Vec3& pos, bool includeWater) const {
    IVec3 cell;
    if (!ToCell(pos, cell)) return 0;
    const int ground = generator_->SurfaceHeight(cell.x, cell.z);
    const int wl = waterLevel();
    const float generated = includeWater ? float(std::max(ground, wl)) : float(ground);
    if (chunks_.empty()) return generated;
    const int cx = cell.x >> 4, cz = cell.z >> 4, lx = cell.x & 15, lz = cell.z & 15;
    for (int cy = maxChunkY_; cy >= minChunkY_; --cy) {
        const Chunk* c = GetChunkAt(IVec3(cx, cy, cz));
        if (!c) {
            // Not loaded: its generated ground counts if the ground reaches into it.
            if (ground - 1 >= cy * 16 || (includeWater && wl - 1 >= cy * 16)) return generated;
            continue;
        }
        for (int y = 15; y >= 0; --y) {
            const Voxel& v = c->voxels[Chunk::Index(lx, y, lz)];
            if (v.empty()) continue;
            const VoxelType* t = TypeOf(v);
            if (t->solid) return float(cy * 16 + y + 1);
            if (includeWater && t->isWater()) return float(cy * 16 + y) + float(v.amount) / 255.0f;
        }
    }
    return generated;
}

float VoxelWorld::GetWaterDepth(const Vec3& pos) const {
    return std::max(0.0f, GetTerrainHeight(pos, true) - GetTerrainHeight(pos, false));
}

const Biome* VoxelWorld::GetBiome(const Vec3& pos) const {
    IVec3 cell;
    if (!ToCell(pos, cell)) return nullptr;
    return generator_->BiomeAt(cell.x, cell.z);
}

bool VoxelWorld::CastRayThroughVoxels(const Vec3& origin, const Vec3& direction, float maxDistance,
                                      int minOpacity, bool solidOnly, bool createChunks, VoxelHit& hit) {
    IVec3 cell;
    float len = glm::length(direction);
    if (!ToCell(origin, cell) || !std::isfinite(len) || len < 1e-6f || !(maxDistance > 0)) return false;
    const Vec3 dir = direction / len;
    maxDistance = std::min(maxDistance, float(kMaxRayDistance));
    IVec3 step;
    Vec3 tMax, tDelta;
    for (int a = 0; a < 3; ++a) {
        step[a] = dir[a] > 0 ? 1 : (dir[a] < 0 ? -1 : 0);
        tDelta[a] = step[a] != 0 ? std::fabs(1.0f / dir[a]) : INFINITY;
        float boundary = step[a] > 0 ? float(cell[a] + 1) : float(cell[a]);
        tMax[a] = step[a] != 0 ? (boundary - origin[a]) / dir[a] : INFINITY;
    }
    int major = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(dir[a]) > std::fabs(dir[major])) major = a;
    Vec3 normal(0);
    normal[major] = -float(step[major]);
    float t = 0;
    Chunk* chunk = nullptr;
    IVec3 chunkCoord(0x7FFFFFF);
    const int maxSteps = int(maxDistance) * 3 + 6;
    for (int i = 0; i < maxSteps && t <= maxDistance; ++i) {
        IVec3 cc(cell.x >> 4, cell.y >> 4, cell.z >> 4);
        if (cc != chunkCoord) {
            chunkCoord = cc;
            chunk = createChunks ? GetChunkOrCreateAt(cc) : GetChunkAt(cc);
        }
        if (chunk) {
            int index = Chunk::Index(cell.x & 15, cell.y & 15, cell.z & 15);
            const Voxel& v = chunk->voxels[index];
            if (!v.empty()) {
                const VoxelType* type = TypeOf(v);
                bool stops = solidOnly ? type->solid : type->opacity >= minOpacity;
                // A ray that starts in water (a swimmer's view) sees what lies in it.
                if (i == 0 && type->isWater()) stops = false;
                if (stops) {
                    hit.chunk = chunk;
                    hit.voxelIndex = index;
                    hit.voxelCenter = Vec3(cell) + Vec3(0.5f);
                    hit.normal = normal;
                    hit.distance = t;
                    hit.point = origin + dir * t;
                    hit.voxel = v;
                    hit.type = type;
                    hit.collider = nullptr;
                    return true;
                }
            }
        }
        int a = tMax.x < tMax.y ? (tMax.x < tMax.z ? 0 : 2) : (tMax.y < tMax.z ? 1 : 2);
        t = tMax[a];
        tMax[a] += tDelta[a];
        cell[a] += step[a];
        normal = Vec3(0);
        normal[a] = -float(step[a]);
    }
    return false;
}

bool VoxelWorld::CastRay(const Vec3& origin, const Vec3& direction, VoxelHit& hit, float maxDistance,
                         int minOpacity, RayColliders rayColliders, int layerMask, bool createChunks) {
    hit = VoxelHit{};
    bool found = CastRayThroughVoxels(origin, direction, maxDistance, minOpacity, false, createChunks, hit);
    if (rayColliders == RayColliders::None) return found;
    float len = glm::length(direction);
    if (!std::isfinite(len) || len < 1e-6f) return found;
    float limit = found ? hit.distance : std::min(maxDistance, float(kMaxRayDistance));
    auto hits = runtime().physics().CastRayAll(ToScene(origin), direction / len, limit, layerMask,
                                               VolumeHits::Default, false);
    for (const RayHit& h : hits) {
        if (!h.collider || h.distance > limit) continue;
        if (rayColliders == RayColliders::SkipPlayers && dynamic_cast<CharacterController*>(h.collider))
            continue;
        hit = VoxelHit{};
        hit.collider = h.collider;
        hit.point = ToVoxel(h.point);
        hit.voxelCenter = hit.point;
        hit.normal = h.normal;
        hit.distance = h.distance;
        return true;
    }
    return found;
}

// ---- Edits

void VoxelWorld::RaiseChanged(Chunk* chunk) {
    if (raiseChunkEvents) OnChunkChanged.Raise(chunk);
}

void VoxelWorld::MarkNavDirty(Chunk* chunk, int index) {
    chunk->navReady = false;
    pending_.push_back(chunk->coord);
    // A change on a border changes what can stand next to it in the neighbour.
    IVec3 l = Chunk::Local(index);
    for (int a = 0; a < 3; ++a) {
        IVec3 d(0);
        if (l[a] == 0)
            d[a] = -1;
        else if (l[a] == 15)
            d[a] = 1;
        else
            continue;
        if (Chunk* n = GetChunkAt(chunk->coord + d)) {
            n->navReady = false;
            pending_.push_back(n->coord);
        }
    }
}

void VoxelWorld::Touched(Chunk* chunk, int index, bool refresh) {
    chunk->modified = true;
    MarkNavDirty(chunk, index);
    // A body resting on (or next to) the voxel must notice that it changed.
    Vec3 corner = ToScene(chunk->position + Vec3(Chunk::Local(index)));
    runtime().physics().WakeBodiesIn(Aabb{corner - Vec3(1), corner + Vec3(2)});
    if (refresh) ++redrawRequests_;
}

bool VoxelWorld::PlaceVoxel(const Vec3& pos, const VoxelType* type, float amount, int rotation,
                            const Vec4& tint, bool playSound, bool refresh) {
    if (!type) {
        LogWarning("VoxelWorld.PlaceVoxel: no voxel type");
        return false;
    }
    if (!(amount > 0)) return false;
    Chunk* chunk = GetChunkOrCreate(pos);
    if (!chunk) return false;
    IVec3 cell;
    ToCell(pos, cell);
    int index = Chunk::Index(cell.x & 15, cell.y & 15, cell.z & 15);
    chunk->voxels[index] =
        Voxel{type->id, uint8_t(std::clamp(std::lround(std::min(amount, 1.0f) * 255.0f), 1L, 255L)),
              uint8_t(rotation & 3)};
    chunk->SetDamage(index, 0);
    chunk->SetTint(index, ToRgb(tint));
    Touched(chunk, index, refresh);
    if (playSound && !type->buildSound.empty()) PlaySound(type->buildSound, Vec3(cell) + Vec3(0.5f));
    RaiseChanged(chunk);
    return true;
}

bool VoxelWorld::WouldOverlap(const Vec3& pos, const VoxelType* type, int rotation, int layerMask) const {
    IVec3 cell;
    if (!type || !type->solid || !ToCell(pos, cell)) return false;
    Vec3 centre = ToScene(Vec3(cell) + Vec3(0.5f));
    auto found = runtime().physics().CollidersInBox(
        centre, Vec3(0.49f), math::RotationAbout(90.0f * float(rotation & 3), math::Up), layerMask,
        VolumeHits::Skip);
    return !found.empty();
}

int VoxelWorld::VoxelStrength(Chunk* chunk, int voxelIndex) const {
    if (!chunk || voxelIndex < 0 || voxelIndex >= Chunk::kVolume) return 0;
    const Voxel& v = chunk->voxels[voxelIndex];
    if (v.empty()) return 0;
    const VoxelType* t = TypeOf(v);
    if (t->resistancePoints <= 0) return 0;
    return std::max(1, t->resistancePoints - int(chunk->GetDamage(voxelIndex)));
}

bool VoxelWorld::DamageVoxel(const VoxelHit& hit, int damage, bool addParticles, bool playSound) {
    Chunk* chunk = hit.chunk;
    if (!chunk || hit.voxelIndex < 0 || hit.voxelIndex >= Chunk::kVolume) {
        LogError("VoxelWorld.DamageVoxel: no voxel at voxel index " + std::to_string(hit.voxelIndex));
        return false;
    }
    const int index = hit.voxelIndex;
    Voxel& v = chunk->voxels[index];
    if (v.empty() || damage <= 0) return false;
    const VoxelType* type = TypeOf(v);
    if (type->resistancePoints <= 0) return false;
    const Vec3 centre = chunk->position + Vec3(Chunk::Local(index)) + Vec3(0.5f);
    int total = int(chunk->GetDamage(index)) + damage;
    bool breaks = total >= type->resistancePoints;
    chunk->SetDamage(index, uint16_t(std::min(total, 65535)));
    OnVoxelAfterDamaged.Raise(chunk, index, damage);
    if (breaks && !chunk->voxels[index].empty()) {
        chunk->voxels[index] = Voxel{};
        chunk->SetDamage(index, 0);
        chunk->SetTint(index, Chunk::kWhite);
        if (type->collectable) OnVoxelCollected.Raise(type, centre);
        if (playSound && !type->breakSound.empty()) PlaySound(type->breakSound, centre);
    }
    if (addParticles) ParticleBurst(centre, VoxelEffect::Style::Debris, breaks ? 20 : 5, 1, type, {});
    Touched(chunk, index, true);
    RaiseChanged(chunk);
    return breaks;
}

int VoxelWorld::DamageVoxelsAround(const Vec3& origin, int damage, float radius, bool attenuateWithDistance,
                                   bool addParticles, bool playSound, bool showCracks,
                                   bool canLeaveRecoverableVoxels) {
    IVec3 c;
    if (damage <= 0 || !(radius > 0) || !ToCell(origin, c)) return 0;
    if (radius > kMaxBlastRadius) {
        LogWarning("VoxelWorld.DamageVoxelsAround: radius " + std::to_string(radius) + " cut to " +
                   std::to_string(kMaxBlastRadius));
        radius = kMaxBlastRadius;
    }
    (void)showCracks;  // cracks are the damage a voxel keeps; drawing them is the client's
    const int r = int(std::ceil(radius));
    std::vector<Chunk*> changed;
    int broken = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dz = -r; dz <= r; ++dz)
            for (int dx = -r; dx <= r; ++dx) {
                IVec3 p = c + IVec3(dx, dy, dz);
                Vec3 centre = Vec3(p) + Vec3(0.5f);
                float dist = glm::length(centre - origin);
                if (dist > radius) continue;
                Chunk* chunk = GetChunkAt(IVec3(p.x >> 4, p.y >> 4, p.z >> 4));
                if (!chunk) continue;
                int index = Chunk::Index(p.x & 15, p.y & 15, p.z & 15);
                Voxel& v = chunk->voxels[index];
                if (v.empty()) continue;
                const VoxelType* type = TypeOf(v);
                if (type->resistancePoints <= 0) continue;
                int d =
                    attenuateWithDistance ? int(std::lround(float(damage) * (1.0f - dist / radius))) : damage;
                if (d <= 0) continue;
                int total = int(chunk->GetDamage(index)) + d;
                bool breaks = total >= type->resistancePoints;
                if (!breaks && !canLeaveRecoverableVoxels) continue;
                chunk->SetDamage(index, uint16_t(std::min(total, 65535)));
                OnVoxelAfterDamaged.Raise(chunk, index, d);
                if (breaks && !chunk->voxels[index].empty()) {
                    chunk->voxels[index] = Voxel{};
                    chunk->SetDamage(index, 0);
                    chunk->SetTint(index, Chunk::kWhite);
                    ++broken;
                    if (type->collectable) OnVoxelCollected.Raise(type, centre);
                }
                Touched(chunk, index, true);
                if (std::find(changed.begin(), changed.end(), chunk) == changed.end())
                    changed.push_back(chunk);
            }
    if (addParticles) ParticleBurst(origin, VoxelEffect::Style::Explosion, 30, float(damage), nullptr, {});
    if (playSound && broken > 0) PlayDestructionSound("explosion", origin);
    for (Chunk* chunk : changed) RaiseChanged(chunk);
    return broken;
}

bool VoxelWorld::DestroyVoxel(const Vec3& pos, bool playSound) {
    Chunk* chunk;
    int index;
    if (!Locate(pos, chunk, index) || chunk->voxels[index].empty()) return false;
    const VoxelType* type = TypeOf(chunk->voxels[index]);
    chunk->voxels[index] = Voxel{};
    chunk->SetDamage(index, 0);
    chunk->SetTint(index, Chunk::kWhite);
    Touched(chunk, index, true);
    if (playSound && !type->breakSound.empty())
        PlaySound(type->breakSound, chunk->position + Vec3(Chunk::Local(index)) + Vec3(0.5f));
    RaiseChanged(chunk);
    return true;
}

// ---- Effects

void VoxelWorld::AddEffect(VoxelEffect e) {
    effects_.push_back(e);
    while (effects_.size() > kMaxEffects) effects_.pop_front();
    OnEffect.Raise(effects_.back());
}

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
    e.material = material;
    e.gradient = std::move(gradient);
    AddEffect(std::move(e));
}

// ---- Snapshot

namespace {
constexpr uint32_t kSnapshotMagic = 0x53574847;  // "GHWS"
constexpr uint32_t kSnapshotVersion = 1;

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
}
bool GetU32(const uint8_t* d, size_t n, size_t& pos, uint32_t& v) {
    if (n - pos < 4) return false;
    v = uint32_t(d[pos]) | uint32_t(d[pos + 1]) << 8 | uint32_t(d[pos + 2]) << 16 |
        uint32_t(d[pos + 3]) << 24;
    pos += 4;
    return true;
}
}  // namespace

std::vector<uint8_t> VoxelWorld::SaveSnapshot() const {
    std::vector<Chunk*> modified;
    GetChunks(modified, ChunkFilter::OnlyModified);
    std::vector<uint8_t> out, raw;
    PutU32(out, kSnapshotMagic);
    PutU32(out, kSnapshotVersion);
    PutU32(out, uint32_t(modified.size()));
    for (Chunk* c : modified) {
        int n = ChunkCodec::Encode(*c, raw);
        for (int a = 0; a < 3; ++a) PutU32(out, uint32_t(c->coord[a]));
        PutU32(out, uint32_t(n));
        out.insert(out.end(), raw.begin(), raw.begin() + n);
    }
    return out;
}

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
    if (count > (length - pos) / 16) return fail("more chunks than bytes");
    // Everything is checked before anything changes.
    std::vector<std::pair<IVec3, std::unique_ptr<ChunkCodec::Decoded>>> decoded;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t x, y, z, n;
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
        if (!c) continue;
        c->Assign(d->voxels, std::move(d->damage), std::move(d->tints));
        c->modified = true;
        RedrawChunk(c, true, false, true);
    }
    return true;
}

// ---- Navigation

bool VoxelWorld::WalkableFromVoxels(const IVec3& cell) const {
    Voxel here = GetVoxel(Vec3(cell) + Vec3(0.5f));
    Voxel above = GetVoxel(Vec3(cell) + Vec3(0.5f, 1.5f, 0.5f));
    Voxel below = GetVoxel(Vec3(cell) + Vec3(0.5f, -0.5f, 0.5f));
    if (IsSolidVoxel(here) || IsSolidVoxel(above) || !IsSolidVoxel(below)) return false;
    auto water = [&](const Voxel& v) { return !v.empty() && TypeOf(v)->isWater(); };
    return !(water(here) && water(above));  // no deeper than one voxel of water
}

void VoxelWorld::BuildNav(Chunk& chunk) {
    const Chunk* up = GetChunkAt(chunk.coord + IVec3(0, 1, 0));
    const Chunk* down = GetChunkAt(chunk.coord + IVec3(0, -1, 0));
    auto at = [&](int x, int y, int z) -> Voxel {
        if (y < 0) return down ? down->voxels[Chunk::Index(x, y + 16, z)] : Voxel{};
        if (y > 15) return up ? up->voxels[Chunk::Index(x, y - 16, z)] : Voxel{};
        return chunk.voxels[Chunk::Index(x, y, z)];
    };
    for (int y = 0; y < 16; ++y)
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x) {
                Voxel here = at(x, y, z), above = at(x, y + 1, z), below = at(x, y - 1, z);
                bool ok = !IsSolidVoxel(here) && !IsSolidVoxel(above) && IsSolidVoxel(below);
                if (ok && !here.empty() && !above.empty() && TypeOf(here)->isWater() &&
                    TypeOf(above)->isWater())
                    ok = false;
                chunk.walkable[size_t(Chunk::Index(x, y, z))] = ok;
            }
    chunk.navReady = true;
}

bool VoxelWorld::IsWalkable(const IVec3& cell) const {
    const Chunk* c = GetChunkAt(IVec3(cell.x >> 4, cell.y >> 4, cell.z >> 4));
    if (!c) return false;
    if (c->navReady) return c->walkable[size_t(Chunk::Index(cell.x & 15, cell.y & 15, cell.z & 15))];
    return WalkableFromVoxels(cell);
}

bool VoxelWorld::IsNavReady(const Vec3& pos) const {
    const Chunk* c = GetChunk(pos);
    return c && c->navReady;
}

bool VoxelWorld::FindStandingCell(const Vec3& pos, IVec3& cell) const {
    IVec3 base;
    if (!ToCell(pos, base)) return false;
    for (int dy : {0, -1, 1, -2}) {
        IVec3 c = base + IVec3(0, dy, 0);
        if (IsWalkable(c)) {
            cell = c;
            return true;
        }
    }
    return false;
}

bool VoxelWorld::FindPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& path, int maxNodes) const {
    path.clear();
    IVec3 start, goal;
    if (!FindStandingCell(from, start)) return false;
    if (!FindStandingCell(to, goal) && !ToCell(to, goal)) return false;
    struct Node {
        float g;
        uint64_t parent;
        IVec3 cell;
        bool closed;
    };
    auto h = [&](const IVec3& c) { return glm::length(Vec3(c - goal)); };
    // Neighbouring cells mostly share a chunk: keep the last one at hand.
    IVec3 lastCoord(0x7FFFFFF);
    const Chunk* last = nullptr;
    auto chunkOf = [&](const IVec3& cell) {
        IVec3 k(cell.x >> 4, cell.y >> 4, cell.z >> 4);
        if (k != lastCoord) {
            lastCoord = k;
            last = GetChunkAt(k);
        }
        return last;
    };
    auto walkable = [&](const IVec3& cell) {
        const Chunk* ch = chunkOf(cell);
        if (!ch) return false;
        if (ch->navReady)
            return bool(ch->walkable[size_t(Chunk::Index(cell.x & 15, cell.y & 15, cell.z & 15))]);
        return WalkableFromVoxels(cell);
    };
    auto passable = [&](const IVec3& cell) {
        const Chunk* ch = chunkOf(cell);
        return !ch || !IsSolidVoxel(ch->voxels[size_t(Chunk::Index(cell.x & 15, cell.y & 15, cell.z & 15))]);
    };
    std::unordered_map<uint64_t, Node> nodes;
    using Open = std::pair<float, uint64_t>;
    std::priority_queue<Open, std::vector<Open>, std::greater<Open>> open;
    const uint64_t startKey = Key(start);
    nodes[startKey] = {0, startKey, start, false};
    open.push({h(start), startKey});
    uint64_t best = startKey;
    float bestH = h(start);
    int expanded = 0;
    static constexpr int dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    while (!open.empty() && expanded < maxNodes) {
        auto [f, key] = open.top();
        open.pop();
        Node& n = nodes[key];
        if (n.closed) continue;
        n.closed = true;
        ++expanded;
        const IVec3 c = n.cell;
        const float g = n.g;
        float hc = h(c);
        if (hc < bestH) {
            bestH = hc;
            best = key;
        }
        if (c == goal) break;
        for (auto& d : dirs) {
            const bool diagonal = d[0] != 0 && d[1] != 0;
            for (int dy : {0, 1, -1}) {
                IVec3 next = c + IVec3(d[0], dy, d[1]);
                if (!walkable(next)) continue;
                const int top = std::max(c.y, next.y);
                if (dy == 1 && !passable(c + IVec3(0, 2, 0))) continue;
                if (dy == -1 && !passable(IVec3(next.x, c.y + 1, next.z))) continue;
                if (diagonal) {
                    // No cutting corners past a wall.
                    bool clear = true;
                    for (IVec3 side : {IVec3(c.x + d[0], top, c.z), IVec3(c.x, top, c.z + d[1])})
                        clear = clear && passable(side) && passable(side + IVec3(0, 1, 0));
                    if (!clear) continue;
                }
                float cost = (diagonal ? 1.4142f : 1.0f) + (dy != 0 ? 0.5f : 0.0f);
                uint64_t nk = Key(next);
                auto it = nodes.find(nk);
                if (it != nodes.end() && (it->second.closed || it->second.g <= g + cost)) break;
                nodes[nk] = {g + cost, key, next, false};
                open.push({g + cost + h(next), nk});
                break;  // one height per direction: level first, then a step up, then down
            }
        }
    }
    std::vector<IVec3> cells;
    for (uint64_t k = best;;) {
        const Node& n = nodes[k];
        cells.push_back(n.cell);
        if (n.parent == k) break;
        k = n.parent;
    }
    std::reverse(cells.begin(), cells.end());
    for (const IVec3& c : cells) path.push_back(Vec3(float(c.x) + 0.5f, float(c.y), float(c.z) + 0.5f));
    return true;
}

// ---- Physics terrain

void VoxelWorld::CollectSolidBoxes(const Aabb& region, std::vector<Aabb>& out) const {
    IVec3 lo, hi;
    if (!ToCell(ToVoxel(region.min), lo) || !ToCell(ToVoxel(region.max), hi)) return;
    if (int64_t(hi.x - lo.x + 1) * (hi.y - lo.y + 1) * (hi.z - lo.z + 1) > kMaxBoxCells) {
        LogWarning("VoxelWorld.CollectSolidBoxes: region too large");
        return;
    }
    for (int y = lo.y; y <= hi.y; ++y)
        for (int z = lo.z; z <= hi.z; ++z)
            for (int x = lo.x; x <= hi.x; ++x) {
                const Chunk* c = GetChunkAt(IVec3(x >> 4, y >> 4, z >> 4));
                if (!c || !IsSolidVoxel(c->voxels[Chunk::Index(x & 15, y & 15, z & 15)])) continue;
                Vec3 min = ToScene(Vec3(float(x), float(y), float(z)));
                out.push_back(Aabb{min, min + Vec3(1)});
            }
}

bool VoxelWorld::CastRay(const Vec3& origin, const Vec3& direction, float maxDistance,
                         TerrainHit& hit) const {
    VoxelHit info;
    // With no chunk creation the cast changes nothing.
    if (!const_cast<VoxelWorld*>(this)->CastRayThroughVoxels(ToVoxel(origin), direction, maxDistance, 0, true,
                                                             false, info))
        return false;
    hit.point = ToScene(info.point);
    hit.normal = info.normal;
    hit.distance = info.distance;
    return true;
}

// ---- Frame

void VoxelWorld::RegisterAnchor(ChunkAnchor* anchor) {
    if (std::find(anchors_.begin(), anchors_.end(), anchor) == anchors_.end()) anchors_.push_back(anchor);
}

void VoxelWorld::UnregisterAnchor(ChunkAnchor* anchor) {
    std::erase(anchors_, anchor);
}

void VoxelWorld::GenerateInitialArea() {
    const int n = std::max(0, initialAreaChunks);
    int top = waterLevel();
    for (int cz = -n; cz <= n; ++cz)
        for (int cx = -n; cx <= n; ++cx)
            for (int z = 0; z < 16; z += 5)
                for (int x = 0; x < 16; x += 5)
                    top = std::max(top, generator_->SurfaceHeight(cx * 16 + x, cz * 16 + z));
    const int topChunk = (top + 12) >> 4;
    for (int cz = -n; cz <= n; ++cz)
        for (int cx = -n; cx <= n; ++cx)
            for (int cy = 0; cy <= topChunk; ++cy) GetChunkOrCreateAt(IVec3(cx, cy, cz));
    // The area is ready to stand on when the world says it has initialised.
    while (!pending_.empty()) {
        IVec3 coord = pending_.front();
        pending_.pop_front();
        if (Chunk* c = GetChunkAt(coord)) {
            c->rendered = true;
            if (!c->navReady) BuildNav(*c);
        }
    }
}

void VoxelWorld::KeepAround(const IVec3& centre, const IVec3& ext, int& budget, bool render) {
    for (int dy = -ext.y; dy <= ext.y; ++dy)
        for (int dz = -ext.z; dz <= ext.z; ++dz)
            for (int dx = -ext.x; dx <= ext.x; ++dx) {
                IVec3 c = centre + IVec3(dx, dy, dz);
                if (c.y < 0) continue;
                if (Chunk* existing = GetChunkAt(c)) {
                    // A server leaves chunks undrawn until an anchor asks for them.
                    if (render && (!existing->rendered || !existing->navReady)) pending_.push_back(c);
                    continue;
                }
                if (budget <= 0) continue;
                GetChunkOrCreateAt(c);
                --budget;
            }
}

bool VoxelWorld::WorkAllowed(const Chunk& c) const {
    if (!serverMode) return true;
    if (std::abs(c.coord.x) <= initialAreaChunks && std::abs(c.coord.z) <= initialAreaChunks) return true;
    for (ChunkAnchor* a : anchors_) {
        if (!a->drawChunks || !a->isLive()) continue;
        IVec3 d = glm::abs(c.coord - ChunkCoord(ToVoxel(a->transform().position())));
        if (d.x <= a->chunkReach.x && d.y <= a->chunkReach.y && d.z <= a->chunkReach.z) return true;
    }
    return false;
}

void VoxelWorld::RegenerateUntouched() {
    builtVersion_ = generator_->version();
    builtDetails_ = generateDetails;
    for (auto& [key, c] : chunks_) {
        if (c->modified) continue;
        generator_->Generate(*c, generateDetails);
        c->navReady = false;
        pending_.push_back(c->coord);
    }
}

void VoxelWorld::UnloadFar() {
    std::vector<IVec3> keep;
    for (ChunkAnchor* a : anchors_)
        if (a->isLive()) keep.push_back(ChunkCoord(ToVoxel(a->transform().position())));
    if (SceneObject* f = followedObject.get()) keep.push_back(ChunkCoord(ToVoxel(f->transform().position())));
    if (keep.empty()) return;
    for (auto it = chunks_.begin(); it != chunks_.end();) {
        const Chunk& c = *it->second;
        bool near = c.modified ||
                    (std::abs(c.coord.x) <= initialAreaChunks && std::abs(c.coord.z) <= initialAreaChunks);
        for (const IVec3& k : keep)
            near = near ||
                   (std::abs(c.coord.x - k.x) <= unloadChunks && std::abs(c.coord.z - k.z) <= unloadChunks);
        it = near ? std::next(it) : chunks_.erase(it);
    }
}

void VoxelWorld::OnFrame() {
    if (!content_) return;
    console_.SetTime(runtime().clock().time());
    if (!initialized_) {
        GenerateInitialArea();
        initialized_ = true;
        OnInitialized.Raise();
    }
    if (generator_->version() != builtVersion_ || generateDetails != builtDetails_) RegenerateUntouched();
    int budget = std::max(1, chunksPerFrame);
    for (ChunkAnchor* a : anchors_)
        if (a->loadNearChunks && a->isLive())
            KeepAround(ChunkCoord(ToVoxel(a->transform().position())), a->chunkReach, budget, a->drawChunks);
    if (SceneObject* f = followedObject.get(); f && !serverMode)
        KeepAround(ChunkCoord(ToVoxel(f->transform().position())), IVec3(viewChunks, 2, viewChunks), budget,
                   true);
    // Drawing (on a headless process: nothing to draw) and walkable data, a few chunks a frame.
    for (int work = std::max(1, chunksPerFrame) * 2; work > 0 && !pending_.empty(); --work) {
        IVec3 coord = pending_.front();
        pending_.pop_front();
        Chunk* c = GetChunkAt(coord);
        if (!c || !WorkAllowed(*c)) continue;
        c->rendered = true;
        if (!c->navReady) BuildNav(*c);
    }
    double now = runtime().clock().time();
    if (unloadDistantChunks && now - lastUnload_ >= 1.0) {
        lastUnload_ = now;
        UnloadFar();
    }
}

}  // namespace gh
