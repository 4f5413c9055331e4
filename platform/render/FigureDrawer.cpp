#include "platform/render/FigureDrawer.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

#include "platform/engine/Animator.h"
#include "platform/engine/Camera.h"
#include "platform/engine/CharacterController.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/engine/Transform.h"
#include "platform/render/WorldDrawer.h"

namespace gh {

namespace {

const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uViewProjection;
uniform mat4 uModel;
out vec3 vNormal;
void main() {
    vNormal = mat3(uModel) * aNormal;
    gl_Position = uViewProjection * uModel * vec4(aPosition, 1.0);
}
)";

const char* kFragment = R"(#version 330 core
in vec3 vNormal;
uniform vec3 uColour;
out vec4 outColour;
void main() {
    float light = 0.6 + 0.4 * max(dot(normalize(vNormal), normalize(vec3(0.3, 1.0, 0.2))), 0.0);
    outColour = vec4(uColour * light, 1.0);
}
)";

constexpr Vec3 kCharacterColours[] = {
    {0.85f, 0.3f, 0.25f}, {0.25f, 0.5f, 0.85f}, {0.3f, 0.7f, 0.35f}, {0.85f, 0.7f, 0.2f},
    {0.6f, 0.35f, 0.75f}, {0.9f, 0.5f, 0.2f},   {0.2f, 0.7f, 0.7f},
};
constexpr Vec3 kSkin{0.93f, 0.76f, 0.6f};
constexpr Vec3 kTrousers{0.25f, 0.22f, 0.3f};

// A unit cube centred on the origin: 36 corners with their face normals.
std::vector<float> CubeCorners() {
    std::vector<float> out;
    const IVec3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const IVec3& n : axes) {
        const Vec3 normal(n);
        const Vec3 u = std::abs(normal.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
        const Vec3 v = glm::cross(normal, u);
        const Vec3 c[4] = {normal - u - v, normal + u - v, normal + u + v, normal - u + v};
        for (int i : {0, 1, 2, 0, 2, 3}) {
            const Vec3 p = c[i] * 0.5f;
            out.insert(out.end(), {p.x, p.y, p.z, normal.x, normal.y, normal.z});
        }
    }
    return out;
}

}  // namespace

FigureDrawer::FigureDrawer() : shader_("figures", kVertex, kFragment) {
    const std::vector<float> corners = CubeCorners();
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &buffer_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(corners.size() * sizeof(float)), corners.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    glBindVertexArray(0);
}

FigureDrawer::~FigureDrawer() {
    glDeleteBuffers(1, &buffer_);
    glDeleteVertexArrays(1, &vao_);
}

Vec3 FigureDrawer::ColourOf(const std::string& templateName) {
    uint32_t h = 2166136261u;
    for (char c : templateName) h = (h ^ uint8_t(c)) * 16777619u;
    return kCharacterColours[h % std::size(kCharacterColours)];
}

void FigureDrawer::DrawBox(const glm::mat4& model, const Vec3& colour) {
    shader_.Set("uModel", model);
    shader_.Set("uColour", colour);
    glDrawArrays(GL_TRIANGLES, 0, 36);
}

void FigureDrawer::DrawFigure(const SceneObject& figure, double time, float speed) {
    const Transform& t = figure.transform();
    const glm::mat4 root = glm::translate(glm::mat4(1), t.position()) * glm::mat4_cast(t.rotation());
    const Vec3 body = ColourOf(figure.sourceTemplate() ? figure.sourceTemplate()->name : figure.name());
    // Limbs swing faster and wider the faster the character goes.
    const float swing = std::sin(float(time) * (4 + speed * 2)) * std::min(1.0f, speed / 4) * 40;
    auto part = [&](const Vec3& pivot, const Vec3& centre, const Vec3& size, float angle,
                    const Vec3& colour) {
        glm::mat4 m = glm::translate(root, pivot);
        m = glm::rotate(m, glm::radians(angle), Vec3(1, 0, 0));
        m = glm::translate(m, centre);
        DrawBox(glm::scale(m, size), colour);
    };
    // The object's position is at the feet; 1.8 units tall.
    part({-0.13f, 0.8f, 0}, {0, -0.4f, 0}, {0.22f, 0.8f, 0.25f}, swing, kTrousers);
    part({0.13f, 0.8f, 0}, {0, -0.4f, 0}, {0.22f, 0.8f, 0.25f}, -swing, kTrousers);
    part({0, 1.15f, 0}, {0, 0, 0}, {0.5f, 0.7f, 0.28f}, 0, body);
    part({-0.33f, 1.45f, 0}, {0, -0.32f, 0}, {0.16f, 0.68f, 0.18f}, -swing, body);
    part({0.33f, 1.45f, 0}, {0, -0.32f, 0}, {0.16f, 0.68f, 0.18f}, swing, body);
    part({0, 1.5f, 0}, {0, 0.17f, 0}, {0.34f, 0.34f, 0.34f}, 0, kSkin);
}

void FigureDrawer::DrawAnimal(const SceneObject& animal, double time) {
    const CharacterController* capsule = animal.GetComponent<CharacterController>();
    const Animator* a = animal.GetComponent<Animator>();
    auto on = [a](const char* name) {
        return a && a->HasParameter(Animator::ParamId(name)) && a->GetBool(name);
    };
    const float speed = on("isRunning") ? 3.0f : on("isWalking") ? 1.5f : 0.0f;
    const float height = capsule ? capsule->height : 1.0f;
    if (height >= 1.6f) {
        DrawFigure(animal, time, speed);
        return;
    }
    const float length = capsule ? capsule->radius * 3 : 1.0f;
    const Transform& t = animal.transform();
    const glm::mat4 root = glm::translate(glm::mat4(1), t.position()) * glm::mat4_cast(t.rotation());
    const Vec3 coat = ColourOf(animal.sourceTemplate() ? animal.sourceTemplate()->name : animal.name());
    const float swing = std::sin(float(time) * (4 + speed * 2)) * std::min(1.0f, speed / 2) * 35;
    const float legHeight = height * 0.45f, width = length * 0.4f;
    for (int i = 0; i < 4; ++i) {
        const Vec3 hip((i % 2 ? 0.5f : -0.5f) * width * 0.7f, legHeight, (i < 2 ? 0.4f : -0.4f) * length);
        glm::mat4 m = glm::rotate(glm::translate(root, hip), glm::radians(i == 0 || i == 3 ? swing : -swing),
                                  Vec3(1, 0, 0));
        DrawBox(glm::scale(glm::translate(m, Vec3(0, -legHeight * 0.5f, 0)),
                           Vec3(width * 0.25f, legHeight, width * 0.25f)),
                coat * 0.8f);
    }
    const float bodyHeight = height * 0.35f;
    DrawBox(glm::scale(glm::translate(root, Vec3(0, legHeight + bodyHeight * 0.5f, 0)),
                       Vec3(width, bodyHeight, length)),
            coat);
    const Vec3 head(0, legHeight + bodyHeight, length * 0.55f);
    DrawBox(glm::scale(glm::translate(root, head), Vec3(width * 0.7f, height * 0.3f, width * 0.8f)),
            coat * 0.9f);
}

void FigureDrawer::Draw(const ViewSetup& view, Scene& scene) {
    std::vector<SceneObject*> figures = scene.FindAllByTag("Player");
    const std::vector<SceneObject*> animals = scene.FindAllByTag("animal");
    if (figures.empty() && animals.empty()) return;
    const Camera* camera = Camera::Primary();
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    shader_.Use();
    shader_.Set("uViewProjection", view.viewProjection());
    glBindVertexArray(vao_);
    const double time = scene.runtime().clock().time();
    for (const SceneObject* f : figures) {
        // The camera's own character is not drawn in front of it.
        if (camera && camera->object().transform().IsChildOf(f->transform())) continue;
        const Animator* a = f->GetComponent<Animator>();
        DrawFigure(*f, time, a ? a->GetFloat("Speed") : 0);
    }
    for (const SceneObject* a : animals) DrawAnimal(*a, time);
    glBindVertexArray(0);
}

}  // namespace gh
