/*
 * Packs outgoing batches for the wire, unpacks received packets and walks the messages inside
 * them. AppendMessage fills a batch whose first byte holds the flags, Encode turns it into the
 * bytes to send, Decode reverses that on the far side, and MessageCursor then splits the body. The
 * compact bit in the flags byte has to be set before the first message goes in, since it decides
 * the header form of each one. Encode and Decode return views, not copies, so the batch, packet
 * and scratch buffers must outlive them.
 */
#include "platform/net/PacketCodec.h"

#include <zstd.h>

#include <cstring>
#include <memory>

#include "platform/net/NetReader.h"
#include "platform/net/NetWriter.h"

namespace gh {

namespace {
// Contexts are reused: making one for each packet costs more than compressing it.
struct ContextFree {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};
ZSTD_CCtx* CompressContext() {
    // One context per thread, freed when the thread ends, so calls on different threads need no
    // lock.
    thread_local std::unique_ptr<ZSTD_CCtx, ContextFree> ctx(ZSTD_createCCtx());
    return ctx.get();
}
ZSTD_DCtx* DecompressContext() {
    thread_local std::unique_ptr<ZSTD_DCtx, ContextFree> ctx(ZSTD_createDCtx());
    return ctx.get();
}
// The small batches of every frame go at zstd's first negative level: on a busy server's batches
// (400 bytes or so) it took a third of level 1's time for 1.5 % more bytes. Larger bodies (chunks,
// full states) take level 1, which packed them 5 % tighter.
constexpr int kSmallLevel = -1;
constexpr size_t kSmallBody = 2048;
constexpr int kLevel = 1;
constexpr size_t kMaxInput = size_t(1) << 30;
}  // namespace

std::span<const uint8_t> PacketCodec::Encode(const std::vector<uint8_t>& batch, std::vector<uint8_t>& scratch,
                                             size_t compressThreshold) {
    // An empty batch wraps round to a huge size here and leaves by the next test unpacked.
    size_t bodySize = batch.size() - 1;
    if (bodySize < compressThreshold || bodySize > kMaxInput) return batch;
    size_t bound = ZSTD_compressBound(bodySize);
    // Five bytes go ahead of the compressed data: the flags and the raw length.
    scratch.resize(5 + bound);
    size_t n = ZSTD_compressCCtx(CompressContext(), scratch.data() + 5, bound, batch.data() + 1, bodySize,
                                 bodySize < kSmallBody ? kSmallLevel : kLevel);
    // The five header bytes count too: a 401-byte batch is sent compressed only when n is 395 or
    // less.
    if (ZSTD_isError(n) || n + 5 >= batch.size()) return batch;  // incompressible: send as it is
    scratch[0] = uint8_t(batch[0] | kCompressed);
    uint32_t raw = uint32_t(bodySize);
    std::memcpy(scratch.data() + 1, &raw, 4);
    return std::span<const uint8_t>(scratch.data(), 5 + n);
}

bool PacketCodec::Decode(std::span<const uint8_t> packet, std::vector<uint8_t>& scratch, size_t maxBody,
                         std::span<const uint8_t>& body, bool& compactHeaders, std::string& error) {
    if (packet.empty()) {
        error = "empty packet";
        return false;
    }
    const uint8_t flags = packet[0];
    if (flags & ~(kCompressed | kCompactHeaders)) {
        error = "unknown packet flags " + std::to_string(flags);
        return false;
    }
    compactHeaders = (flags & kCompactHeaders) != 0;
    if (!(flags & kCompressed)) {
        if (packet.size() - 1 > maxBody) {
            error = "oversize packet of " + std::to_string(packet.size()) + " bytes";
            return false;
        }
        body = packet.subspan(1);
        return true;
    }
    if (packet.size() < 5) {
        error = "truncated compressed packet";
        return false;
    }
    uint32_t raw = 0;
    std::memcpy(&raw, packet.data() + 1, 4);
    // Tested before the resize, so a false length can't make scratch grow past maxBody. Encode
    // never claims zero, as an empty body doesn't get smaller by compression.
    if (raw == 0 || raw > maxBody || raw > kMaxInput) {
        error = "compressed packet claims " + std::to_string(raw) + " bytes";
        return false;
    }
    scratch.resize(raw);
    // Writes at most `raw` bytes, whatever the frame claims.
    size_t n =
        ZSTD_decompressDCtx(DecompressContext(), scratch.data(), raw, packet.data() + 5, packet.size() - 5);
    if (ZSTD_isError(n) || n != raw) {
        error = "damaged compressed packet";
        return false;
    }
    body = std::span<const uint8_t>(scratch.data(), raw);
    return true;
}

size_t PacketCodec::AppendMessage(std::vector<uint8_t>& batch, uint16_t id,
                                  std::span<const uint8_t> payload) {
    // payload must not point into batch, as the inserts may move its storage. In the fixed form a
    // 10-byte payload adds 16 bytes.
    const size_t before = batch.size();
    if (!batch.empty() && (batch[0] & kCompactHeaders)) {
        NetWriter w(batch);
        w.WriteVarint(id);
        w.WriteVarint(uint32_t(payload.size()));
    } else {
        uint8_t header[kMessageHeader];
        uint32_t len = uint32_t(payload.size());
        std::memcpy(header, &id, 2);
        std::memcpy(header + 2, &len, 4);
        batch.insert(batch.end(), header, header + kMessageHeader);
    }
    batch.insert(batch.end(), payload.begin(), payload.end());
    return batch.size() - before;
}

bool MessageCursor::Next(uint16_t& id, std::span<const uint8_t>& payload) {
    // Once malformed, the cursor stays so: nothing after a bad header can be located.
    if (malformed_ || pos_ == body_.size()) return false;
    uint32_t len = 0;
    if (compact_) {
        NetReader r(body_.subspan(pos_));
        uint32_t wideId = 0;
        // A varint can hold more than an id's 16 bits, so 70000 is refused, not cut down to 4464.
        if (!r.ReadVarint(wideId) || !r.ReadVarint(len) || wideId > UINT16_MAX) {
            malformed_ = true;
            return false;
        }
        id = uint16_t(wideId);
        pos_ += r.position();
    } else {
        if (body_.size() - pos_ < PacketCodec::kMessageHeader) {
            malformed_ = true;
            return false;
        }
        std::memcpy(&id, body_.data() + pos_, 2);
        std::memcpy(&len, body_.data() + pos_ + 2, 4);
        pos_ += PacketCodec::kMessageHeader;
    }
    if (body_.size() - pos_ < len) {
        malformed_ = true;
        return false;
    }
    payload = body_.subspan(pos_, len);
    pos_ += len;
    return true;
}

}  // namespace gh
