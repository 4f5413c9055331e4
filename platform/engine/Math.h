#pragma once
// Vector and rotation types of the whole code base, with the conventions of the scene:
// +y up, +z forward, +x right; a positive turn about +y turns +z towards +x; angles in degrees.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace gh {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using IVec3 = glm::ivec3;
using Quat = glm::quat;

namespace math {

constexpr Vec3 Up{0, 1, 0};
constexpr Vec3 Forward{0, 0, 1};
constexpr Vec3 Right{1, 0, 0};
inline Quat Identity() {
    return Quat(1, 0, 0, 0);
}

// Rotation by Euler angles in degrees, applied about z, then x, then y.
Quat Euler(float xDeg, float yDeg, float zDeg);
inline Quat Euler(const Vec3& deg) {
    return Euler(deg.x, deg.y, deg.z);
}
// Inverse of Euler(); each angle in [0, 360).
Vec3 ToEuler(const Quat& q);
Quat RotationAbout(float deg, const Vec3& axis);
// Rotation whose forward is `forward` and whose up is as close to `up` as possible.
Quat FacingRotation(const Vec3& forward, const Vec3& up = Up);
// Angle between two rotations in degrees.
float Angle(const Quat& a, const Quat& b);
// Turns `from` towards `to` by at most maxDeg degrees.
Quat RotateTowards(const Quat& from, const Quat& to, float maxDeg);
Quat Slerp(const Quat& a, const Quat& b, float t);
Vec3 StepTowards(const Vec3& from, const Vec3& to, float maxDistance);
float StepTowards(float from, float to, float maxDelta);
float ClampUnit(float v);
// Length across the ground: y left out.
inline float FlatLength(const Vec3& v) {
    return glm::length(Vec2(v.x, v.z));
}

}  // namespace math
}  // namespace gh
