#pragma once
// A packet is one flags byte and a body of messages. In the first form each message is a 16-bit
// id, a 32-bit length and its payload; with the compact-headers flag, a varint id and a varint
// length. A body above the compression threshold travels zstd-compressed behind its raw length.
// Peers read both forms; a server writes the compact one to clients that spoke its version.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gh {

class PacketCodec {
public:
    static constexpr uint8_t kCompressed = 1;
    static constexpr uint8_t kCompactHeaders = 2;
    static constexpr size_t kMessageHeader = 6;
    static constexpr size_t kMaxCompactHeader = 3 + 5;

    // `batch` holds the flags byte (0 or kCompactHeaders) followed by the body. Returns the bytes
    // to send: the batch itself, or its compressed form in `scratch` when that is smaller.
    static std::span<const uint8_t> Encode(const std::vector<uint8_t>& batch, std::vector<uint8_t>& scratch,
                                           size_t compressThreshold);
    // Gives the body of a received packet (decompressed into `scratch` when needed). A body larger
    // than maxBody, a bad flags byte or a damaged compressed body fails with `error` set.
    // `compactHeaders` tells the form of the body's message headers.
    static bool Decode(std::span<const uint8_t> packet, std::vector<uint8_t>& scratch, size_t maxBody,
                       std::span<const uint8_t>& body, bool& compactHeaders, std::string& error);

    // Appends one message to a batch in the form its flags byte names; returns the bytes it took.
    static size_t AppendMessage(std::vector<uint8_t>& batch, uint16_t id, std::span<const uint8_t> payload);
};

// Walks the messages of a body. Next() returns false at the end or on a malformed header; then
// `malformed()` tells which.
class MessageCursor {
public:
    MessageCursor(std::span<const uint8_t> body, bool compactHeaders)
        : body_(body), compact_(compactHeaders) {}
    bool Next(uint16_t& id, std::span<const uint8_t>& payload);
    bool malformed() const { return malformed_; }

private:
    std::span<const uint8_t> body_;
    size_t pos_ = 0;
    bool compact_;
    bool malformed_ = false;
};

}  // namespace gh
