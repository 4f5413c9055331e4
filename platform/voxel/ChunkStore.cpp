/*
 * Keeps chunks under a packed 64-bit key, turns positions into cells, and sorts its listings
 * because a hash map has no dependable order.
 */
#include "platform/voxel/ChunkStore.h"

#include <algorithm>
#include <cmath>

namespace gh {

uint64_t ChunkStore::Key(const IVec3& c) {
    // Each axis keeps its low 21 bits, so -1 becomes 0x1FFFFF. Coordinates 2^21 apart share a key,
    // which is why Find also compares the coordinate itself.
    return (uint64_t(uint32_t(c.x) & 0x1FFFFF) << 42) | (uint64_t(uint32_t(c.y) & 0x1FFFFF) << 21) |
           uint64_t(uint32_t(c.z) & 0x1FFFFF);
}

bool ChunkStore::ToCell(const Vec3& p, IVec3& cell) {
    // Must come before the casts below: converting a NaN or an oversized float to int is
    // undefined.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(p[i]) || std::fabs(p[i]) > kMaxCoordinate) return false;
    cell = IVec3(int(std::floor(p.x)), int(std::floor(p.y)), int(std::floor(p.z)));
    return true;
}

bool ChunkStore::InRange(const IVec3& coord) {
    return std::abs(coord.x) <= 0xFFFFF && std::abs(coord.y) <= 0xFFFFF && std::abs(coord.z) <= 0xFFFFF;
}

Chunk* ChunkStore::Find(const IVec3& coord) const {
    auto it = chunks_.find(Key(coord));
    return it == chunks_.end() || it->second->coord != coord ? nullptr : it->second.get();
}

Chunk* ChunkStore::Add(std::unique_ptr<Chunk> chunk) {
    const IVec3 coord = chunk->coord;
    // The first chunk sets both bounds; otherwise their initial 0 would count as a loaded layer.
    if (chunks_.empty()) minY_ = maxY_ = coord.y;
    minY_ = std::min(minY_, coord.y);
    maxY_ = std::max(maxY_, coord.y);
    Chunk* raw = chunk.get();
    chunks_[Key(coord)] = std::move(chunk);
    return raw;
}

void ChunkStore::GetChunks(std::vector<Chunk*>& out, ChunkFilter filter) const {
    out.clear();
    for (auto& [key, c] : chunks_)
        if (filter == ChunkFilter::All || c->modified) out.push_back(c.get());
    std::sort(out.begin(), out.end(), [](const Chunk* a, const Chunk* b) {
        if (a->coord.y != b->coord.y) return a->coord.y < b->coord.y;
        if (a->coord.z != b->coord.z) return a->coord.z < b->coord.z;
        return a->coord.x < b->coord.x;
    });
}

}  // namespace gh
