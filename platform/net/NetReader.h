#pragma once
// Reads the standard encodings back. Every read checks the remaining length first; a failed read
// leaves the value alone and makes every later read fail too, so a decoder checks once at the end.
// Strings and byte arrays never allocate more than the data holds.
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <type_traits>

#include "platform/engine/Math.h"
#include "platform/net/NetTypes.h"

namespace gh {

class NetRef;
class SceneObject;

// Turns a network id into the object it names on this peer, or null.
using NetworkIdResolver = std::function<SceneObject*(NetworkId)>;

class NetReader {
public:
    explicit NetReader(std::span<const uint8_t> data, const NetworkIdResolver* resolver = nullptr)
        : data_(data), resolver_(resolver) {}

    bool Read(bool& v);
    bool Read(uint8_t& v) { return Raw(&v, 1); }
    bool Read(uint16_t& v) { return Raw(&v, 2); }
    bool Read(int32_t& v) { return Raw(&v, 4); }
    bool Read(uint32_t& v) { return Raw(&v, 4); }
    bool Read(int64_t& v) { return Raw(&v, 8); }
    bool Read(uint64_t& v) { return Raw(&v, 8); }
    bool Read(float& v) { return Raw(&v, 4); }
    bool Read(double& v) { return Raw(&v, 8); }
    bool Read(Vec3& v);
    bool Read(Quat& q);
    bool Read(std::string& s);
    bool Read(Bytes& b);
    bool Read(NetRef& ref);
    template <class E>
    requires std::is_enum_v<E>
    bool Read(E& e) {
        int32_t v = 0;
        if (!Read(v)) return false;
        e = E(v);
        return true;
    }
    // A number written by NetWriter::WriteVarint; more than 32 bits fail.
    bool ReadVarint(uint32_t& v);
    // A view of the next n bytes, without copying.
    bool ReadSpan(size_t n, std::span<const uint8_t>& out);

    size_t remaining() const { return failed_ ? 0 : data_.size() - pos_; }
    size_t position() const { return pos_; }
    bool failed() const { return failed_; }
    bool atEnd() const { return !failed_ && pos_ == data_.size(); }
    void Fail() { failed_ = true; }
    const NetworkIdResolver* resolver() const { return resolver_; }

private:
    bool Raw(void* v, size_t n) {
        static_assert(std::endian::native == std::endian::little, "the wire is little-endian");
        if (failed_ || data_.size() - pos_ < n) {
            failed_ = true;
            return false;
        }
        std::memcpy(v, data_.data() + pos_, n);
        pos_ += n;
        return true;
    }

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool failed_ = false;
    const NetworkIdResolver* resolver_;
};

}  // namespace gh
