// The compact snapshot forms: what comes back for values at and beyond each form's bounds, and
// that no bytes decode to anything but a finite position and a unit rotation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "platform/net/CompactTransform.h"

namespace gh::test {
namespace {

// What the reader got back, along with the number of bytes it took, so a test can check accuracy
// and cost together.
struct Decoded {
    Vec3 position;
    Quat rotation;
    size_t bytes;
};

// Sends a position and rotation through the steps a snapshot takes: quantise, write, read. The
// forms are not part of the bytes, which is how an identity at the origin can take none; the
// reader has to be given them separately. Size must agree with what was written, and the reader
// must use up every byte.
Decoded RoundTrip(const Vec3& p, const Quat& q) {
    NetWriter w;
    const CompactTransform::Quantised sent = CompactTransform::Quantise(p, q);
    CompactTransform::Write(w, sent);
    EXPECT_EQ(w.size(), CompactTransform::Size(sent.forms));
    NetReader r(w.data());
    Decoded d{};
    EXPECT_TRUE(CompactTransform::Read(r, sent.forms, d.position, d.rotation));
    EXPECT_TRUE(r.atEnd());
    d.bytes = w.size();
    return d;
}

TEST(CompactTransformTest, PositionsComeBackWithinTheirFormsStep) {
    struct Case {
        Vec3 position;
        size_t bytes;
        float within;
    };
    // The bounds follow from the steps. Sixteen bits in steps of 1/64 reach 32767/64 = 511.984375,
    // so 511.98 becomes 32767 and fits, while 512.5 would be 32800 and does not. Twenty-four bits
    // in steps of 1/256 reach just under 32768. The allowed error is half a step, and one axis out
    // of range moves all three to the larger form.
    const Case cases[] = {
        {{0, 0, 0}, 0, 0},
        {{0.007f, -0.007f, 0}, 0, 1 / 128.0f},  // rounds to zero
        {{1.5f, 40, -3.25f}, 6, 1 / 128.0f},
        {{511.98f, -511.98f, 0.01f}, 6, 1 / 128.0f},    // the 16-bit bounds
        {{512.5f, 0, 0}, 9, 1 / 512.0f},                // just beyond
        {{-32767.99f, 100, 32767.99f}, 9, 1 / 512.0f},  // the 24-bit bounds
        {{40000, 0, -1e7f}, 12, 0},                     // far out: floats
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.x << ", " << c.position.y << ", " << c.position.z);
        Decoded d = RoundTrip(c.position, math::Identity());
        EXPECT_EQ(d.bytes, c.bytes);
        // For floats the allowance is 0, so those values must come back exactly.
        for (int i = 0; i < 3; ++i) EXPECT_LE(std::abs(d.position[i] - c.position[i]), c.within);
    }
}

TEST(CompactTransformTest, RotationsComeBackInTheSmallestFormThatHoldsThem) {
    struct Case {
        const char* what;
        Quat rotation;
        size_t bytes;
        float degrees;
    };
    // No rotation costs nothing, a turn about x or y alone two bytes, and anything else four. Two
    // bytes divide a full turn into 65536 steps of about 0.0055 degrees, hence the tight limit;
    // four bytes hold three components of 10 bits and are coarser. The negated rows matter because
    // q and -q are the same rotation and must choose the same form.
    const Case cases[] = {
        {"none", math::Identity(), 0, 0.001f},
        {"none, negated", Quat(-1, 0, 0, 0), 0, 0.001f},
        {"a turn about y", math::Euler(0, 73.4f, 0), 2, 0.01f},
        {"half a turn about y", math::Euler(0, 180, 0), 2, 0.01f},
        {"just short of half a turn the other way", math::Euler(0, -179.99f, 0), 2, 0.01f},
        {"about y, negated", -math::Euler(0, 250, 0), 2, 0.01f},
        {"a look down about x", math::Euler(30, 0, 0), 2, 0.01f},
        {"any rotation", math::Euler(10, 20, 30), 4, 0.2f},
        {"w near 0", glm::normalize(Quat(0.001f, 0.6f, 0, 0.8f)), 4, 0.2f},
        {"w near -1", glm::normalize(Quat(-0.999f, 0.03f, -0.02f, 0.01f)), 4, 0.2f},
        {"not of unit length", Quat(2, 0.2f, 0.4f, 0.1f), 4, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded d = RoundTrip(Vec3(0, 0, 0), c.rotation);
        EXPECT_EQ(d.bytes, c.bytes);
        // Compared with the normalised input, because one row is not of unit length and the
        // decoder gives back unit rotations.
        EXPECT_LE(math::Angle(d.rotation, glm::normalize(c.rotation)), c.degrees);
        EXPECT_NEAR(glm::length(d.rotation), 1.0f, 1e-5f);
    }
}

TEST(CompactTransformTest, NonFiniteValuesTravelAsTheyAreOrAsNoRotation) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One bad component decides for the whole position: 1 and 2 would fit the small form, but all
    // three go as floats. The 12 bytes are used up by them, so the rotation took none and comes
    // back as the identity.
    Decoded d = RoundTrip(Vec3(nan, 1, 2), Quat(nan, 0, 0, 0));
    EXPECT_EQ(d.bytes, 12u);  // the receiver refuses the position itself
    EXPECT_TRUE(std::isnan(d.position.x));
    EXPECT_EQ(d.rotation, math::Identity());
}

TEST(CompactTransformTest, AnyBytesDecodeToAUnitRotationAndShortBytesFail) {
    std::mt19937 random(3);
    for (int i = 0; i < 2000; ++i) {
        NetWriter w;
        // Thirty-two random bits are a whole rotation in the four-byte form, so bit patterns that
        // no sender would produce are tried too. The rotation's form sits in bits 2 and 3 of the
        // forms byte, the position's in bits 0 and 1.
        w.Write(uint32_t(random()));
        NetReader r(w.data());
        Vec3 p;
        Quat q;
        ASSERT_TRUE(CompactTransform::Read(r, 3 << 2, p, q));  // any rotation, no position
        ASSERT_NEAR(glm::length(q), 1.0f, 1e-5f);
    }
    // 600 is past the 16-bit bound, so this takes 9 bytes for the position and 4 for the rotation.
    const CompactTransform::Quantised sent =
        CompactTransform::Quantise(Vec3(600, 0, 0), math::Euler(10, 20, 30));
    const uint8_t forms = sent.forms;
    NetWriter w;
    CompactTransform::Write(w, sent);
    // Each length from 0 to 12 must fail, including a cut at 9, where the position is complete and
    // the rotation is missing.
    for (size_t n = 0; n < w.size(); ++n) {
        NetReader r(w.data().first(n));
        Vec3 p;
        Quat q;
        EXPECT_FALSE(CompactTransform::Read(r, forms, p, q)) << n << " bytes";
    }
}

// A difference turns its base into exactly the state the whole forms would carry, or declines
// where the two do not share their steps; its bytes are what it says.
TEST(CompactTransformTest, DifferencesRebuildTheStateExactlyOrDecline) {
    // `taken` is whether Difference accepts the pair. `bytes` counts only when it does; declined
    // rows leave it at 0 and the loop skips the writing.
    struct Case {
        const char* what;
        Vec3 from, to;
        Quat fromRotation, toRotation;
        bool taken;
        size_t bytes;
    };
    const Quat any = math::Euler(10, 20, 30);
    // Sizes follow from the step counts. From 1 to 1.1 is 64 to 70 in steps of 1/64: 6 steps, one
    // byte. From bound to bound is 65534 steps, three bytes. From 0 to 4096 is 2^20 steps of
    // 1/256, past what one axis may change by, so it is declined. From 1 to 400 is 25536 steps,
    // three bytes, and the turn of one degree beside it takes two more.
    const Case cases[] = {
        {"one axis, a small step", {1, 40, 3}, {1.1f, 40, 3}, math::Identity(), math::Identity(), true, 1},
        {"nothing changed", {1, 40, 3}, {1, 40, 3}, any, any, true, 0},
        {"to the origin", {0.5f, 0, 0}, {0, 0, 0}, math::Identity(), math::Identity(), true, 1},
        {"from one 16-bit bound to the other",
         {511.98f, 0, 0},
         {-511.98f, 0, 0},
         math::Identity(),
         math::Identity(),
         true,
         3},
        {"out of the 16-bit steps",
         {511.9f, 0, 0},
         {512.5f, 0, 0},
         math::Identity(),
         math::Identity(),
         false,
         0},
        {"within the 24-bit steps, two axes in one number",
         {600, 0, -32767},
         {601, 0, -32766.5f},
         math::Identity(),
         math::Identity(),
         true,
         3},
        {"a million steps along one axis",
         {0, 0, 0},
         {4096, 0, 0},
         math::Identity(),
         math::Identity(),
         false,
         0},
        {"floats", {40000, 0, 0}, {40001, 0, 0}, math::Identity(), math::Identity(), false, 0},
        {"a turn across half a turn", {}, {}, math::Euler(0, 179.9f, 0), math::Euler(0, -179.9f, 0), true, 1},
        {"a turn about another axis", {}, {}, math::Euler(0, 10, 0), math::Euler(10, 0, 0), false, 0},
        {"any rotation, a little", {}, {}, any, math::Euler(10.5f, 20, 30.5f), true, 2},
        {"a step and a turn share one byte",
         {1, 40, 3},
         {1.02f, 40, 3},
         math::Euler(0, 10, 0),
         math::Euler(0, 10.01f, 0),
         true,
         1},
        {"three steps and a turn in one number",
         {1, 40, 3},
         {1.02f, 40.02f, 2.98f},
         any,
         math::Euler(10.05f, 20, 30),
         true,
         1},
        {"a long step beside a turn: the turn on its own",
         {1, 40, 3},
         {400, 40, 3},
         math::Euler(0, 10, 0),
         math::Euler(0, 11, 0),
         true,
         5},
        {"any rotation, far", {}, {}, any, math::Euler(100, 20, 30), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto base = CompactTransform::Quantise(c.from, c.fromRotation);
        const auto now = CompactTransform::Quantise(c.to, c.toRotation);
        CompactTransform::Delta d;
        // An assertion, since writing a declined difference would test nothing. The caller is
        // expected to fall back on the whole forms when this is false.
        ASSERT_EQ(CompactTransform::Difference(base, now, d), c.taken);
        if (!c.taken) continue;
        NetWriter w;
        CompactTransform::Write(w, d);
        EXPECT_EQ(w.size(), c.bytes);
        EXPECT_EQ(CompactTransform::Size(d), c.bytes);
        NetReader r(w.data());
        CompactTransform::Delta back;
        // The change bits are handed over apart from the bytes, as the forms are for a whole
        // state. They tell the reader which axes are present and whether a rotation follows.
        ASSERT_TRUE(CompactTransform::Read(r, d.changes, back));
        EXPECT_TRUE(r.atEnd());
        CompactTransform::Quantised rebuilt;
        ASSERT_TRUE(CompactTransform::Apply(base, back, rebuilt));
        // Compared in quantised form, so equality is exact. The next difference is made from this
        // state, and even one step of error would carry on into it.
        EXPECT_EQ(rebuilt, now);
        // Each proper prefix must be refused, so a cut packet cannot pass for a smaller change. A
        // difference of no bytes skips this loop.
        for (size_t n = 0; n < w.size(); ++n) {
            NetReader cut(w.data().first(n));
            EXPECT_FALSE(CompactTransform::Read(cut, d.changes, back)) << n << " bytes";
        }
    }
}

TEST(CompactTransformTest, DifferencesThatLeaveTheirBasesFormsAreRefused) {
    const auto at = [](Vec3 p, Quat q) { return CompactTransform::Quantise(p, q); };
    struct Case {
        const char* what;
        CompactTransform::Quantised base;
        CompactTransform::Delta d;
    };
    // Each row is a difference that Apply must refuse against its base. 511 is step 32704, and 200
    // more gives 32904, over the limit of 32767. The last rows exceed the rotation's own range:
    // 70000 does not fit 16 bits, and 1 << 30 is the first value past 30 bits.
    const Case cases[] = {
        {"past the 16-bit bound", at({511, 0, 0}, math::Identity()), {0x01, {200, 0, 0}, 0}},
        {"past the 24-bit bound", at({32000, 0, 0}, math::Identity()), {0x01, {8388607, 0, 0}, 0}},
        {"a base in floats", at({40000, 0, 0}, math::Identity()), {0x01, {1, 0, 0}, 0}},
        {"a rotation where there is none", at({1, 0, 0}, math::Identity()), {0x08, {}, 2}},
        {"a turn of more than half a turn", at({}, math::Euler(0, 10, 0)), {0x08, {}, 70000}},
        {"any rotation beyond its 30 bits", at({}, math::Euler(10, 20, 30)), {0x08, {}, 1u << 30}},
        {"a component below its range",
         at({}, glm::normalize(Quat(0.75f, -0.6f, 0.2f, 0.2f))),
         {0x08, {}, 0x3FFFFFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompactTransform::Quantised now;
        EXPECT_FALSE(CompactTransform::Apply(c.base, c.d, now));
    }
    // Axes that changed, alone or with the rotation, hold no more than their bits, and their
    // number ends.
    const std::pair<uint8_t, std::vector<uint8_t>> unread[] = {
        {0x01, {0x80, 0x80, 0x80, 0x01}},
        {0x01, {0x80, 0x80, 0x80, 0x80}},
        {0x09, {0x80, 0x80, 0x80, 0x80, 0x08}},  // shared with the rotation: past 2 × 15 bits
        {0x09, {0x81, 0x80, 0x80, 0x01}},        // the rotation apart: an axis past 20 bits
        {0x09, {0x81, 0x01}},                    // the rotation apart, and missing
    };
    for (const auto& [changes, bytes] : unread) {
        NetReader r(bytes);
        CompactTransform::Delta d;
        EXPECT_FALSE(CompactTransform::Read(r, changes, d)) << int(changes);
    }
    // The same 2^21 that a single axis refused. With two axes their bits alternate, so bit 21 is
    // bit 10 of the second axis: 1024, well within range.
    const std::vector<uint8_t> twoAxes = {0x80, 0x80, 0x80, 0x01};  // two take one more bit each
    NetReader two(twoAxes);
    CompactTransform::Delta d;
    EXPECT_TRUE(CompactTransform::Read(two, 0x05, d));
}

// A prediction moves the base on as it moved before, scaled to the time ahead, within the base's
// forms; a difference from it rebuilds the state exactly, or in coarse steps nearly.
TEST(CompactTransformTest, PredictionsCarryTheMotionOnAndDifferencesFromThemRebuildExactly) {
    const auto at = [](Vec3 p, Quat q) { return CompactTransform::Quantise(p, q); };
    const Quat turn = math::Euler(0, 30, 0);
    // The object went from `from` to `base` in spanMs, and `predicted` is where it should be
    // aheadMs after the base. Sender and receiver can both work this out, so just the difference
    // from it needs sending.
    struct Case {
        const char* what;
        CompactTransform::Quantised from, base;
        uint32_t spanMs, aheadMs;
        CompactTransform::Quantised predicted;
    };
    // A walker on a circle of 6 units about the origin, facing its way, `yaw` degrees round.
    const auto onCircle = [](float yaw) {
        // At 0 degrees the walker is at x = -6 and moves along +z; at 90 degrees it is at z = 6
        // and moves along +x. The yaw therefore points along the path, and that agreement is what
        // lets a prediction follow the curve.
        const float a = glm::radians(yaw);
        return Vec3(-6 * std::cos(a), 40, 6 * std::sin(a));
    };
    const auto walker = [&](float yaw) { return at(onCircle(yaw), math::Euler(0, yaw, 0)); };
    // Straight motion is scaled by time: one unit in 50 ms gives two more in 100 ms, so 2 becomes
    // 4. Past a bound it is held there: 520 becomes 511.984375. A walker turning from 10 to 40
    // degrees is carried along the arc to 70, but with 100 degrees in one span the position goes
    // straight on. With too long a time ahead, or none, the base is returned as it is.
    const Case cases[] = {
        {"the same step again", at({1, 40, 3}, math::Euler(30, 0, 0)),
         at({1.5f, 40, 2}, math::Euler(40, 0, 0)), 50, 50, at({2, 40, 1}, math::Euler(50, 0, 0))},
        {"twice the time ahead", at({1, 0, 0}, turn), at({2, 0, 0}, turn), 50, 100, at({4, 0, 0}, turn)},
        {"a turn across half a turn", at({}, math::Euler(0, 170, 0)), at({}, math::Euler(0, 178, 0)), 50, 50,
         at({}, math::Euler(0, -174, 0))},
        {"held at the 16-bit bound", at({500, 0, 0}, turn), at({510, 0, 0}, turn), 50, 50,
         at({511.984375f, 0, 0}, turn)},
        {"onto the origin", at({-1, 0, 0}, {1, 0, 0, 0}), at({-0.5f, 0, 0}, {1, 0, 0, 0}), 20, 20,
         at({0, 0, 0}, {1, 0, 0, 0})},
        {"too far ahead of its span", at({1, 0, 0}, turn), at({2, 0, 0}, turn), 10, 330, at({2, 0, 0}, turn)},
        {"no time ahead", at({1, 0, 0}, turn), at({2, 0, 0}, turn), 50, 0, at({2, 0, 0}, turn)},
        {"across forms: no motion", at({1, 0, 0}, turn), at({600, 0, 0}, turn), 50, 50,
         at({600, 0, 0}, turn)},
        {"a walker on round its curve", walker(10), walker(40), 1000, 1000, walker(70)},
        {"a walker, half its span ahead", walker(-5), walker(5), 1000, 500, walker(10)},
        {"a walker turning the other way", walker(70), walker(40), 1000, 1000, walker(10)},
        {"a turn of more than a quarter: straight on", walker(10), walker(110), 1000, 1000,
         at(2.0f * onCircle(110) - onCircle(10), math::Euler(0, 210, 0))},
        {"a turn about x: straight on", at({0, 0, 0}, math::Euler(10, 0, 0)),
         at({0, 1, 1}, math::Euler(20, 0, 0)), 50, 50, at({0, 2, 2}, math::Euler(30, 0, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CompactTransform::Motion m = CompactTransform::Between(c.from, c.base, c.spanMs);
        const CompactTransform::Quantised p = CompactTransform::Predict(c.base, m, c.aheadMs);
        EXPECT_EQ(p.forms, c.predicted.forms);
        // One step of slack in each number, since both the expected state and the prediction are
        // rounded.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p.position[i], c.predicted.position[i], 1);
        // Taken as a signed 16-bit number so that the turn wraps: 65535 and 0 are one step apart,
        // not 65535.
        EXPECT_NEAR(int16_t(uint16_t(p.rotation - c.predicted.rotation)), 0, 1);
    }
    // Random walks: whatever the prediction, the difference from it gives back the very state.
    std::mt19937 random(7);
    // The sequence drawn through this distribution may differ between standard libraries, so the
    // checks below must hold for whatever values come and must not expect particular ones.
    auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int i = 0; i < 3000; ++i) {
        // Times 40 the coordinates reach 20000, beyond the 16-bit bound, though a draw with all
        // three near zero can still stay in the small form.
        const float scale = i % 3 == 0 ? 40 : 1;  // some in the 24-bit steps
        auto place = [&] {
            return Vec3(float(between(-500, 500)), float(between(-500, 500)), float(between(-500, 500))) *
                   scale;
        };
        // Odd rounds use turns about y and may change the yaw in `now`. Even rounds use a general
        // rotation and keep it for all three states, since large changes in that form are
        // declined.
        const Quat r =
            i % 2 ? math::Euler(0, float(between(-180, 180)), 0) : math::Euler(10, 20, float(between(0, 40)));
        const auto from = at(place(), r), base = at(place(), r),
                   now = at(place(), i % 2 ? math::Euler(0, float(between(-180, 180)), 0) : r);
        const auto m = CompactTransform::Between(from, base, uint32_t(between(0, 2000)));
        const auto p = CompactTransform::Predict(base, m, uint32_t(between(0, 20000)));
        CompactTransform::Delta d;
        // Far jumps and states in unlike forms are declined, which is a valid answer, so the round
        // is skipped.
        if (!CompactTransform::Difference(p, now, d)) continue;
        CompactTransform::Quantised rebuilt;
        // The difference is applied to the prediction it was made from, not to the base. Both ends
        // must therefore predict the same state from the same base, motion and time.
        ASSERT_TRUE(CompactTransform::Apply(p, d, rebuilt)) << i;
        ASSERT_EQ(rebuilt, now) << i;
        // In coarse steps it lands within half of one, where it stays within the forms.
        if (!CompactTransform::Apply(
                p, CompactTransform::Refine(CompactTransform::Coarsen(d, p.forms), p.forms), rebuilt))
            continue;
        for (int k = 0; k < 3; ++k) {
            ASSERT_LE(std::abs(rebuilt.position[k] - now.position[k]), CompactTransform::kCoarse / 2) << i;
        }
        if (i % 2) {
            // The difference is narrowed to 16 bits first, so a turn that ends just across the
            // wrap is measured the short way round.
            ASSERT_LE(std::abs(int16_t(uint16_t(rebuilt.rotation - now.rotation))),
                      CompactTransform::kCoarse / 2)
                << i;
        } else {
            ASSERT_EQ(rebuilt.rotation, now.rotation) << i;  // any rotation goes exactly
        }
    }
}

// Peers of earlier builds read these bytes: however the packing is worked out, every difference
// keeps its wire form. A fixed spread of differences of each kind, summed into one hash.
TEST(CompactTransformTest, DifferencesKeepTheirWireBytes) {
    struct Case {
        uint8_t changes;
        int32_t x, y, z;
        uint32_t rotation;
        std::vector<uint8_t> bytes;
    };
    // Signed steps become 0, 1, 2 for 0, -1, 1, so 1 is sent as 2. With two axes the bits
    // alternate: -1 and 2 become 1 and 4, which interleave to 33, or 0x21. In the third row 6, 3,
    // 2 and the rotation 5 interleave to 0x97A, doubled for the flag 0: bytes F4 25. In the last,
    // 700 becomes 1400, then 2801 with the flag 1, and 40000 follows on its own.
    const Case cases[] = {
        {0x01, 1, 0, 0, 0, {0x02}},
        {0x05, -1, 0, 2, 0, {0x21}},
        {0x0F, 3, -2, 1, 5, {0xF4, 0x25}},
        {0x09, 700, 0, 0, 40000, {0xF1, 0x15, 0xC0, 0xB8, 0x02}},
    };
    for (const Case& c : cases) {
        CompactTransform::Delta d;
        d.changes = c.changes;
        d.position[0] = c.x, d.position[1] = c.y, d.position[2] = c.z;
        d.rotation = c.rotation;
        NetWriter w;
        CompactTransform::Write(w, d);
        EXPECT_EQ(std::vector<uint8_t>(w.data().begin(), w.data().end()), c.bytes) << int(c.changes);
    }
    std::mt19937 random(11);
    // Each value is mixed in by xor and then a multiplication, so the result depends on the order
    // as well as the contents. Swapped bytes would be noticed.
    uint64_t hash = 1469598103934665603ull;
    NetWriter w;
    for (int i = 0; i < 4000; ++i) {
        CompactTransform::Delta d;
        d.changes = uint8_t(random() & CompactTransform::kChangeBits);
        // Steps of every size the packing tells apart: within a byte, the shared bits, the axes'.
        const uint32_t widths[] = {3, 7, 14, 19};
        const uint32_t width = widths[random() % 4];
        // Width w gives steps from -2^(w-1) up to 2^(w-1) - 1, so width 3 gives -4 to 3. Axes
        // whose change bit is unset stay out, as they are not written.
        for (int k = 0; k < 3; ++k)
            if (d.changes & (1 << k))
                d.position[k] = int32_t(random() % (1u << width)) - int32_t(1u << (width - 1));
        // Odd rounds stay within the 16 bits of a turn about one axis; even rounds use the 30 bits
        // of a general rotation. Larger ones are more likely to be sent apart from the axes.
        if (d.changes & 0x08) d.rotation = uint32_t(random() % (i % 2 ? 1u << 16 : 1u << 30));
        w.Clear();
        CompactTransform::Write(w, d);
        EXPECT_EQ(CompactTransform::Size(d), w.size());
        NetReader r(w.data());
        CompactTransform::Delta back;
        ASSERT_TRUE(CompactTransform::Read(r, d.changes, back)) << i;
        // Unset axes are compared as well: they must come back as the zero they started with.
        for (int k = 0; k < 3; ++k) ASSERT_EQ(back.position[k], d.position[k]) << i;
        if (d.changes & 0x08) {
            ASSERT_EQ(back.rotation, d.rotation) << i;
        }
        for (uint8_t b : w.data()) hash = (hash ^ b) * 1099511628211ull;
        // The difference of "any rotation" packs its three components' steps into one number.
        CompactTransform::Quantised base, now;
        base.forms = now.forms = 0x0C;  // no position, any rotation
        // The lowest two bits are shared by both states, so that the three components mean the
        // same in each and can be compared; each component takes 10 bits above them.
        base.rotation = now.rotation = random() & 3;
        for (int k = 0; k < 3; ++k) {
            const uint32_t from = random() % 1024, step = random() % 1023;
            // The step runs from -511 to 511 and the result is held within 10 bits, so that it
            // cannot spill into the next component: 1000 with a step of 511 gives 1023, not 1511.
            base.rotation |= from << (2 + 10 * k);
            now.rotation |= uint32_t(std::clamp<int64_t>(int64_t(from) + step - 511, 0, 1023))
                            << (2 + 10 * k);
        }
        // A change too large to pack is declined and adds nothing to the hash. Which pairs are
        // declined is thus fixed by the hash as well.
        if (!CompactTransform::Difference(base, now, d)) continue;
        CompactTransform::Quantised rebuilt;
        ASSERT_TRUE(CompactTransform::Apply(base, d, rebuilt)) << i;
        ASSERT_EQ(rebuilt, now) << i;
        // The packed number itself is mixed in, not just the rebuilt state. A different packing
        // that still rebuilt correctly would pass the checks above but change this.
        hash = (hash ^ d.rotation) * 1099511628211ull;
    }
    // mt19937 gives the same numbers for a seed on every platform, so this value is portable. It
    // also depends on the seed, the number of rounds and the order of the draws: changing one of
    // those alters it without any change to the wire form.
    EXPECT_EQ(hash, 2439175722064653888ull);
}

}  // namespace
}  // namespace gh::test
