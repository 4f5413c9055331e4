#pragma once
// A 16 × 16 × 16 block of voxels. Index = x + 16·z + 256·y (layers from the bottom up).
#include <array>
#include <bitset>
#include <cstdint>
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

    static constexpr int Index(int x, int y, int z) { return x + kSize * z + kSize * kSize * y; }
    static IVec3 Local(int index) { return {index & 15, index >> 8, (index >> 4) & 15}; }

    explicit Chunk(const IVec3& chunkCoord) : coord(chunkCoord), position(Vec3(chunkCoord) * float(kSize)) {}

    const IVec3 coord;      // chunk coordinate: voxel position / 16
    const Vec3 position;    // voxel position of the chunk's lowest corner
    bool modified = false;  // changed since it was generated
    bool rendered = false;  // meshed on a graphical client; generated on a headless one
    bool navReady = false;  // its walkable data matches its voxels

    std::array<Voxel, kVolume> voxels{};

    // Damage taken and tints other than white, by voxel index; few voxels carry either.
    uint16_t GetDamage(int index) const;
    void SetDamage(int index, uint16_t damage);
    uint32_t GetTint(int index) const;  // 0xRRGGBB
    void SetTint(int index, uint32_t rgb);
    const std::vector<std::pair<uint16_t, uint16_t>>& damage() const { return damage_; }
    const std::vector<std::pair<uint16_t, uint32_t>>& tints() const { return tints_; }
    // Replaces voxels, damage and tints at once (raw contents that passed validation).
    void Assign(const std::array<Voxel, kVolume>& v, std::vector<std::pair<uint16_t, uint16_t>> damage,
                std::vector<std::pair<uint16_t, uint32_t>> tints);
    void ClearExtras() {
        damage_.clear();
        tints_.clear();
    }

    // Cells a creature can stand in, built by the navigation pass.
    std::bitset<kVolume> walkable;
    uint64_t generatedWith = 0;  // generator version the voxels come from

private:
    std::vector<std::pair<uint16_t, uint16_t>> damage_;
    std::vector<std::pair<uint16_t, uint32_t>> tints_;
};

}  // namespace gh
