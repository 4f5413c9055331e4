/*
 * Applies edits to single cells and to spheres of cells, working in voxel positions and converting
 * to scene positions only for physics. An edit finds the chunk and index, writes voxel, damage and
 * tint, then calls Touched, which marks the chunk, queues its walkable data and wakes bodies. The
 * chunk-changed event comes last, so that listeners see finished data. The class holds no state
 * but the reference to the world, whose chunk store, streaming queue and events it uses.
 */
#include "platform/voxel/VoxelEdits.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/voxel/VoxelWorld.h"

namespace gh {

namespace {

// At the limit the blast loop visits 65 × 65 × 65 = 274,625 cells.
constexpr float kMaxBlastRadius = 32;  // the work grows with its cube

// Packs a colour as 0xRRGGBB and drops w. Components are clamped first, so none can spill into its
// neighbour's byte: (1, 0.5, 0) gives 255, 128, 0, or 0xFF8000.
uint32_t ToRgb(const Vec4& c) {
    auto b = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return b(c.x) << 16 | b(c.y) << 8 | b(c.z);
}

}  // namespace

void VoxelEdits::RaiseChanged(Chunk* chunk) {
    if (world_.raiseChunkEvents) world_.OnChunkChanged.Raise(chunk);
}

// Must run after any change to a voxel, or path searches go on using the old walkable cells.
void VoxelEdits::MarkNavDirty(Chunk* chunk, int index) {
    chunk->InvalidateNav();
    world_.streaming_.Queue(chunk->coord);
    // A change on a border changes what can stand next to it in the neighbour.
    IVec3 l = Chunk::Local(index);
    // Each axis is looked at alone, so a corner voxel reaches three face neighbours but no
    // diagonal ones. Local (0, 7, 15) gives the offsets (−1, 0, 0) and (0, 0, 1).
    for (int a = 0; a < 3; ++a) {
        IVec3 d(0);
        if (l[a] == 0)
            d[a] = -1;
        else if (l[a] == 15)
            d[a] = 1;
        else
            continue;
        // A neighbour that isn't in the store is skipped, not created.
        if (Chunk* n = world_.store_.Find(chunk->coord + d)) {
            n->InvalidateNav();
            world_.streaming_.Queue(n->coord);
        }
    }
}

// The common tail of every edit; call it once the chunk's data is written. `refresh` governs just
// the redraw request: the modified mark, walkable data and waking happen regardless.
void VoxelEdits::Touched(Chunk* chunk, int index, bool refresh) {
    chunk->modified = true;
    MarkNavDirty(chunk, index);
    // A body resting on (or next to) the voxel must notice that it changed.
    Vec3 corner = world_.ToScene(chunk->position + Vec3(Chunk::Local(index)));
    // The box is the voxel's unit cube grown by one on every side, 3 × 3 × 3 in scene space.
    world_.runtime().physics().WakeBodiesIn(Aabb{corner - Vec3(1), corner + Vec3(2)});
    if (refresh) ++world_.redrawRequests_;
}

// Overwrites whatever the cell holds; a caller that cares about bodies in the way asks
// WouldOverlap first. Returns false when there is no type, no positive amount or no chunk to write
// to.
bool VoxelEdits::PlaceVoxel(const Vec3& pos, const VoxelType* type, float amount, int rotation,
                            const Vec4& tint, bool playSound, bool refresh) {
    if (!type) {
        LogWarning("VoxelWorld.PlaceVoxel: no voxel type");
        return false;
    }
    // Written as a negation so that NaN is turned away too.
    if (!(amount > 0)) return false;
    Chunk* chunk = world_.GetChunkOrCreate(pos);
    if (!chunk) return false;
    IVec3 cell;
    ChunkStore::ToCell(pos, cell);
    // The mask gives the place within the chunk for negative cells as well: −1 & 15 is 15, the
    // last cell of chunk −1.
    int index = Chunk::Index(cell.x & 15, cell.y & 15, cell.z & 15);
    // The amount is stored in 1 to 255: 0.5 becomes 128, and 0.001, which would round to 0,
    // becomes 1. Rotation wraps to four quarter turns, so 5 is stored as 1 and −1 as 3.
    chunk->Set(index,
               Voxel{type->id, uint8_t(std::clamp(std::lround(std::min(amount, 1.0f) * 255.0f), 1L, 255L)),
                     uint8_t(rotation & 3)});
    // Damage is kept per cell, so without this the new voxel would inherit the wear of the one
    // before it.
    chunk->SetDamage(index, 0);
    chunk->SetTint(index, ToRgb(tint));
    Touched(chunk, index, refresh);
    if (playSound && !type->buildSound.empty()) world_.PlaySound(type->buildSound, Vec3(cell) + Vec3(0.5f));
    RaiseChanged(chunk);
    return true;
}

bool VoxelEdits::WouldOverlap(const Vec3& pos, const VoxelType* type, int rotation, int layerMask) const {
    IVec3 cell;
    if (!type || !type->solid || !ChunkStore::ToCell(pos, cell)) return false;
    Vec3 centre = world_.ToScene(Vec3(cell) + Vec3(0.5f));
    // A half size of 0.49 instead of 0.5 keeps colliders that merely touch the cell's faces from
    // counting as overlap.
    auto found = world_.runtime().physics().CollidersInBox(
        centre, Vec3(0.49f), math::RotationAbout(90.0f * float(rotation & 3), math::Up), layerMask,
        VolumeHits::Skip);
    return !found.empty();
}

// Returns the damage a voxel can still take. 0 means there is none or its type can't be damaged,
// so a damageable voxel reads at least 1: with 10 resistance points, damage 4 gives 6 and damage
// 12 gives 1.
int VoxelEdits::VoxelStrength(Chunk* chunk, int voxelIndex) const {
    if (!chunk || voxelIndex < 0 || voxelIndex >= Chunk::kVolume) return 0;
    const Voxel v = chunk->Get(voxelIndex);
    if (v.empty()) return 0;
    const VoxelType* t = world_.TypeOf(v);
    if (t->resistancePoints <= 0) return 0;
    return std::max(1, t->resistancePoints - int(chunk->GetDamage(voxelIndex)));
}

// Adds to the damage kept in the cell and empties it once the total reaches the type's resistance
// points: 7 kept plus 3 breaks a voxel of 10. Types with no positive resistance are left alone.
// Returns whether the voxel broke.
bool VoxelEdits::DamageVoxel(const VoxelHit& hit, int damage, bool addParticles, bool playSound) {
    Chunk* chunk = hit.chunk;
    if (!chunk || hit.voxelIndex < 0 || hit.voxelIndex >= Chunk::kVolume) {
        LogError("VoxelWorld.DamageVoxel: no voxel at voxel index " + std::to_string(hit.voxelIndex));
        return false;
    }
    const int index = hit.voxelIndex;
    const Voxel v = chunk->Get(index);
    if (v.empty() || damage <= 0) return false;
    const VoxelType* type = world_.TypeOf(v);
    if (type->resistancePoints <= 0) return false;
    const Vec3 centre = chunk->position + Vec3(Chunk::Local(index)) + Vec3(0.5f);
    int total = int(chunk->GetDamage(index)) + damage;
    bool breaks = total >= type->resistancePoints;
    // Damage is stored in 16 bits, hence the cap; `breaks` was decided from the uncapped total.
    chunk->SetDamage(index, uint16_t(std::min(total, 65535)));
    world_.OnVoxelAfterDamaged.Raise(chunk, index, damage);
    // A listener of the event just raised may have emptied the cell already, so it is read again
    // to avoid collecting the voxel twice.
    if (breaks && !chunk->Get(index).empty()) {
        chunk->Set(index, Voxel{});
        chunk->SetDamage(index, 0);
        chunk->SetTint(index, Chunk::kWhite);
        if (type->collectable) world_.OnVoxelCollected.Raise(type, centre);
        if (playSound && !type->breakSound.empty()) world_.PlaySound(type->breakSound, centre);
    }
    if (addParticles) world_.ParticleBurst(centre, VoxelEffect::Style::Debris, breaks ? 20 : 5, 1, type, {});
    Touched(chunk, index, true);
    RaiseChanged(chunk);
    return breaks;
}

// Visits the cube of cells around the origin and damages those whose centre lies within the
// radius, following the rules of DamageVoxel for each. Returns how many broke.
int VoxelEdits::DamageVoxelsAround(const Vec3& origin, int damage, float radius, bool attenuateWithDistance,
                                   bool addParticles, bool playSound, bool showCracks,
                                   bool canLeaveRecoverableVoxels) {
    IVec3 c;
    if (damage <= 0 || !(radius > 0) || !ChunkStore::ToCell(origin, c)) return 0;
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
                Chunk* chunk = world_.store_.Find(IVec3(p.x >> 4, p.y >> 4, p.z >> 4));
                if (!chunk) continue;
                int index = Chunk::Index(p.x & 15, p.y & 15, p.z & 15);
                const Voxel v = chunk->Get(index);
                if (v.empty()) continue;
                const VoxelType* type = world_.TypeOf(v);
                if (type->resistancePoints <= 0) continue;
                // Damage falls off linearly to nothing at the rim: damage 10 with radius 4 gives 8
                // at distance 1 (7.5 rounded), 3 at distance 3 and 0 at distance 4.
                int d =
                    attenuateWithDistance ? int(std::lround(float(damage) * (1.0f - dist / radius))) : damage;
                if (d <= 0) continue;
                int total = int(chunk->GetDamage(index)) + d;
                bool breaks = total >= type->resistancePoints;
                // Without recoverable voxels the blast is all or nothing: a voxel that would
                // survive keeps its old damage and raises no event.
                if (!breaks && !canLeaveRecoverableVoxels) continue;
                chunk->SetDamage(index, uint16_t(std::min(total, 65535)));
                world_.OnVoxelAfterDamaged.Raise(chunk, index, d);
                if (breaks && !chunk->Get(index).empty()) {
                    chunk->Set(index, Voxel{});
                    chunk->SetDamage(index, 0);
                    chunk->SetTint(index, Chunk::kWhite);
                    ++broken;
                    if (type->collectable) world_.OnVoxelCollected.Raise(type, centre);
                }
                Touched(chunk, index, true);
                // Each chunk is listed once, so its event is raised once after the whole blast,
                // not per voxel. The list stays short: 65 cells span at most 5 chunks per axis.
                if (std::find(changed.begin(), changed.end(), chunk) == changed.end())
                    changed.push_back(chunk);
            }
    if (addParticles)
        world_.ParticleBurst(origin, VoxelEffect::Style::Explosion, 30, float(damage), nullptr, {});
    if (playSound && broken > 0) world_.PlayDestructionSound("explosion", origin);
    for (Chunk* chunk : changed) RaiseChanged(chunk);
    return broken;
}

// Removes the voxel whatever its resistance, even one DamageVoxel would refuse, and raises neither
// the damaged nor the collected event.
bool VoxelEdits::DestroyVoxel(const Vec3& pos, bool playSound) {
    Chunk* chunk;
    int index;
    if (!world_.queries_.Locate(pos, chunk, index) || chunk->Get(index).empty()) return false;
    // Looked up before the cell is cleared, since the break sound below still needs it.
    const VoxelType* type = world_.TypeOf(chunk->Get(index));
    chunk->Set(index, Voxel{});
    chunk->SetDamage(index, 0);
    chunk->SetTint(index, Chunk::kWhite);
    Touched(chunk, index, true);
    if (playSound && !type->breakSound.empty())
        world_.PlaySound(type->breakSound, chunk->position + Vec3(Chunk::Local(index)) + Vec3(0.5f));
    RaiseChanged(chunk);
    return true;
}

}  // namespace gh
