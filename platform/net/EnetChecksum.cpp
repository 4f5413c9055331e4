#include "platform/net/EnetChecksum.h"

#include <array>
#include <cstdint>

namespace gh {

namespace {
using Tables = std::array<std::array<uint32_t, 256>, 8>;

// Table k gives what a byte does to the remainder when k more bytes follow it.
constexpr Tables MakeTables() {
    Tables t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t c = b;
        for (int i = 0; i < 8; ++i) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][b] = c;
    }
    for (size_t k = 1; k < 8; ++k)
        for (uint32_t b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
    return t;
}
constexpr Tables kTables = MakeTables();

// Four bytes as a little-endian number (one load where the machine is little-endian).
uint32_t Little(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t Update(uint32_t crc, const uint8_t* p, size_t n) {
    for (; n >= 8; p += 8, n -= 8) {
        const uint32_t lo = Little(p), hi = Little(p + 4);
        const uint32_t first = lo ^ crc;
        crc = kTables[7][first & 0xFF] ^ kTables[6][(first >> 8) & 0xFF] ^ kTables[5][(first >> 16) & 0xFF] ^
              kTables[4][first >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
              kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
    }
    for (; n > 0; ++p, --n) crc = (crc >> 8) ^ kTables[0][(crc ^ *p) & 0xFF];
    return crc;
}
}  // namespace

enet_uint32 EnetChecksum::Of(const ENetBuffer* buffers, size_t count) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i)
        crc = Update(crc, static_cast<const uint8_t*>(buffers[i].data), buffers[i].dataLength);
    return ENET_HOST_TO_NET_32(~crc);
}

}  // namespace gh
