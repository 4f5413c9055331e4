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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static gh::ChunkCodec::Decoded decoded;
    std::string error;
    if (!gh::ChunkCodec::Decode(data, int(size > 0x7FFFFFFF ? 0x7FFFFFFF : size), kTypeCount, decoded, error)) return 0;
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
