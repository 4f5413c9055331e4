#pragma once
// A packet is one flags byte and a body of messages, each a 16-bit id, a 32-bit length and its
// payload. A body above the compression threshold travels zstd-compressed behind its raw length.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gh {

class PacketCodec {
public:
    static constexpr uint8_t kCompressed = 1;
    static constexpr size_t kMessageHeader = 6;

    // `batch` holds the flags byte (0) followed by the body. Returns the bytes to send: the batch
    // itself, or its compressed form in `scratch` when that is smaller.
    static std::span<const uint8_t> Encode(const std::vector<uint8_t>& batch, std::vector<uint8_t>& scratch,
                                           size_t compressThreshold);
    // Gives the body of a received packet (decompressed into `scratch` when needed). A body larger
    // than maxBody, a bad flags byte or a damaged compressed body fails with `error` set.
    static bool Decode(std::span<const uint8_t> packet, std::vector<uint8_t>& scratch, size_t maxBody,
                       std::span<const uint8_t>& body, std::string& error);

    // Appends one message to a batch.
    static void AppendMessage(std::vector<uint8_t>& batch, uint16_t id, std::span<const uint8_t> payload);
};

// Walks the messages of a body. Next() returns false at the end or on a malformed header; then
// `malformed()` tells which.
class MessageCursor {
public:
    explicit MessageCursor(std::span<const uint8_t> body) : body_(body) {}
    bool Next(uint16_t& id, std::span<const uint8_t>& payload);
    bool malformed() const { return malformed_; }

private:
    std::span<const uint8_t> body_;
    size_t pos_ = 0;
    bool malformed_ = false;
};

}  // namespace gh
