#pragma once
// The wire form of one transform snapshot, as small as the values allow. Four bits name the forms
// (kept in a head byte the caller writes), then come the position and the rotation in them:
//   position: zero (nothing), 16 bits an axis in steps of 1/64 (within ±512), 24 bits an axis in
//             steps of 1/256 (within ±32768), or three floats for anything beyond;
//   rotation: none, a turn about +y or about +x in 16 bits, or any rotation in 32 bits (the three
//             smaller components in 10 bits each, and which one was left out).
// Every form decodes to a finite position and a unit rotation, except the float position, which
// the receiver checks.
#include <cstdint>

#include "platform/engine/Math.h"
#include "platform/net/NetReader.h"
#include "platform/net/NetWriter.h"

namespace gh {

class CompactTransform {
public:
    static constexpr uint8_t kFormBits = 0x0F;

    // The smallest forms that carry these values.
    static uint8_t Forms(const Vec3& position, const Quat& rotation);
    static void Write(NetWriter& w, uint8_t forms, const Vec3& position, const Quat& rotation);
    static bool Read(NetReader& r, uint8_t forms, Vec3& position, Quat& rotation);
};

}  // namespace gh
