#include "platform/net/CompactTransform.h"

#include <algorithm>
#include <cmath>

namespace gh {

namespace {
enum PositionForm : uint8_t { kZero = 0, kShort = 1, kMedium = 2, kFloats = 3 };
enum RotationForm : uint8_t { kNone = 0, kAboutY = 1, kAboutX = 2, kAny = 3 };

constexpr float kShortStep = 64, kMediumStep = 256;
constexpr long kShortLimit = 32767, kMediumLimit = 8388607;
// Components this small leave a rotation within a thousandth of a degree of the simpler form.
constexpr float kNegligible = 1e-5f;
constexpr float kPi = 3.14159265358979f;
constexpr float kHalfRange = 0.70710678f;  // no smaller component of a unit rotation is larger

bool Quantise(const Vec3& v, float step, long limit, long out[3]) {
    for (int i = 0; i < 3; ++i) {
        const float scaled = v[i] * step;
        if (!(std::abs(scaled) <= float(limit))) return false;  // also false for NaN
        out[i] = std::lround(scaled);
    }
    return true;
}

Quat Canonical(const Quat& rotation) {
    Quat q = glm::normalize(rotation);
    if (!std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
        return math::Identity();
    return q.w < 0 ? -q : q;
}

void WriteTurn(NetWriter& w, float along, float real) {
    const long steps = std::lround(2 * std::atan2(along, real) * 32768 / kPi);
    w.Write(uint16_t(uint32_t(steps) & 0xFFFF));
}

float ReadTurn(NetReader& r) {
    uint16_t raw = 0;
    r.Read(raw);
    return float(int16_t(raw)) * kPi / 32768;
}
}  // namespace

uint8_t CompactTransform::Forms(const Vec3& position, const Quat& rotation) {
    long q[3];
    uint8_t p = kFloats;
    if (Quantise(position, kShortStep, kShortLimit, q))
        p = q[0] == 0 && q[1] == 0 && q[2] == 0 ? kZero : kShort;
    else if (Quantise(position, kMediumStep, kMediumLimit, q))
        p = kMedium;
    const Quat r = Canonical(rotation);
    const bool noX = std::abs(r.x) < kNegligible, noY = std::abs(r.y) < kNegligible,
               noZ = std::abs(r.z) < kNegligible;
    uint8_t t = kAny;
    if (noX && noY && noZ)
        t = kNone;
    else if (noX && noZ)
        t = kAboutY;
    else if (noY && noZ)
        t = kAboutX;
    return uint8_t(p | t << 2);
}

void CompactTransform::Write(NetWriter& w, uint8_t forms, const Vec3& position, const Quat& rotation) {
    long q[3];
    switch (forms & 3) {
        case kShort:
            Quantise(position, kShortStep, kShortLimit, q);
            for (long v : q) w.Write(uint16_t(uint32_t(v) & 0xFFFF));
            break;
        case kMedium:
            Quantise(position, kMediumStep, kMediumLimit, q);
            for (long v : q) {
                const uint32_t bits = uint32_t(v);
                w.WriteU8(uint8_t(bits)), w.WriteU8(uint8_t(bits >> 8)), w.WriteU8(uint8_t(bits >> 16));
            }
            break;
        case kFloats:
            w.Write(position);
            break;
        default:
            break;
    }
    const Quat r = Canonical(rotation);
    switch ((forms >> 2) & 3) {
        case kAboutY:
            WriteTurn(w, r.y, r.w);
            break;
        case kAboutX:
            WriteTurn(w, r.x, r.w);
            break;
        case kAny: {
            const float c[4] = {r.x, r.y, r.z, r.w};
            int largest = 0;
            for (int i = 1; i < 4; ++i)
                if (std::abs(c[i]) > std::abs(c[largest])) largest = i;
            const float sign = c[largest] < 0 ? -1.0f : 1.0f;
            uint32_t bits = uint32_t(largest);
            int shift = 2;
            for (int i = 0; i < 4; ++i) {
                if (i == largest) continue;
                const long u = std::lround((c[i] * sign / kHalfRange + 1) * 511.5f);
                bits |= uint32_t(std::clamp(u, 0L, 1023L)) << shift;
                shift += 10;
            }
            w.Write(bits);
            break;
        }
        default:
            break;
    }
}

bool CompactTransform::Read(NetReader& r, uint8_t forms, Vec3& position, Quat& rotation) {
    switch (forms & 3) {
        case kZero:
            position = Vec3(0, 0, 0);
            break;
        case kShort:
            for (int i = 0; i < 3; ++i) {
                uint16_t raw = 0;
                r.Read(raw);
                position[i] = float(int16_t(raw)) / kShortStep;
            }
            break;
        case kMedium:
            for (int i = 0; i < 3; ++i) {
                uint8_t b[3] = {};
                for (uint8_t& byte : b) r.Read(byte);
                uint32_t bits = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
                if (bits & 0x800000) bits |= 0xFF000000;  // the sign reaches the top byte
                position[i] = float(int32_t(bits)) / kMediumStep;
            }
            break;
        default:
            r.Read(position);
            break;
    }
    switch ((forms >> 2) & 3) {
        case kNone:
            rotation = math::Identity();
            break;
        case kAboutY: {
            const float half = ReadTurn(r) / 2;
            rotation = Quat(std::cos(half), 0, std::sin(half), 0);
            break;
        }
        case kAboutX: {
            const float half = ReadTurn(r) / 2;
            rotation = Quat(std::cos(half), std::sin(half), 0, 0);
            break;
        }
        default: {
            uint32_t bits = 0;
            r.Read(bits);
            const int largest = int(bits & 3);
            float c[4];
            float sum = 0;
            int shift = 2;
            for (int i = 0; i < 4; ++i) {
                if (i == largest) continue;
                c[i] = (float((bits >> shift) & 1023) / 511.5f - 1) * kHalfRange;
                sum += c[i] * c[i];
                shift += 10;
            }
            c[largest] = std::sqrt(std::max(0.0f, 1 - sum));
            // Any 32 bits decode to a rotation: the smaller three are never all zero.
            rotation = glm::normalize(Quat(c[3], c[0], c[1], c[2]));
            break;
        }
    }
    return !r.failed();
}

}  // namespace gh
