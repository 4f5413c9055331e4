#pragma once
// The wire form of one transform snapshot, as small as the values allow. Four bits name the forms
// (kept in a head byte the caller writes), then come the position and the rotation in them:
//   position: zero (nothing), 16 bits an axis in steps of 1/64 (within ±512), 24 bits an axis in
//             steps of 1/256 (within ±32768), or three floats for anything beyond;
//   rotation: none, a turn about +y or about +x in 16 bits, or any rotation in 32 bits (the three
//             smaller components in 10 bits each, and which one was left out).
// Every form decodes to a finite position and a unit rotation, except the float position, which
// the receiver checks.
//
// A snapshot can also go as its difference from an earlier one both ends hold in whole steps,
// four bits naming what changed: the steps of the axes that changed, signed (zigzag) and
// interleaved bit by bit into one varint, so that small ones share a byte; then the rotation's.
// Where both changed, the rotation's number joins the axes' in the one varint (its lowest bit
// clear) when each fits in 15 bits and that is no longer; else that bit is set and the rotation's
// number follows. Both must have their positions in the same steps, less than 2^19 of them apart
// on each axis, and their rotations in the same form; the difference of "any rotation" packs the
// three components' steps into one number, bit by bit.
//
// A moving stream's difference is taken from a prediction rather than from the base itself: the
// base moved on as it moved from its own base (its Motion), scaled to the time between. Both ends
// work the prediction out in whole steps and milliseconds, so it is the same on both. An object
// that turns about +y turns its motion with it.
#include <cstddef>
#include <cstdint>

#include "platform/engine/Math.h"
#include "platform/net/NetReader.h"
#include "platform/net/NetWriter.h"

namespace gh {

class CompactTransform {
public:
    static constexpr uint8_t kFormBits = 0x0F;
    // Bits of a difference: x, y and z changed (bits 0-2), the rotation changed (bit 3).
    static constexpr uint8_t kChangeBits = 0x0F;

    // A snapshot as the wire holds it: its forms and the whole steps in them (the float form
    // keeps the floats' bits), so that both ends compare and difference the very same values.
    struct Quantised {
        uint8_t forms = 0;
        int32_t position[3] = {0, 0, 0};
        uint32_t rotation = 0;
        bool operator==(const Quantised&) const = default;
    };
    struct Delta {
        uint8_t changes = 0;
        int32_t position[3] = {0, 0, 0};  // steps, of the axes that changed
        uint32_t rotation = 0;            // the rotation's difference as it goes on the wire
    };
    // How a state moved from the one before it: steps of each axis and of a turn about one axis,
    // over that many milliseconds (0: not known, it stands still in predictions).
    struct Motion {
        int32_t position[3] = {0, 0, 0};
        int32_t turn = 0;
        uint32_t spanMs = 0;
        bool operator==(const Motion&) const = default;
    };
    // A motion says nothing once the time ahead is this many of its spans, or either is longer
    // than kLongestMs.
    static constexpr uint32_t kFurthestSpans = 32;
    static constexpr uint32_t kLongestMs = 10000;

    static Quantised Quantise(const Vec3& position, const Quat& rotation);
    static void Decode(const Quantised& q, Vec3& position, Quat& rotation);
    // Bytes of the full forms.
    static size_t Size(uint8_t forms);
    static void Write(NetWriter& w, const Quantised& q);
    static bool Read(NetReader& r, uint8_t forms, Quantised& q);
    static bool Read(NetReader& r, uint8_t forms, Vec3& position, Quat& rotation);

    // The difference that turns `base` into `now`; false where they do not share their steps.
    static bool Difference(const Quantised& base, const Quantised& now, Delta& d);
    static size_t Size(const Delta& d);
    static void Write(NetWriter& w, const Delta& d);
    static bool Read(NetReader& r, uint8_t changes, Delta& d);
    // `base` with the difference applied; false where the result leaves the base's forms.
    static bool Apply(const Quantised& base, const Delta& d, Quantised& now);

    // Copies that need less (far ones) take differences whose position and turn steps are this
    // many of the wire's: the state such a difference gives lies within half of one of the exact.
    static constexpr int32_t kCoarse = 8;
    // The difference from a base of those forms in coarse steps, each rounded to the nearest;
    // and back in whole steps.
    static Delta Coarsen(const Delta& d, uint8_t forms);
    static Delta Refine(const Delta& coarse, uint8_t forms);

    // The motion from `base` to `now`, `ms` later; none where they do not share their steps.
    static Motion Between(const Quantised& base, const Quantised& now, uint32_t ms);
    // Where `base` would be `ms` later, moving on as `motion` did; within the base's forms. A
    // base that turns about +y (by less than a quarter turn on the way ahead) moves on along the
    // curve of that turn, as a walker does, who walks and strafes relative to where it faces.
    static Quantised Predict(const Quantised& base, const Motion& motion, uint32_t ms);
};

}  // namespace gh
