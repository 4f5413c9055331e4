// Transform conventions: +y up, +z forward, +x right; a positive turn about +y turns +z towards +x;
// angles in degrees.
#include <gtest/gtest.h>

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "tests/support/QuietOptions.h"

namespace gh {
namespace {

// Compares rotations, positions and parent-child poses with values worked out by hand and with the
// world matrices, which pins down the axis and angle conventions. Some tests call the math helpers
// on plain quaternions; the others build small trees of scene objects through Make and read the
// poses back. No frame is stepped, so a change to a transform has to show at once in it and in its
// children. Vectors are compared one component at a time within a tolerance, because float
// trigonometry seldom gives exact results.
void ExpectNear(const Vec3& a, const Vec3& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

struct TransformTest : ::testing::Test {
    Runtime rt{test::QuietOptions()};
    RuntimeScope scope{rt};
    Transform& Make(const char* name, Transform* parent = nullptr) {
        return rt.scene().CreateObject(name, parent ? &parent->object() : nullptr).transform();
    }
};

TEST_F(TransformTest, EulerAnglesTurnTheAxesAsTheSceneExpects) {
    struct Case {
        Vec3 euler, axis, expected;
    };
    // The {90, 90, 0} case fixes the order of turns: pitch first sends forward to down, which yaw
    // leaves alone. Yaw first would send forward to right, which pitch about x leaves alone, and
    // the result would be right instead.
    const Case cases[] = {
        {{0, 90, 0}, math::Forward, math::Right},  // yaw right: forward becomes right
        {{0, -90, 0}, math::Forward, -math::Right},
        {{0, 90, 0}, math::Right, -math::Forward},
        {{90, 0, 0}, math::Forward, -math::Up},  // pitch 90: looking down
        {{-90, 0, 0}, math::Forward, math::Up},
        {{0, 0, 90}, math::Right, math::Up},      // roll
        {{90, 90, 0}, math::Forward, -math::Up},  // z, then x, then y
        {{45, 90, 0}, math::Forward, Vec3(0.7071f, -0.7071f, 0)},
    };
    // For {45, 90, 0}, the pitch takes forward to (0, -0.7071, 0.7071), and the yaw then carries
    // the z part over to x, giving (0.7071, -0.7071, 0).
    for (const Case& c : cases) ExpectNear(math::Euler(c.euler) * c.axis, c.expected);
}

TEST_F(TransformTest, EulerAnglesReadBackInTheirRange) {
    // The pitches keep clear of 90 degrees, where yaw and roll turn about the same line and could
    // not be told apart. An angle of 0 must read back near 0, not near 360.
    for (Vec3 e : {Vec3(0, 0, 0), Vec3(10, 20, 30), Vec3(350, 180, 5), Vec3(80, 270, 0), Vec3(0, 359, 1)}) {
        Transform& t = Make("t");
        t.SetAngles(e);
        ExpectNear(t.angles(), e, 1e-2f);
    }
    Transform& t = Make("neg");
    t.SetAngles({0, -90, 0});
    // Angles read back from 0 up to 360, so -90 returns as 360 - 90 = 270.
    ExpectNear(t.angles(), {0, 270, 0}, 1e-2f);
}

TEST_F(TransformTest, LookAtRotateTowardsAndSlerp) {
    Transform& t = Make("Turret");
    t.SetPosition({1, 0, 1});
    t.LookAt({11, 0, 1});
    ExpectNear(t.forward(), math::Right);
    EXPECT_NEAR(t.angles().y, 90, 1e-3f);
    ExpectNear(t.up(), math::Up);
    t.LookAt({1, 10, 1});  // straight up still gives a forward
    // Here the view direction is parallel to world up, which therefore cannot settle the roll, so
    // forward alone is checked.
    ExpectNear(t.forward(), math::Up);

    Quat from = math::Identity(), to = math::Euler(0, 90, 0);
    EXPECT_NEAR(math::Angle(from, math::RotateTowards(from, to, 30)), 30, 1e-2f);
    EXPECT_NEAR(math::Angle(math::RotateTowards(from, to, 200), to), 0, 1e-2f);  // never overshoots
    // Half of a 90 degree yaw is 45 degrees, so x and z are sin 45 and cos 45, both 0.7071.
    ExpectNear(math::Slerp(from, to, 0.5f) * math::Forward, Vec3(0.7071f, 0, 0.7071f));
    ExpectNear(math::StepTowards(Vec3(0), Vec3(10, 0, 0), 3), {3, 0, 0});
}

// Rotations whose float dot product with themselves rounds below 1.
TEST_F(TransformTest, AngleOfEqualRotationsIsZeroAndSmallTurnsKeepTheirSize) {
    // An arc cosine is very steep near 1: a dot product of 1 - 6e-8, one float step below 1,
    // already gives 2 * acos = about 0.04 degrees. That is twice the 0.02 degree turn measured
    // below, so such rounding would swamp it.
    const Quat captured[] = {Quat(-0.357019067f, 0.796588123f, 0.392234683f, -0.2900635f),
                             Quat(-0.179645121f, -0.862722456f, -0.0689686015f, -0.467633456f),
                             Quat(0.13851501f, 0.779629767f, 0.323883742f, 0.517774522f)};
    for (const Quat& q : captured) {
        // Exact equality on purpose: a tolerance would hide the rounding error.
        EXPECT_EQ(math::Angle(q, q), 0);
        EXPECT_EQ(math::Angle(q, -q), 0);  // the same rotation
        EXPECT_NEAR(math::Angle(q, q * math::Euler(0, 0.02f, 0)), 0.02f, 2e-3f);
    }
}

TEST_F(TransformTest, ChildrenFollowTheirParent) {
    Transform& parent = Make("Ship");
    parent.SetPosition({10, 0, 0});
    parent.SetAngles({0, 90, 0});
    Transform& child = Make("Mast", &parent);
    child.SetLocalPosition({0, 2, 1});  // one forward of the parent, which faces +x
    // The parent's yaw turns the local (0, 2, 1) into (1, 2, 0), and its position adds (10, 0, 0).
    ExpectNear(child.position(), {11, 2, 0});
    ExpectNear(child.forward(), math::Right);
    ExpectNear(parent.ToLocalPoint(child.position()), {0, 2, 1});
    // Own axes against world axes.
    child.Rotate(math::Up, 90, Space::Self);
    // The child already faces +x through its parent; another 90 degrees about its own up axis
    // takes +x to -z.
    ExpectNear(child.forward(), -math::Forward);
    child.Rotate(math::Right, 90, Space::World);  // about world x: -z turns to +y
    ExpectNear(child.forward(), math::Up);
    child.Translate({0, 0, 1});  // along its own forward
    ExpectNear(child.position(), {11, 3, 0});
    // Reparenting keeps the world pose unless told otherwise.
    Transform& other = Make("Dock");
    other.SetPosition({0, 5, 0});
    Vec3 before = child.position();
    child.SetParent(&other);
    ExpectNear(child.position(), before);
    // With false the local numbers are kept and the world pose moves: (11, 3, 0) is (11, -2, 0) as
    // seen from Dock at (0, 5, 0), and that becomes the position relative to Ship.
    child.SetParent(&parent, false);
    ExpectNear(child.localPosition(), other.ToLocalPoint(before));
    EXPECT_EQ(parent.childCount(), 1);
    child.SetParent(nullptr);
    EXPECT_EQ(parent.childCount(), 0);
    // A loop is refused.
    Transform& grand = Make("Grand", &child);
    child.SetParent(&grand);
    // The refused call leaves the child at the root, where the SetParent(nullptr) above put it.
    EXPECT_EQ(child.parent(), nullptr);
    EXPECT_TRUE(rt.log().Contains(LogLevel::Error, "own descendant"));
    child.RotateAround({0, 0, 0}, math::Up, 90);
    EXPECT_TRUE(grand.IsChildOf(child));
}

TEST_F(TransformTest, PointsReachTheWorldThroughScaledAndTurnedLevelsAsTheMatricesSay) {
    Transform& a = Make("Ship");
    a.SetPosition({3, -1, 7});
    a.SetAngles({10, 40, 0});
    // Uneven scale above a turned child shears the space, which a single position, rotation and
    // scale cannot express. Merging the levels into one such set would miss the matrix result.
    a.SetLocalScale({2, 1, 0.5f});
    Transform& b = Make("Mast", &a);
    b.SetLocalPosition({0, 4, 1});
    b.SetLocalAngles({0, -70, 25});
    b.SetLocalScale({1, 3, 1});
    Transform& c = Make("Flag", &b);
    c.SetLocalPosition({1, 0.5f, -2});
    for (Vec3 local : {Vec3(0), Vec3(1, 2, 3), Vec3(-4, 0.5f, 9)})
        ExpectNear(c.ToWorldPoint(local), Vec3(c.WorldMatrix() * glm::vec4(local, 1)));
    // A local position is measured in the parent's space, so it goes through b's matrix and not
    // c's own.
    ExpectNear(c.position(), Vec3(b.WorldMatrix() * glm::vec4(c.localPosition(), 1)));
    ExpectNear(b.ToLocalPoint(c.position()), c.localPosition());
}

}  // namespace
}  // namespace gh
