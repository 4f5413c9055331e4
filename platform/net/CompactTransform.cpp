/*
 * Packs a position and a rotation into a few bytes, either whole or as a difference from an
 * earlier pair, and guesses ahead from past motion. Quantise turns floats into whole steps plus a
 * forms byte naming their layout; Write and Read carry those steps, and Decode returns floats. For
 * a difference, Difference feeds Write, and Read feeds Apply, which must be given the same base
 * that Difference had. Between and Predict work out a likely later state in whole numbers, in a
 * shape that can itself serve as such a base. The forms and changes bytes are not written here:
 * the caller has to carry them and hand them to Read.
 */
#include "platform/net/CompactTransform.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace gh {

namespace {
// The position form fills the low two bits of a forms byte and the rotation form the next two, so
// short steps with a turn about y give 1 | 1 << 2 = 5.
enum PositionForm : uint8_t { kZero = 0, kShort = 1, kMedium = 2, kFloats = 3 };
enum RotationForm : uint8_t { kNone = 0, kAboutY = 1, kAboutX = 2, kAny = 3 };

// Steps per unit of length. With the limits below, the short form reaches just under 512 units
// either way in 16 bits, and the medium one just under 32768 in 24 bits.
constexpr float kShortStep = 64, kMediumStep = 256;
constexpr long kShortLimit = 32767, kMediumLimit = 8388607;
// Components this small leave a rotation within a thousandth of a degree of the simpler form.
constexpr float kNegligible = 1e-5f;
constexpr float kPi = 3.14159265358979f;
constexpr float kHalfRange = 0.70710678f;  // no smaller component of a unit rotation is larger
// Sits above bits 0 to 2 of a difference's changes, which mark the x, y and z axes.
constexpr uint8_t kRotationChanged = 0x08;
// A difference of "any rotation" moves each component by less than this many steps.
constexpr int32_t kAnyStepLimit = 512;
// A difference moves each axis by fewer steps than this, so the axes that changed share one
// number of at most 60 bits.
constexpr int kAxisBits = 20;
// 524288. The bound is exclusive on both sides, so the zigzag value is at most 1048574 and fits in
// 20 bits.
constexpr int32_t kAxisStepLimit = 1 << (kAxisBits - 1);
// Where the position and the rotation both changed, their values share one number where each
// fits in this many bits (the number's lowest bit clear); else the lowest bit is set and the
// rotation follows in a number of its own. A walker's difference is then one byte, not two.
constexpr int kSharedBits = 15;
// 61 bits. Three axes of 20 bits with the flag bit need just as many, so one limit serves both
// layouts.
constexpr int kFirstNumberBits = 4 * kSharedBits + 1;

// Rounds each axis to its nearest step. On false, out may be partly filled, so the caller has to
// overwrite all three values, as the next form it tries does.
bool Quantise(const Vec3& v, float step, long limit, int32_t out[3]) {
    for (int i = 0; i < 3; ++i) {
        const float scaled = v[i] * step;
        if (!(std::abs(scaled) <= float(limit))) return false;  // also false for NaN
        out[i] = int32_t(std::lround(scaled));
    }
    return true;
}

// A rotation and its negation turn things alike, so w is kept at zero or above to give one of the
// two. Input that cannot be normalised to finite numbers becomes the identity rather than
// spreading NaN into the steps.
Quat Canonical(const Quat& rotation) {
    Quat q = glm::normalize(rotation);
    if (!std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
        return math::Identity();
    return q.w < 0 ? -q : q;
}

// The angle in 65536ths of a whole turn, kept in 16 bits. A quarter turn has along equal to real,
// so atan2 gives π/4 and the result is 16384; a quarter turn the other way wraps to 49152. Both
// half turns, 32768 and -32768, land on 0x8000.
uint32_t Turn(float along, float real) {
    const long steps = std::lround(2 * std::atan2(along, real) * 32768 / kPi);
    return uint32_t(steps) & 0xFFFF;
}

// Puts the sign in the lowest bit so that small steps either way stay small numbers: 0, -1, 1, -2
// become 0, 1, 2, 3.
uint32_t ZigZag(int32_t v) {
    return (uint32_t(v) << 1) ^ uint32_t(v >> 31);
}

int32_t UnZigZag(uint32_t z) {
    return int32_t(z >> 1) ^ -int32_t(z & 1);
}

// Spreads the low bits of x apart so that `count` - 1 zero bits lie between each two, and back:
// shifts and masks, as a walk over the bits costs a round's differences dearly.
uint64_t Spread(uint64_t x, int count) {
    switch (count) {
        case 2:  // 32 bits
            x &= 0xFFFFFFFFull;
            x = (x | x << 16) & 0x0000FFFF0000FFFFull;
            x = (x | x << 8) & 0x00FF00FF00FF00FFull;
            x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
            x = (x | x << 2) & 0x3333333333333333ull;
            return (x | x << 1) & 0x5555555555555555ull;
        case 3:  // 21 bits
            x &= 0x1FFFFFull;
            x = (x | x << 32) & 0x001F00000000FFFFull;
            x = (x | x << 16) & 0x001F0000FF0000FFull;
            x = (x | x << 8) & 0x100F00F00F00F00Full;
            x = (x | x << 4) & 0x10C30C30C30C30C3ull;
            return (x | x << 2) & 0x1249249249249249ull;
        case 4:  // 16 bits
            x &= 0xFFFFull;
            x = (x | x << 24) & 0x000000FF000000FFull;
            x = (x | x << 12) & 0x000F000F000F000Full;
            x = (x | x << 6) & 0x0303030303030303ull;
            return (x | x << 3) & 0x1111111111111111ull;
        default:
            return x;
    }
}

// Undoes Spread by running its shifts and masks in reverse order. The first mask drops the bits of
// the other interleaved values, so the caller only has to shift the wanted value down to bit 0.
uint64_t Gather(uint64_t x, int count) {
    switch (count) {
        case 2:
            x &= 0x5555555555555555ull;
            x = (x | x >> 1) & 0x3333333333333333ull;
            x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0Full;
            x = (x | x >> 4) & 0x00FF00FF00FF00FFull;
            x = (x | x >> 8) & 0x0000FFFF0000FFFFull;
            return (x | x >> 16) & 0xFFFFFFFFull;
        case 3:
            x &= 0x1249249249249249ull;
            x = (x | x >> 2) & 0x10C30C30C30C30C3ull;
            x = (x | x >> 4) & 0x100F00F00F00F00Full;
            x = (x | x >> 8) & 0x001F0000FF0000FFull;
            x = (x | x >> 16) & 0x001F00000000FFFFull;
            return (x | x >> 32) & 0x1FFFFFull;
        case 4:
            x &= 0x1111111111111111ull;
            x = (x | x >> 3) & 0x0303030303030303ull;
            x = (x | x >> 6) & 0x000F000F000F000Full;
            x = (x | x >> 12) & 0x000000FF000000FFull;
            return (x | x >> 24) & 0xFFFFull;
        default:
            return x;
    }
}

// Values of `bits` bits (at most 20, 15 for four), bit by bit, so that small ones make a small
// number.
uint64_t Interleave(const uint32_t* v, int count, int bits) {
    // Bits above the given width are cut off silently, so callers must check the range first. With
    // two values, 3 and 1, the spread forms are 5 and 1, and 5 | 1 << 1 gives 7.
    const uint32_t mask = (uint32_t(1) << bits) - 1;
    uint64_t out = 0;
    for (int k = 0; k < count; ++k) out |= Spread(v[k] & mask, count) << k;
    return out;
}

void Deinterleave(uint64_t packed, uint32_t* v, int count, int bits) {
    const uint32_t mask = (uint32_t(1) << bits) - 1;
    for (int k = 0; k < count; ++k) v[k] = uint32_t(Gather(packed >> k, count)) & mask;
}

// Must count the bytes WriteVarint produces, since Pack chooses a layout and Size reports a length
// by it.
size_t VarintSize(uint64_t v) {
    size_t n = 1;
    for (; v >= 0x80; v >>= 7) ++n;
    return n;
}

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC, 0x02.
void WriteVarint(NetWriter& w, uint64_t v) {
    for (; v >= 0x80; v >>= 7) w.WriteU8(uint8_t(v | 0x80));
    w.WriteU8(uint8_t(v));
}

// False past `bits` bits.
bool ReadVarint(NetReader& r, uint64_t& v, int bits) {
    v = 0;
    for (int shift = 0; shift < bits; shift += 7) {
        uint8_t b = 0;
        if (!r.Read(b)) return false;
        v |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80)) {
            // The last byte can carry more bits than allowed: for a limit of 20, three bytes hold
            // 21. Such a number fails below, as does one whose last permitted byte still announces
            // another.
            if ((v >> bits) == 0) return true;
            break;
        }
    }
    r.Fail();
    return false;
}

// The position axes that changed, their zigzag steps interleaved.
int ChangedAxes(const CompactTransform::Delta& d, uint32_t z[4]) {
    // Changed axes are packed at the front without gaps, in x, y, z order. Read relies on that
    // order to hand the values back to the axes marked in the changes.
    int n = 0;
    for (int i = 0; i < 3; ++i)
        if (d.changes & (1 << i)) z[n++] = ZigZag(d.position[i]);
    return n;
}

// A difference's numbers: the first (the axes, with the rotation where it shares it), and
// whether the rotation follows alone.
struct Numbers {
    bool first = false;
    uint64_t value = 0;
    bool rotationAlone = false;
};

// Size and Write both go through here, so the reported size follows the layout really written.
// With no axis changed there is no first number, and a changed rotation stands alone.
Numbers Pack(const CompactTransform::Delta& d) {
    uint32_t z[4];
    const int axes = ChangedAxes(d, z);
    const bool turned = d.changes & kRotationChanged;
    Numbers n{axes > 0, axes ? Interleave(z, axes, kAxisBits) : 0, turned};
    if (!axes || !turned) return n;
    // The layout with the rotation apart, marked by a set lowest bit. Without a changed rotation
    // there is no such flag, and Read knows this from the changes.
    n.value = n.value << 1 | 1;
    z[axes] = d.rotation;
    // The array has four places: up to three axes, then the rotation in the slot after the last
    // changed axis.
    const bool fits = std::all_of(z, z + axes + 1, [](uint32_t v) { return v >> kSharedBits == 0; });
    const uint64_t shared = fits ? Interleave(z, axes + 1, kSharedBits) << 1 : 0;
    // Sharing is not always shorter. With x and rotation zigzag values of 2 and 2, the shared
    // number is 24, one byte instead of two. With 2 and 16384, interleaving pushes the top bit to
    // bit 30, so sharing takes five bytes and the rotation goes alone.
    if (fits && VarintSize(shared) <= VarintSize(n.value) + NetWriter::VarintSize(d.rotation))
        return {true, shared, false};
    return n;
}

// An "any rotation" holds the index of its largest component in bits 0 and 1, then the other three
// in 10 bits each.
uint32_t AnyComponent(uint32_t bits, int k) {
    return (bits >> (2 + 10 * k)) & 1023;
}

// Float positions have no step limit; Apply and Predict turn them away before asking.
long Limit(uint8_t forms) {
    return (forms & 3) == kMedium ? kMediumLimit : kShortLimit;
}

// Zero and short positions count in the same steps, so a move to or from the origin can still be a
// difference. Floats hold raw bit patterns, whose subtraction means nothing, so they never match.
bool SameSteps(uint8_t a, uint8_t b) {
    auto steps = [](uint8_t f) { return (f & 3) == kZero ? kShort : (f & 3); };
    return steps(a) == steps(b) && (a & 3) != kFloats;
}

bool SingleTurn(uint8_t forms) {
    const uint8_t t = (forms >> 2) & 3;
    return t == kAboutY || t == kAboutX;
}

// step · ms / span, rounded half away from zero, in whole numbers so both ends agree.
int64_t Scale(int64_t step, int64_t ms, int64_t span) {
    // Division cuts towards zero, so negative values are negated first to round as their positive
    // twins do. For 5 steps, 50 ms of 100 ms: (500 + 100) / 200 = 3, and for -5 the result is -3.
    const int64_t n = 2 * step * ms;
    return n >= 0 ? (n + span) / (2 * span) : -((-n + span) / (2 * span));
}

// Turns (x, z) about +y by `steps` (65536 a whole turn), as a rotation about +y of that many
// steps turns them. Whole numbers only, so both ends get the same: sine and cosine from their
// series in 30-bit fixed point, good to a millionth within the quarter turn it is used for.
void TurnAboutUp(int64_t& x, int64_t& z, int64_t steps) {
    // A quarter turn of 16384 steps takes (0, 64) to (64, 0). The limit to a quarter turn matters
    // for more than precision: at half a turn, a * a would no longer fit in 64 bits.
    constexpr int kQ = 30;
    constexpr int64_t kOne = int64_t(1) << kQ, kHalf = int64_t(1) << (kQ - 1);
    const int64_t a = steps * 102944;  // radians: 2π / 65536 in fixed point
    const int64_t a2 = (a * a) >> kQ;
    // One level of the nested series, 1 - a²·t / n. The calls run from the innermost term
    // outwards, so the divisors are 7·8, 5·6, 3·4, 1·2 for cosine and 8·9, 6·7, 4·5, 2·3 for sine.
    auto less = [&](int64_t t, int64_t n) { return kOne - ((a2 * t) >> kQ) / n; };
    const int64_t c = less(less(less(less(kOne, 56), 30), 12), 2);
    const int64_t s = (a * less(less(less(less(kOne, 72), 42), 20), 6)) >> kQ;
    const int64_t tx = x * c + z * s, tz = z * c - x * s;
    x = (tx + kHalf) >> kQ;
    z = (tz + kHalf) >> kQ;
}
constexpr int64_t kQuarterTurn = 16384;
}  // namespace

// Tries the position forms from smallest to largest. What fits neither step size, NaN included,
// keeps its exact float bits, and a position that rounds to zero on all axes takes no bytes at
// all.
CompactTransform::Quantised CompactTransform::Quantise(const Vec3& position, const Quat& rotation) {
    Quantised q;
    uint8_t p = kFloats;
    if (gh::Quantise(position, kShortStep, kShortLimit, q.position))
        p = q.position[0] == 0 && q.position[1] == 0 && q.position[2] == 0 ? kZero : kShort;
    else if (gh::Quantise(position, kMediumStep, kMediumLimit, q.position))
        p = kMedium;
    else
        for (int i = 0; i < 3; ++i) q.position[i] = std::bit_cast<int32_t>(position[i]);
    const Quat r = Canonical(rotation);
    const bool noX = std::abs(r.x) < kNegligible, noY = std::abs(r.y) < kNegligible,
               noZ = std::abs(r.z) < kNegligible;
    uint8_t t = kAny;
    // This must come before the single-axis tests, which a rotation close to identity would pass
    // too. A turn about z alone has no form of its own and is stored as any rotation.
    if (noX && noY && noZ) {
        t = kNone;
    } else if (noX && noZ) {
        t = kAboutY;
        q.rotation = Turn(r.y, r.w);
    } else if (noY && noZ) {
        t = kAboutX;
        q.rotation = Turn(r.x, r.w);
    } else {
        const float c[4] = {r.x, r.y, r.z, r.w};
        int largest = 0;
        for (int i = 1; i < 4; ++i)
            if (std::abs(c[i]) > std::abs(c[largest])) largest = i;
        // The largest component is left out and later rebuilt as a positive root, so the others
        // are negated when it is negative; that is still the same rotation.
        const float sign = c[largest] < 0 ? -1.0f : 1.0f;
        q.rotation = uint32_t(largest);
        int shift = 2;
        for (int i = 0; i < 4; ++i) {
            if (i == largest) continue;
            // Maps the range from -0.7071 to 0.7071 onto 0 to 1023. Zero falls on 511.5 and rounds
            // to 512, which decodes to about 0.0007. The clamp catches float rounding at the ends.
            const long u = std::lround((c[i] * sign / kHalfRange + 1) * 511.5f);
            q.rotation |= uint32_t(std::clamp(u, 0L, 1023L)) << shift;
            shift += 10;
        }
    }
    q.forms = uint8_t(p | t << 2);
    return q;
}

// Expects steps as Quantise or Read leave them, and gives back the rounded values rather than the
// original floats.
void CompactTransform::Decode(const Quantised& q, Vec3& position, Quat& rotation) {
    for (int i = 0; i < 3; ++i) switch (q.forms & 3) {
            case kZero:
            case kShort:
                position[i] = float(q.position[i]) / kShortStep;
                break;
            case kMedium:
                position[i] = float(q.position[i]) / kMediumStep;
                break;
            default:
                position[i] = std::bit_cast<float>(q.position[i]);
                break;
        }
    // Reading the 16 bits as signed gives a turn within half a circle either way, and a quaternion
    // needs half that angle: 16384 gives π/4, 49152 gives -π/4.
    const float half = float(int16_t(uint16_t(q.rotation))) * kPi / 32768 / 2;
    switch ((q.forms >> 2) & 3) {
        case kNone:
            rotation = math::Identity();
            break;
        case kAboutY:
            rotation = Quat(std::cos(half), 0, std::sin(half), 0);
            break;
        case kAboutX:
            rotation = Quat(std::cos(half), std::sin(half), 0, 0);
            break;
        default: {
            const int largest = int(q.rotation & 3);
            float c[4];
            float sum = 0;
            int k = 0;
            for (int i = 0; i < 4; ++i) {
                // Skips the same index as Quantise did, so k counts the stored components in the
                // order they were written.
                if (i == largest) continue;
                c[i] = (float(AnyComponent(q.rotation, k++)) / 511.5f - 1) * kHalfRange;
                sum += c[i] * c[i];
            }
            // Received bits need not describe a unit rotation: three components at the far end sum
            // to 1.5. The max keeps the root real, and normalising then restores the length.
            c[largest] = std::sqrt(std::max(0.0f, 1 - sum));
            // Any 32 bits decode to a rotation: the smaller three are never all zero.
            rotation = glm::normalize(Quat(c[3], c[0], c[1], c[2]));
            break;
        }
    }
}

// Must stay in step with Write. Forms of 5, short steps and a turn about y, take 6 + 2 = 8 bytes.
size_t CompactTransform::Size(uint8_t forms) {
    static constexpr size_t kPosition[4] = {0, 6, 9, 12}, kRotation[4] = {0, 2, 2, 4};
    return kPosition[forms & 3] + kRotation[(forms >> 2) & 3];
}

void CompactTransform::Write(NetWriter& w, const Quantised& q) {
    switch (q.forms & 3) {
        case kShort:
            for (int32_t v : q.position) w.Write(uint16_t(uint32_t(v) & 0xFFFF));
            break;
        case kMedium:
            // Only the low three bytes travel, lowest first. The medium limit fits in 24 signed
            // bits, so Read can restore the top byte from bit 23.
            for (int32_t v : q.position) {
                const uint32_t bits = uint32_t(v);
                w.WriteU8(uint8_t(bits)), w.WriteU8(uint8_t(bits >> 8)), w.WriteU8(uint8_t(bits >> 16));
            }
            break;
        case kFloats:
            for (int32_t v : q.position) w.Write(uint32_t(v));
            break;
        default:
            break;
    }
    switch ((q.forms >> 2) & 3) {
        case kAboutY:
        case kAboutX:
            w.Write(uint16_t(q.rotation));
            break;
        case kAny:
            w.Write(q.rotation);
            break;
        default:
            break;
    }
}

// The forms must be the ones Write used, as nothing in the bytes tells the layout. Failure is
// checked once at the end, so on false q may hold partial values.
bool CompactTransform::Read(NetReader& r, uint8_t forms, Quantised& q) {
    q = Quantised{};
    q.forms = forms & kFormBits;
    switch (forms & 3) {
        case kShort:
            for (int32_t& v : q.position) {
                uint16_t raw = 0;
                r.Read(raw);
                v = int16_t(raw);
            }
            break;
        case kMedium:
            for (int32_t& v : q.position) {
                uint8_t b[3] = {};
                for (uint8_t& byte : b) r.Read(byte);
                uint32_t bits = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
                if (bits & 0x800000) bits |= 0xFF000000;  // the sign reaches the top byte
                v = int32_t(bits);
            }
            break;
        case kFloats:
            for (int32_t& v : q.position) {
                uint32_t bits = 0;
                r.Read(bits);
                v = int32_t(bits);
            }
            break;
        default:
            break;
    }
    switch ((forms >> 2) & 3) {
        case kAboutY:
        case kAboutX: {
            uint16_t raw = 0;
            r.Read(raw);
            q.rotation = raw;
            break;
        }
        case kAny:
            r.Read(q.rotation);
            break;
        default:
            break;
    }
    return !r.failed();
}

// Leaves position and rotation as they were when the bytes run out.
bool CompactTransform::Read(NetReader& r, uint8_t forms, Vec3& position, Quat& rotation) {
    Quantised q;
    if (!Read(r, forms, q)) return false;
    Decode(q, position, rotation);
    return true;
}

// False means that now cannot be told as a difference from base and has to be sent whole. True
// with no changes set means that the two are equal in steps.
bool CompactTransform::Difference(const Quantised& base, const Quantised& now, Delta& d) {
    const uint8_t turn = (base.forms >> 2) & 3;
    if (!SameSteps(base.forms, now.forms) || turn != ((now.forms >> 2) & 3)) return false;
    d = Delta{};
    for (int i = 0; i < 3; ++i) {
        const int64_t step = int64_t(now.position[i]) - base.position[i];
        if (step <= -kAxisStepLimit || step >= kAxisStepLimit) return false;
        d.position[i] = int32_t(step);
        if (d.position[i] != 0) d.changes |= uint8_t(1 << i);
    }
    if (base.rotation == now.rotation) return true;
    if (turn == kAny) {
        // With another component left out, the three stored ones would stand for different axes,
        // and subtracting them would be meaningless.
        if ((base.rotation & 3) != (now.rotation & 3)) return false;
        uint32_t z[3];
        for (int k = 0; k < 3; ++k) {
            const int32_t step =
                int32_t(AnyComponent(now.rotation, k)) - int32_t(AnyComponent(base.rotation, k));
            if (std::abs(step) >= kAnyStepLimit) return false;
            z[k] = ZigZag(step);
        }
        d.rotation = uint32_t(Interleave(z, 3, 10));
    } else {
        // The difference wraps at 16 bits and so takes the short way round: from 65000 to 500 is a
        // step of 1036, not -64500.
        d.rotation = ZigZag(int16_t(uint16_t(now.rotation - base.rotation)));
    }
    d.changes |= kRotationChanged;
    return true;
}

size_t CompactTransform::Size(const Delta& d) {
    const Numbers n = Pack(d);
    return (n.first ? VarintSize(n.value) : 0) + (n.rotationAlone ? NetWriter::VarintSize(d.rotation) : 0);
}

void CompactTransform::Write(NetWriter& w, const Delta& d) {
    const Numbers n = Pack(d);
    if (n.first) WriteVarint(w, n.value);
    if (n.rotationAlone) w.WriteVarint(d.rotation);
}

// Takes the same changes that the writer's difference had; they tell how many values to expect and
// whether the flag bit is there. Whether the result suits a given base is left to Apply.
bool CompactTransform::Read(NetReader& r, uint8_t changes, Delta& d) {
    d = Delta{};
    d.changes = changes & kChangeBits;
    const int axes = std::popcount(unsigned(d.changes & 7));
    const bool turned = d.changes & kRotationChanged;
    bool rotationAlone = turned;
    uint64_t packed = 0;
    if (axes && ReadVarint(r, packed, turned ? kFirstNumberBits : axes * kAxisBits)) {
        int values = axes, bits = kAxisBits;
        if (turned) {
            rotationAlone = packed & 1;
            packed >>= 1;
            if (!rotationAlone) values = axes + 1, bits = kSharedBits;
            // The limit used while reading is the widest layout's 61 bits. One axis sharing with
            // the rotation may fill only 30, and without this check Deinterleave would drop the
            // excess silently.
            if (packed >> (values * bits)) r.Fail();
        }
        uint32_t z[4];
        Deinterleave(packed, z, values, bits);
        for (int i = 0, k = 0; i < 3; ++i)
            if (d.changes & (1 << i)) d.position[i] = UnZigZag(z[k++]);
        if (turned && !rotationAlone) d.rotation = z[axes];
    }
    if (rotationAlone) r.ReadVarint(d.rotation);
    return !r.failed();
}

// Refuses a result outside the ranges of the base's forms, leaving now partly filled. now must not
// be the same object as base: the branch for any rotation resets now.rotation while it still reads
// the base's components.
bool CompactTransform::Apply(const Quantised& base, const Delta& d, Quantised& now) {
    if ((base.forms & 3) == kFloats) return false;
    now = base;
    const long limit = Limit(base.forms);
    bool zero = true;
    for (int i = 0; i < 3; ++i) {
        const long long v = (long long)base.position[i] + d.position[i];
        if (v < -limit || v > limit) return false;
        now.position[i] = int32_t(v);
        zero = zero && v == 0;
    }
    // Picks zero or short anew from the result, as Quantise would: a short base at x = 3 with a
    // step of -3 and the other axes at 0 becomes the zero form.
    if ((base.forms & 3) != kMedium) now.forms = uint8_t((base.forms & ~3) | (zero ? kZero : kShort));
    if (!(d.changes & kRotationChanged)) return true;
    switch ((base.forms >> 2) & 3) {
        case kNone:
            return false;
        case kAny: {
            // Three zigzag values of 10 bits fill 30 bits, so a larger number cannot have come
            // from Difference.
            if (d.rotation >> 30) return false;
            uint32_t z[3];
            Deinterleave(d.rotation, z, 3, 10);
            now.rotation = base.rotation & 3;
            for (int k = 0; k < 3; ++k) {
                const int32_t v = int32_t(AnyComponent(base.rotation, k)) + UnZigZag(z[k]);
                if (v < 0 || v > 1023) return false;
                now.rotation |= uint32_t(v) << (2 + 10 * k);
            }
            return true;
        }
        default: {
            const int32_t step = UnZigZag(d.rotation);
            if (step < -32768 || step > 32767) return false;
            // Unsigned addition cut to 16 bits wraps past a whole turn, undoing the wrapped
            // subtraction in Difference.
            now.rotation = uint32_t(uint16_t(base.rotation + uint32_t(step)));
            return true;
        }
    }
}

// Trades precision for size by counting in steps kCoarse times as large. An "any rotation" passes
// unchanged. The rounding is lost for good, so Refine gives an approximation of the original
// difference.
CompactTransform::Delta CompactTransform::Coarsen(const Delta& d, uint8_t forms) {
    auto coarsen = [](int32_t v) {
        return v >= 0 ? (v + kCoarse / 2) / kCoarse : -((-v + kCoarse / 2) / kCoarse);
    };
    Delta c = d;
    for (int i = 0; i < 3; ++i) {
        c.position[i] = coarsen(d.position[i]);
        // An axis that rounds to zero loses its mark, or Pack would still spend bits on it.
        c.changes = uint8_t(c.position[i] ? c.changes | 1 << i : c.changes & ~(1 << i));
    }
    if (SingleTurn(forms) && (d.changes & kRotationChanged)) {
        c.rotation = ZigZag(coarsen(UnZigZag(d.rotation)));
        if (c.rotation == 0) c.changes &= uint8_t(~kRotationChanged);
    }
    return c;
}

// Needs the same forms as Coarsen had, since they decide whether the rotation was coarsened as
// well.
CompactTransform::Delta CompactTransform::Refine(const Delta& coarse, uint8_t forms) {
    Delta d = coarse;
    for (int32_t& v : d.position) v *= kCoarse;
    if (SingleTurn(forms) && (d.changes & kRotationChanged)) {
        // Beyond half a turn Apply refuses it.
        const int64_t step = int64_t(UnZigZag(coarse.rotation)) * kCoarse;
        // A rotation read on its own is not held to 16 bits, so the product is taken in 64 bits
        // and clamped before it is narrowed and zigzagged.
        d.rotation = ZigZag(int32_t(std::clamp<int64_t>(step, INT32_MIN / 2, INT32_MAX / 2)));
    }
    return d;
}

CompactTransform::Motion CompactTransform::Between(const Quantised& base, const Quantised& now, uint32_t ms) {
    Motion m;
    // Such pairs give a motion with no span set, which Predict answers with the base itself.
    if (ms == 0 || ms > kLongestMs || !SameSteps(base.forms, now.forms) || base.forms >> 2 != now.forms >> 2)
        return m;
    for (int i = 0; i < 3; ++i) m.position[i] = now.position[i] - base.position[i];
    // Only rotations about a single axis have a turn that can be carried on; it is taken the short
    // way round, as in Difference.
    if (SingleTurn(base.forms)) m.turn = int16_t(uint16_t(now.rotation - base.rotation));
    m.spanMs = ms;
    return m;
}

CompactTransform::Quantised CompactTransform::Predict(const Quantised& base, const Motion& motion,
                                                      uint32_t ms) {
    // Guessing stops at a fixed time and at a fixed multiple of the measured span; past either,
    // the base is returned unmoved rather than carried further.
    if (motion.spanMs == 0 || ms == 0 || ms > kLongestMs || ms > uint64_t(motion.spanMs) * kFurthestSpans ||
        (base.forms & 3) == kFloats)
        return base;
    Quantised q = base;
    int64_t step[3];
    // A motion of 30 steps in 50 ms, carried 25 ms ahead, gives (1500 + 50) / 100 = 15 steps.
    for (int i = 0; i < 3; ++i) step[i] = Scale(motion.position[i], ms, motion.spanMs);
    if (((base.forms >> 2) & 3) == kAboutY) {
        // On a steady curve the step ahead is the step before turned by half the turn of both.
        const int64_t turn = Scale(motion.turn, int64_t(motion.spanMs) + ms, 2 * int64_t(motion.spanMs));
        if (std::abs(turn) <= kQuarterTurn) TurnAboutUp(step[0], step[2], turn);
    }
    const long limit = Limit(base.forms);
    bool zero = true;
    for (int i = 0; i < 3; ++i) {
        const int64_t v = base.position[i] + step[i];
        // Holding the guess at the edge of the range keeps it valid in the base's step size, so it
        // can still be written or used as a base.
        q.position[i] = int32_t(std::clamp<int64_t>(v, -limit, limit));
        zero = zero && q.position[i] == 0;
    }
    if ((base.forms & 3) != kMedium) q.forms = uint8_t((base.forms & ~3) | (zero ? kZero : kShort));
    // The heading moves by its share of the turn and wraps at 16 bits. An "any rotation" stays as
    // it was in the base.
    if (SingleTurn(base.forms))
        q.rotation = uint32_t(uint16_t(int64_t(base.rotation) + Scale(motion.turn, ms, motion.spanMs)));
    return q;
}

}  // namespace gh
