/*
 * Lets a server test that a client can receive at its address without remembering any asker. A
 * client sends Request, takes the number out of the answer with ReadReply and hands it back when
 * it connects. Reply hashes the source address, port and time window under the instance's random
 * key, and Valid works the same hash out again to compare. The key is drawn on construction, so a
 * cookie passes only on the instance that made it.
 */
#include "platform/net/ConnectCookie.h"

#include <cstring>
#include <random>

namespace gh {

namespace {
// Two bytes of 0xFF read as a transport header with every flag set, which our hosts never send.
constexpr uint8_t kRequestMagic[8] = {0xFF, 0xFF, 'G', 'H', 'C', 'K', '?', 1};
constexpr uint8_t kReplyMagic[8] = {0xFF, 0xFF, 'G', 'H', 'C', 'K', '!', 1};

uint64_t Rotate(uint64_t x, int b) {
    // b must lie in 1 to 63: with 0 the right shift would be by 64, which C++ leaves undefined.
    return (x << b) | (x >> (64 - b));
}

// SipHash-2-4 of two 64-bit words: a keyed hash that cannot be predicted without the key.
uint64_t KeyedHash(const uint64_t key[2], uint64_t m0, uint64_t m1) {
    uint64_t v0 = 0x736f6d6570736575ULL ^ key[0], v1 = 0x646f72616e646f6dULL ^ key[1];
    uint64_t v2 = 0x6c7967656e657261ULL ^ key[0], v3 = 0x7465646279746573ULL ^ key[1];
    auto round = [&] {
        v0 += v1, v1 = Rotate(v1, 13), v1 ^= v0, v0 = Rotate(v0, 32);
        v2 += v3, v3 = Rotate(v3, 16), v3 ^= v2;
        v0 += v3, v3 = Rotate(v3, 21), v3 ^= v0;
        v2 += v1, v1 = Rotate(v1, 17), v1 ^= v2, v2 = Rotate(v2, 32);
    };
    // The third word is SipHash's closing block: the message length, 16 bytes, in its top byte.
    const uint64_t words[3] = {m0, m1, uint64_t(16) << 56};
    for (uint64_t m : words) {
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
    v2 ^= 0xff;
    for (int i = 0; i < 4; ++i) round();
    return v0 ^ v1 ^ v2 ^ v3;
}
}  // namespace

ConnectCookie::ConnectCookie() {
    std::random_device random;
    for (uint64_t& k : key_) k = (uint64_t(random()) << 32) ^ random();
}

std::array<uint8_t, ConnectCookie::kRequestSize> ConnectCookie::Request() {
    std::array<uint8_t, kRequestSize> out{};
    std::memcpy(out.data(), kRequestMagic, sizeof kRequestMagic);
    return out;
}

bool ConnectCookie::IsRequest(std::span<const uint8_t> d) {
    // The size is compared first, so memcmp does not read past the end of a short datagram.
    return d.size() == kRequestSize && std::memcmp(d.data(), kRequestMagic, sizeof kRequestMagic) == 0;
}

bool ConnectCookie::IsOurs(std::span<const uint8_t> d) {
    return d.size() >= 2 && d[0] == 0xFF && d[1] == 0xFF;
}

bool ConnectCookie::ReadReply(std::span<const uint8_t> d, uint32_t& cookie) {
    if (d.size() != kReplySize || std::memcmp(d.data(), kReplyMagic, sizeof kReplyMagic) != 0) return false;
    // Lowest byte first, as Reply writes it, whatever the machine's own byte order.
    cookie = uint32_t(d[8]) | uint32_t(d[9]) << 8 | uint32_t(d[10]) << 16 | uint32_t(d[11]) << 24;
    return true;
}

uint32_t ConnectCookie::Make(uint32_t host, uint16_t port, uint64_t window) const {
    // Never 0, so an unset connect value is never a cookie.
    uint32_t c = uint32_t(KeyedHash(key_, uint64_t(host) << 16 | port, window));
    return c ? c : 1;
}

std::array<uint8_t, ConnectCookie::kReplySize> ConnectCookie::Reply(uint32_t host, uint16_t port,
                                                                    uint64_t nowMs) const {
    std::array<uint8_t, kReplySize> out{};
    std::memcpy(out.data(), kReplyMagic, sizeof kReplyMagic);
    uint32_t c = Make(host, port, nowMs / kWindowMs);
    for (int i = 0; i < 4; ++i) out[size_t(8 + i)] = uint8_t(c >> (8 * i));
    return out;
}

bool ConnectCookie::Valid(uint32_t cookie, uint32_t host, uint16_t port, uint64_t nowMs) const {
    uint64_t window = nowMs / kWindowMs;
    // A cookie made at 19999 ms belongs to window 1 and passes until 29999 ms, as does one made at
    // 10000 ms. In window 0 there is none before, and the unsigned subtraction would wrap.
    return cookie == Make(host, port, window) || (window > 0 && cookie == Make(host, port, window - 1));
}

}  // namespace gh
