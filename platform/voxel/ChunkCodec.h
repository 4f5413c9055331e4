#pragma once
// The raw contents of a chunk: a compact, versioned, checksummed byte format.
//
//   u8 magic 0xC7, u8 version 1
//   u16 palette size P (1..4096), then P entries in rising order, each a varint of the step
//       from the previous type × 2, plus 1 when u8 amount and u8 rotation follow (else the
//       voxel is full and unturned, or empty)
//   varint damage count, then (u16 index, u16 damage) in rising index order
//   varint tint count, then (u16 index, u8 r, g, b) in rising index order
//   u8 mode: 0 = range-coded palette indices predicted from the voxels left, behind and below;
//            1 = plain indices of ceil(log2 P) bits; nothing follows when P is 1
//   u32 CRC-32 of every byte before it
//
// Decoding checks every length, index and type, and the checksum, before anything is applied.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/voxel/Chunk.h"

namespace gh {

class ChunkCodec {
public:
    static constexpr uint8_t kMagic = 0xC7;
    static constexpr uint8_t kVersion = 1;
    // Bytes of the largest chunk the format can describe.
    static constexpr int kMaxEncodedSize = 2 + 2 + Chunk::kVolume * 5 + 3 + Chunk::kVolume * 4 + 3 +
                                           Chunk::kVolume * 5 + 1 + Chunk::kVolume * 12 / 8 + 4;

    // Writes the chunk into `out` (grown to kMaxEncodedSize if smaller); returns the valid length.
    // The bytes after it are left as they were (VoxelWorld::EncodeChunk zeroes its buffer's rest).
    static int Encode(const Chunk& chunk, std::vector<uint8_t>& out);

    struct Decoded {
        std::array<Voxel, Chunk::kVolume> voxels;
        std::vector<std::pair<uint16_t, uint16_t>> damage;
        std::vector<std::pair<uint16_t, uint32_t>> tints;
    };
    // Fills `result` from `length` bytes; types must be below typeCount (ids 1..typeCount-1).
    // On failure returns false and `error` says why; `result` is then unspecified.
    static bool Decode(const uint8_t* data, int length, int typeCount, Decoded& result, std::string& error,
                       bool checkCrc = true);

    static uint32_t Crc32(const uint8_t* data, size_t length);
};

}  // namespace gh
