#pragma once
// The stateless step before a real connect: a client asks for a cookie, and the server answers
// with a keyed hash of the asker's address and the time. The server takes a connect request only
// when it carries a fresh cookie for its source address, so a forged source, which never sees
// the answer, gets nothing, and the server keeps no state for any asker. The answer is smaller
// than the request: a forged request cannot make the server flood another address.
#include <array>
#include <cstdint>
#include <span>

namespace gh {

class ConnectCookie {
public:
    static constexpr size_t kRequestSize = 16;
    static constexpr size_t kReplySize = 12;
    // A cookie stays valid for one to two windows.
    static constexpr uint64_t kWindowMs = 10000;

    // A new random key.
    ConnectCookie();

    static std::array<uint8_t, kRequestSize> Request();
    static bool IsRequest(std::span<const uint8_t> datagram);
    // Our own datagrams start with this, which is never the start of a transport datagram.
    static bool IsOurs(std::span<const uint8_t> datagram);
    static bool ReadReply(std::span<const uint8_t> datagram, uint32_t& cookie);

    // `host` and `port` as they travel (network byte order is fine: only equality matters).
    std::array<uint8_t, kReplySize> Reply(uint32_t host, uint16_t port, uint64_t nowMs) const;
    bool Valid(uint32_t cookie, uint32_t host, uint16_t port, uint64_t nowMs) const;

private:
    uint32_t Make(uint32_t host, uint16_t port, uint64_t window) const;
    uint64_t key_[2];
};

}  // namespace gh
