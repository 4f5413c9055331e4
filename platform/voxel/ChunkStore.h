#pragma once
// The loaded chunks of a voxel world, by chunk coordinate, and the cell arithmetic every role of
// the world shares.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/voxel/Chunk.h"

namespace gh {

enum class ChunkFilter { All, OnlyModified };

class ChunkStore {
public:
    // Positions beyond this hold no chunk.
    static constexpr float kMaxCoordinate = 1.0e7f;

    static uint64_t Key(const IVec3& coord);
    // The voxel cell holding a position; false for positions that are not finite or out of range.
    static bool ToCell(const Vec3& p, IVec3& cell);
    static IVec3 CoordOfCell(const IVec3& cell) { return IVec3(cell.x >> 4, cell.y >> 4, cell.z >> 4); }
    static int IndexOfCell(const IVec3& cell) { return Chunk::Index(cell.x & 15, cell.y & 15, cell.z & 15); }
    // Chunk coordinates this far out cannot be keyed.
    static bool InRange(const IVec3& coord);

    Chunk* Find(const IVec3& coord) const;
    // Takes the chunk in; its coordinate must be free.
    Chunk* Add(std::unique_ptr<Chunk> chunk);
    // In a stable order (bottom up, then by z and x): the same world gives the same list.
    void GetChunks(std::vector<Chunk*>& out, ChunkFilter filter) const;
    template <class F>
    void ForEach(F&& f) const {
        for (auto& [key, c] : chunks_) f(*c);
    }
    template <class Pred>
    void EraseIf(Pred&& pred) {
        std::erase_if(chunks_, [&](auto& entry) { return pred(*entry.second); });
    }
    size_t size() const { return chunks_.size(); }
    bool empty() const { return chunks_.empty(); }
    // The lowest and highest chunk layer ever loaded.
    int minY() const { return minY_; }
    int maxY() const { return maxY_; }

private:
    std::unordered_map<uint64_t, std::unique_ptr<Chunk>> chunks_;
    int minY_ = 0, maxY_ = 0;
};

}  // namespace gh
