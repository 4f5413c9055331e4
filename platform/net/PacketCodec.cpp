#include "platform/net/PacketCodec.h"

#include <lz4.h>

#include <cstring>

namespace gh {

std::span<const uint8_t> PacketCodec::Encode(const std::vector<uint8_t>& batch, std::vector<uint8_t>& scratch,
                                             size_t compressThreshold) {
    size_t bodySize = batch.size() - 1;
    if (bodySize < compressThreshold || bodySize > size_t(LZ4_MAX_INPUT_SIZE)) return batch;
    int bound = LZ4_compressBound(int(bodySize));
    scratch.resize(5 + size_t(bound));
    int n = LZ4_compress_default(reinterpret_cast<const char*>(batch.data() + 1),
                                 reinterpret_cast<char*>(scratch.data() + 5), int(bodySize), bound);
    if (n <= 0 || size_t(n) + 5 >= batch.size()) return batch;  // incompressible: send as it is
    scratch[0] = kCompressed;
    uint32_t raw = uint32_t(bodySize);
    std::memcpy(scratch.data() + 1, &raw, 4);
    return std::span<const uint8_t>(scratch.data(), 5 + size_t(n));
}

bool PacketCodec::Decode(std::span<const uint8_t> packet, std::vector<uint8_t>& scratch, size_t maxBody,
                         std::span<const uint8_t>& body, std::string& error) {
    if (packet.empty()) {
        error = "empty packet";
        return false;
    }
    uint8_t flags = packet[0];
    if (flags == 0) {
        if (packet.size() - 1 > maxBody) {
            error = "oversize packet of " + std::to_string(packet.size()) + " bytes";
            return false;
        }
        body = packet.subspan(1);
        return true;
    }
    if (flags != kCompressed) {
        error = "unknown packet flags " + std::to_string(flags);
        return false;
    }
    if (packet.size() < 5) {
        error = "truncated compressed packet";
        return false;
    }
    uint32_t raw = 0;
    std::memcpy(&raw, packet.data() + 1, 4);
    if (raw == 0 || raw > maxBody || raw > uint32_t(LZ4_MAX_INPUT_SIZE)) {
        error = "compressed packet claims " + std::to_string(raw) + " bytes";
        return false;
    }
    scratch.resize(raw);
    int n = LZ4_decompress_safe(reinterpret_cast<const char*>(packet.data() + 5),
                                reinterpret_cast<char*>(scratch.data()), int(packet.size() - 5), int(raw));
    if (n != int(raw)) {
        error = "damaged compressed packet";
        return false;
    }
    body = std::span<const uint8_t>(scratch.data(), raw);
    return true;
}

void PacketCodec::AppendMessage(std::vector<uint8_t>& batch, uint16_t id, std::span<const uint8_t> payload) {
    uint8_t header[kMessageHeader];
    uint32_t len = uint32_t(payload.size());
    std::memcpy(header, &id, 2);
    std::memcpy(header + 2, &len, 4);
    batch.insert(batch.end(), header, header + kMessageHeader);
    batch.insert(batch.end(), payload.begin(), payload.end());
}

bool MessageCursor::Next(uint16_t& id, std::span<const uint8_t>& payload) {
    if (malformed_ || pos_ == body_.size()) return false;
    if (body_.size() - pos_ < PacketCodec::kMessageHeader) {
        malformed_ = true;
        return false;
    }
    uint32_t len = 0;
    std::memcpy(&id, body_.data() + pos_, 2);
    std::memcpy(&len, body_.data() + pos_ + 2, 4);
    pos_ += PacketCodec::kMessageHeader;
    if (body_.size() - pos_ < len) {
        malformed_ = true;
        return false;
    }
    payload = body_.subspan(pos_, len);
    pos_ += len;
    return true;
}

}  // namespace gh
