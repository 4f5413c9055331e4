// libFuzzer target for the raw chunk decoder: any bytes either decode to a chunk that encodes
// and decodes back to itself, or are refused; nothing else may happen.
//
// The decoder's sources are compiled into this file so libFuzzer's coverage instrumentation
// reaches them (the voxel library itself is built without it).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/voxel/Chunk.cpp"
#include "platform/voxel/ChunkCodec.cpp"

namespace {
constexpr int kTypeCount = 221;  // the content's voxel types and empty space
}

// Decodes the bytes as they are, then with the checksum made right, so that mutations reach
// the parser behind it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(gh::ChunkCodec::kMaxEncodedSize) + 16) return 0;
    static gh::ChunkCodec::Decoded decoded;
    std::string error;
    gh::ChunkCodec::Decode(data, int(size), kTypeCount, decoded, error);
    std::vector<uint8_t> fixed(data, data + size);
    if (size >= 4) {
        uint32_t crc = gh::ChunkCodec::Crc32(fixed.data(), size - 4);
        for (int k = 0; k < 4; ++k) fixed[size - 4 + size_t(k)] = uint8_t(crc >> (8 * k));
    }
    if (!gh::ChunkCodec::Decode(fixed.data(), int(size), kTypeCount, decoded, error)) return 0;
    gh::Chunk chunk(gh::IVec3(0));
    chunk.Assign(decoded.voxels, decoded.damage, decoded.tints);
    std::vector<uint8_t> out;
    int n = gh::ChunkCodec::Encode(chunk, out);
    static gh::ChunkCodec::Decoded again;
    if (!gh::ChunkCodec::Decode(out.data(), n, kTypeCount, again, error) || again.voxels != decoded.voxels ||
        again.damage != decoded.damage || again.tints != decoded.tints) {
        std::fprintf(stderr, "round trip failed: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
