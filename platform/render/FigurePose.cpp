#include "platform/render/FigurePose.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace gh {

namespace {
constexpr float kPi = 3.14159265f;
constexpr float kWalkDegrees = 45;
constexpr float kStrikeDegrees = 110;
constexpr float kFlinchDegrees = 15;
constexpr float kSwimDegrees = 70;
constexpr Vec3 kHitColour{0.9f, 0.1f, 0.1f};

// From 1 at the start of an event to 0 at its end; 0 when it is not happening.
float Fading(float since, float length) {
    return since < 0 || since >= length ? 0.0f : 1.0f - since / length;
}

float Height(const Look& look) {
    float top = 0;
    for (const BoxPart& p : look.parts) top = std::max(top, p.joint.y + p.at.y + p.size.y / 2);
    return top;
}

bool AnyStrikes(const Look& look) {
    return std::any_of(look.parts.begin(), look.parts.end(), [](const BoxPart& p) { return p.strikes; });
}
}  // namespace

glm::mat4 FigurePose::Body(const glm::mat4& root, const Look& look, const Motion& m) {
    glm::mat4 body = root;
    const float middle = Height(look) / 2;
    if (m.sinceDeath >= 0) {
        // Over onto its side about the feet, and lying there until it lives again.
        const float fall = std::min(1.0f, m.sinceDeath / kFallSeconds);
        body = glm::rotate(body, glm::radians(90 * fall * fall), Vec3(0, 0, 1));
    } else if (m.swimming) {
        // Laid forward about its middle, as a swimmer lies in the water.
        body = glm::translate(body, Vec3(0, middle, 0));
        body = glm::rotate(body, glm::radians(kSwimDegrees), Vec3(1, 0, 0));
        body = glm::translate(body, Vec3(0, -middle, 0));
    }
    if (const float flinch = Fading(m.sinceHit, kHitSeconds); flinch > 0)
        body = glm::rotate(body, glm::radians(-kFlinchDegrees * flinch), Vec3(1, 0, 0));
    // A body without a striking limb lunges at what it attacks.
    if (m.sinceAttack >= 0 && m.sinceAttack < kAttackSeconds && !AnyStrikes(look))
        body = glm::translate(body, Vec3(0, 0, 0.25f * std::sin(kPi * m.sinceAttack / kAttackSeconds)));
    return body;
}

glm::mat4 FigurePose::Joint(const glm::mat4& body, const BoxPart& part, const Motion& m) {
    float angle = 0;
    if (part.walk != 0) {
        // Swimmers paddle steadily; walkers swing faster and wider the faster they go.
        const float speed = m.swimming ? 0.6f : std::clamp(m.speed, 0.0f, 1.0f);
        angle += std::sin(float(m.time) * (5 + 5 * speed)) * speed * kWalkDegrees * part.walk;
    }
    if (part.strikes && m.sinceAttack >= 0 && m.sinceAttack < kAttackSeconds)
        angle -= kStrikeDegrees * std::sin(kPi * m.sinceAttack / kAttackSeconds);
    if (m.sinceDeath >= 0) angle = 0;
    glm::mat4 joint = glm::translate(body, part.joint);
    return glm::rotate(joint, glm::radians(angle), Vec3(1, 0, 0));
}

std::vector<PosedBox> FigurePose::Pose(const Look& look, const glm::mat4& root, const Vec3& body,
                                       const Motion& m) {
    const glm::mat4 placed = Body(root, look, m);
    const float flash = Fading(m.sinceHit, kHitSeconds) * 0.6f;
    std::vector<PosedBox> out;
    out.reserve(look.parts.size());
    for (const BoxPart& p : look.parts) {
        const glm::mat4 centre = glm::translate(Joint(placed, p, m), p.at);
        const Vec3 colour = p.bodyColour ? body : p.colour;
        out.push_back({glm::scale(centre, p.size), glm::mix(colour, kHitColour, flash)});
    }
    return out;
}

glm::mat4 FigurePose::Hand(const Look& look, const glm::mat4& root, const Motion& m) {
    const glm::mat4 placed = Body(root, look, m);
    for (const BoxPart& p : look.parts)
        if (p.holds) return glm::translate(Joint(placed, p, m), p.at * 2.0f);  // the limb's far end
    return placed;
}

}  // namespace gh
