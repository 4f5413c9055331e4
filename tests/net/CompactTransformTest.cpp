// The compact snapshot forms: what comes back for values at and beyond each form's bounds, and
// that no bytes decode to anything but a finite position and a unit rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "platform/net/CompactTransform.h"

namespace gh::test {
namespace {

struct Decoded {
    Vec3 position;
    Quat rotation;
    size_t bytes;
};

Decoded RoundTrip(const Vec3& p, const Quat& q) {
    NetWriter w;
    const uint8_t forms = CompactTransform::Forms(p, q);
    CompactTransform::Write(w, forms, p, q);
    NetReader r(w.data());
    Decoded d{};
    EXPECT_TRUE(CompactTransform::Read(r, forms, d.position, d.rotation));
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
        EXPECT_LE(math::Angle(d.rotation, glm::normalize(c.rotation)), c.degrees);
        EXPECT_NEAR(glm::length(d.rotation), 1.0f, 1e-5f);
    }
}

TEST(CompactTransformTest, NonFiniteValuesTravelAsTheyAreOrAsNoRotation) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Decoded d = RoundTrip(Vec3(nan, 1, 2), Quat(nan, 0, 0, 0));
    EXPECT_EQ(d.bytes, 12u);  // the receiver refuses the position itself
    EXPECT_TRUE(std::isnan(d.position.x));
    EXPECT_EQ(d.rotation, math::Identity());
}

TEST(CompactTransformTest, AnyBytesDecodeToAUnitRotationAndShortBytesFail) {
    std::mt19937 random(3);
    for (int i = 0; i < 2000; ++i) {
        NetWriter w;
        w.Write(uint32_t(random()));
        NetReader r(w.data());
        Vec3 p;
        Quat q;
        ASSERT_TRUE(CompactTransform::Read(r, 3 << 2, p, q));  // any rotation, no position
        ASSERT_NEAR(glm::length(q), 1.0f, 1e-5f);
    }
    const uint8_t forms = CompactTransform::Forms(Vec3(600, 0, 0), math::Euler(10, 20, 30));
    NetWriter w;
    CompactTransform::Write(w, forms, Vec3(600, 0, 0), math::Euler(10, 20, 30));
    for (size_t n = 0; n < w.size(); ++n) {
        NetReader r(w.data().first(n));
        Vec3 p;
        Quat q;
        EXPECT_FALSE(CompactTransform::Read(r, forms, p, q)) << n << " bytes";
    }
}

}  // namespace
}  // namespace gh::test
