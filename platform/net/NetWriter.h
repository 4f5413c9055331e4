#pragma once
// Writes values in the standard encodings: little-endian integers and floats, vectors as three
// floats, rotations as four (x, y, z, w), strings and byte arrays with a 32-bit length prefix,
// booleans as one byte, networked objects as their network id.
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/net/NetTypes.h"

namespace gh {

class NetRef;

class NetWriter {
public:
    NetWriter() = default;
    // Appends to an existing buffer (for batching without a copy).
    explicit NetWriter(std::vector<uint8_t>& target) : out_(&target) {}

    void Write(bool v) { WriteU8(v ? 1 : 0); }
    void Write(uint8_t v) { WriteU8(v); }
    void Write(uint16_t v) { Raw(&v, 2); }
    void Write(int32_t v) { Raw(&v, 4); }
    void Write(uint32_t v) { Raw(&v, 4); }
    void Write(int64_t v) { Raw(&v, 8); }
    void Write(uint64_t v) { Raw(&v, 8); }
    void Write(float v) { Raw(&v, 4); }
    void Write(double v) { Raw(&v, 8); }
    void Write(const Vec3& v) {
        Write(v.x);
        Write(v.y);
        Write(v.z);
    }
    void Write(const Quat& q) {
        Write(q.x);
        Write(q.y);
        Write(q.z);
        Write(q.w);
    }
    void Write(std::string_view s) {
        Write(uint32_t(s.size()));
        Append(s.data(), s.size());
    }
    void Write(const std::string& s) { Write(std::string_view(s)); }
    void Write(const char* s) { Write(std::string_view(s)); }
    void Write(std::span<const uint8_t> bytes) {
        Write(uint32_t(bytes.size()));
        Append(bytes.data(), bytes.size());
    }
    void Write(const Bytes& bytes) { Write(std::span<const uint8_t>(bytes)); }
    void Write(const NetRef& ref);
    template <class E>
    requires std::is_enum_v<E>
    void Write(E e) { Write(int32_t(e)); }

    void WriteU8(uint8_t v) { buffer().push_back(v); }
    // Seven bits a byte, low first; small numbers take one byte.
    void WriteVarint(uint32_t v) {
        for (; v >= 0x80; v >>= 7) WriteU8(uint8_t(v | 0x80));
        WriteU8(uint8_t(v));
    }
    // The bytes WriteVarint takes for v.
    static size_t VarintSize(uint32_t v) {
        size_t n = 1;
        for (; v >= 0x80; v >>= 7) ++n;
        return n;
    }
    void Append(const void* data, size_t n) {
        auto& b = buffer();
        size_t at = b.size();
        b.resize(at + n);
        if (n) std::memcpy(b.data() + at, data, n);
    }
    // Overwrites 4 bytes at `at` (a length written before its contents were known).
    void PatchU32(size_t at, uint32_t v) {
        static_assert(std::endian::native == std::endian::little);
        std::memcpy(buffer().data() + at, &v, 4);
    }

    size_t size() const { return buffer().size(); }
    std::span<const uint8_t> data() const { return buffer(); }
    std::vector<uint8_t>& buffer() { return out_ ? *out_ : own_; }
    const std::vector<uint8_t>& buffer() const { return out_ ? *out_ : own_; }
    void Clear() { buffer().clear(); }

private:
    void Raw(const void* v, size_t n) {
        static_assert(std::endian::native == std::endian::little, "the wire is little-endian");
        Append(v, n);
    }

    std::vector<uint8_t> own_;
    std::vector<uint8_t>* out_ = nullptr;
};

}  // namespace gh
