#pragma once
// A 16 × 16 × 16 block of voxels. Index = x + 16·z + 256·y (layers from the bottom up).
// Voxels are kept compact: a chunk of one voxel state holds just that state; others hold a
// palette of the states present and, per voxel, an index into it of 1, 2, 4, 8 or 16 bits.
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Math.h"

namespace gh {

struct Voxel {
    uint16_t type = 0;     // VoxelType id; 0 is empty space
    uint8_t amount = 0;    // fill, 255 is full; partial water holds less
    uint8_t rotation = 0;  // texture rotation in quarter turns about +y, 0..3
    bool empty() const { return type == 0; }
    bool operator==(const Voxel&) const = default;
};

class Chunk {
public:
    static constexpr int kSize = 16;
    static constexpr int kVolume = kSize * kSize * kSize;
    static constexpr uint32_t kWhite = 0xFFFFFF;
    using Voxels = std::array<Voxel, kVolume>;

    static constexpr int Index(int x, int y, int z) { return x + kSize * z + kSize * kSize * y; }
    static IVec3 Local(int index) { return {index & 15, index >> 8, (index >> 4) & 15}; }

    explicit Chunk(const IVec3& chunkCoord) : coord(chunkCoord), position(Vec3(chunkCoord) * float(kSize)) {}

    const IVec3 coord;      // chunk coordinate: voxel position / 16
    const Vec3 position;    // voxel position of the chunk's lowest corner
    bool modified = false;  // changed since it was generated
    bool rendered = false;  // meshed on a graphical client; generated on a headless one
    bool navReady = false;  // its walkable data matches its voxels
    // The walkable build on a worker whose result the chunk waits for; 0: none. A result whose
    // number no longer matches is for voxels that have changed since, and is dropped.
    uint64_t navJob = 0;
    // Its voxels, or a neighbour's it stands on or under, changed: walkable data is due again.
    void InvalidateNav() {
        navReady = false;
        navJob = 0;
        navStamp_ = NextNavStamp();
    }

    Voxel Get(int index) const {
        if (bits_ == 0) return palette_[0];
        const uint32_t bit = uint32_t(index) * bits_;
        return palette_[(words_[bit >> 6] >> (bit & 63)) & mask_];
    }
    void Set(int index, const Voxel& v);
    // Every voxel at once.
    void SetVoxels(const Voxels& v);
    void CopyVoxels(Voxels& out) const;
    Voxels AllVoxels() const;
    // The palette and, per voxel, its index into it: the stored form, without unpacking states.
    const std::vector<Voxel>& palette() const { return palette_; }
    void CopyIndices(uint16_t* out) const;
    // The same a byte each, for up to 256 states; false (nothing written) for more.
    bool CopyIndices(uint8_t* out) const;
    // The indices of `layers` layers from `firstLayer` up, unpacked from packed words of `bits`
    // bits each (the chunk's own form, or a copy of it).
    static void UnpackIndices(const uint64_t* words, uint32_t bits, uint16_t* out, int firstLayer = 0,
                              int layers = kSize);
    const std::vector<uint64_t>& packedIndices() const { return words_; }
    uint32_t indexBits() const { return bits_; }
    // One state fills the chunk.
    bool uniform() const { return bits_ == 0; }
    // Heap bytes the voxels, palette and walkable data take.
    size_t HeapBytes() const;

    // Damage taken and tints other than white, by voxel index; few voxels carry either.
    uint16_t GetDamage(int index) const;
    void SetDamage(int index, uint16_t damage);
    uint32_t GetTint(int index) const;  // 0xRRGGBB
    void SetTint(int index, uint32_t rgb);
    const std::vector<std::pair<uint16_t, uint16_t>>& damage() const { return damage_; }
    const std::vector<std::pair<uint16_t, uint32_t>>& tints() const { return tints_; }
    // Replaces voxels, damage and tints at once (raw contents that passed validation).
    void Assign(const Voxels& v, std::vector<std::pair<uint16_t, uint16_t>> damage,
                std::vector<std::pair<uint16_t, uint32_t>> tints);
    void ClearExtras() {
        cachedBytes_.reset();
        damage_.clear();
        tints_.clear();
    }

    // What the navigation pass finds: the cells a creature can stand in, and the solid voxels
    // a path search reads around them, one bit each. A chunk without walkable cells keeps none.
    struct NavCells {
        std::bitset<kVolume> walkable, solid;
    };
    bool IsWalkableCell(int index) const { return nav_ && nav_->walkable[size_t(index)]; }
    const NavCells* navCells() const { return nav_.get(); }
    void SetWalkable(const NavCells& cells);
    // When it was made, or its voxels or walkable data last changed, on one clock for every
    // chunk: a path searched before that may cross changed cells.
    uint64_t navStamp() const { return navStamp_; }
    static uint64_t LatestNavStamp();
    static uint64_t NextNavStamp();
    uint64_t generatedWith = 0;  // generator version the voxels come from

    // Raw contents as the chunk is now, kept until it changes, so every connection that needs
    // them shares one encoding.
    const std::shared_ptr<const std::vector<uint8_t>>& cachedBytes() const { return cachedBytes_; }
    void KeepBytes(std::shared_ptr<const std::vector<uint8_t>> bytes) const {
        cachedBytes_ = std::move(bytes);
    }

private:
    int FindInPalette(const Voxel& v) const;
    void Repack(int bits);
    // Drops palette entries no voxel uses any more.
    void Compact();

    std::vector<Voxel> palette_{Voxel{}};
    std::vector<uint64_t> words_;  // kVolume indices of bits_ bits each
    uint32_t bits_ = 0;
    uint64_t mask_ = 0;
    std::unique_ptr<NavCells> nav_;
    uint64_t navStamp_ = NextNavStamp();
    std::vector<std::pair<uint16_t, uint16_t>> damage_;
    std::vector<std::pair<uint16_t, uint32_t>> tints_;
    mutable std::shared_ptr<const std::vector<uint8_t>> cachedBytes_;
};

}  // namespace gh
