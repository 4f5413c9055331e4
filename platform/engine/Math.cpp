#include "platform/engine/Math.h"

#include <algorithm>
#include <cmath>

namespace gh::math {

Quat RotationAbout(float deg, const Vec3& axis) {
    return glm::angleAxis(glm::radians(deg), glm::normalize(axis));
}

Quat Euler(float xDeg, float yDeg, float zDeg) {
    return RotationAbout(yDeg, Up) * RotationAbout(xDeg, Right) * RotationAbout(zDeg, Forward);
}

static float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

Vec3 ToEuler(const Quat& q) {
    // Decomposes R = Ry * Rx * Rz.
    glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // glm matrices are column-major: m[col][row].
    float sinX = -m[2][1];
    sinX = std::clamp(sinX, -1.0f, 1.0f);
    float x = std::asin(sinX);
    float y, z;
    if (std::abs(sinX) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: fold z into y.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

Quat FacingRotation(const Vec3& forward, const Vec3& up) {
    if (glm::length(forward) < 1e-6f) return Identity();
    Vec3 f = glm::normalize(forward);
    Vec3 u = up;
    if (glm::length(glm::cross(u, f)) < 1e-6f) u = std::abs(f.y) < 0.9f ? Up : Forward;
    Vec3 r = glm::normalize(glm::cross(u, f));
    Vec3 realUp = glm::cross(f, r);
    glm::mat3 m(r, realUp, f);
    return glm::normalize(glm::quat_cast(m));
}

float Angle(const Quat& a, const Quat& b) {
    if (a == b) return 0;
    // The half-angle from the chord and the sum of the two: exact near zero, where the arc cosine
    // of a float dot product rounds equal rotations apart by a few hundredths of a degree.
    glm::dvec4 x(a.x, a.y, a.z, a.w), y(b.x, b.y, b.z, b.w);
    x = glm::normalize(x);
    y = glm::normalize(y);
    if (glm::dot(x, y) < 0) y = -y;
    return float(glm::degrees(4.0 * std::atan2(glm::length(x - y), glm::length(x + y))));
}

Quat Slerp(const Quat& a, const Quat& b, float t) {
    return glm::slerp(a, b, ClampUnit(t));
}

Quat RotateTowards(const Quat& from, const Quat& to, float maxDeg) {
    float angle = Angle(from, to);
    if (angle <= maxDeg || angle < 1e-4f) return to;
    Quat target = glm::dot(from, to) < 0 ? -to : to;
    return glm::normalize(glm::slerp(from, target, maxDeg / angle));
}

Vec3 StepTowards(const Vec3& from, const Vec3& to, float maxDistance) {
    Vec3 d = to - from;
    float len = glm::length(d);
    if (len <= maxDistance || len < 1e-9f) return to;
    return from + d / len * maxDistance;
}

float StepTowards(float from, float to, float maxDelta) {
    if (std::abs(to - from) <= maxDelta) return to;
    return from + (to > from ? maxDelta : -maxDelta);
}

float ClampUnit(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

}  // namespace gh::math
