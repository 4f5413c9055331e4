/*
 * Decodes the types that need more than a plain memory copy, all drawing on one position and one
 * failure flag. Once the flag is set, each later read returns false, so callers can chain reads
 * and test the result at the end.
 */
#include "platform/net/NetReader.h"

#include "platform/net/NetRef.h"

namespace gh {

bool NetReader::Read(bool& v) {
    uint8_t b = 0;
    if (!Read(b)) return false;
    if (b > 1) {  // anything else is not a boolean this layer wrote
        failed_ = true;
        return false;
    }
    v = b == 1;
    return true;
}

bool NetReader::Read(Vec3& v) {
    float f[3];
    // Taken as one block, so a short payload changes neither the vector nor the position.
    if (!Raw(f, sizeof f)) return false;
    v = Vec3(f[0], f[1], f[2]);
    return true;
}

bool NetReader::Read(Quat& q) {
    float f[4];
    if (!Raw(f, sizeof f)) return false;
    q.x = f[0];
    q.y = f[1];
    q.z = f[2];
    q.w = f[3];
    return true;
}

bool NetReader::ReadVarint(uint32_t& v) {
    uint32_t value = 0;
    // Takes seven bits a byte, lowest first, for at most five bytes. The bytes 0xAC 0x02 give 44 +
    // (2 << 7) = 300.
    for (int shift = 0; shift < 35; shift += 7) {
        uint8_t b = 0;
        if (!Read(b)) return false;
        // Four bytes have filled 28 bits, so the fifth may add four; the test also refuses a
        // continuation bit there.
        if (shift == 28 && b > 0x0F) break;  // bits beyond 32
        value |= uint32_t(b & 0x7F) << shift;
        if (!(b & 0x80)) {
            v = value;
            return true;
        }
    }
    failed_ = true;
    return false;
}

bool NetReader::ReadSpan(size_t n, std::span<const uint8_t>& out) {
    // Compares with what is left instead of adding n to pos_, which could overflow for a huge n.
    if (failed_ || data_.size() - pos_ < n) {
        failed_ = true;
        return false;
    }
    // The view points into the reader's data and is valid only as long as that buffer is.
    out = data_.subspan(pos_, n);
    pos_ += n;
    return true;
}

bool NetReader::Read(std::string& s) {
    uint32_t n = 0;
    std::span<const uint8_t> bytes;
    // The length is a fixed four-byte number, not a varint: "ab" takes six bytes.
    if (!Read(n) || !ReadSpan(n, bytes)) return false;
    s.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
}

bool NetReader::Read(Bytes& b) {
    uint32_t n = 0;
    std::span<const uint8_t> bytes;
    if (!Read(n) || !ReadSpan(n, bytes)) return false;
    b.assign(bytes.begin(), bytes.end());
    return true;
}

bool NetReader::Read(NetRef& ref) {
    uint32_t id = 0;
    if (!Read(id)) return false;
    // Id 0, a missing resolver and an unknown object all give an empty reference, and the read
    // still succeeds.
    SceneObject* resolved = id != 0 && resolver_ && *resolver_ ? (*resolver_)(id) : nullptr;
    ref = NetRef(resolved);
    return true;
}

}  // namespace gh
