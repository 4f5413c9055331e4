/*
 * Draws the scene's active figures as coloured boxes, with one shader and one shared unit cube.
 * Each frame walks the object tree from its roots; where an object has a look the walk stops, and
 * its animator is compared with what was remembered under its id, which turns trigger counts into
 * seconds since each event. FigurePose makes box matrices from those seconds, and the same motion
 * places what hangs under the hand. A GL context must be current for construction, drawing and
 * destruction, and the boxes rely on the shader and vertex array that Draw binds before the walk.
 */
#include "platform/render/FigureDrawer.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

#include "platform/engine/Animator.h"
#include "platform/engine/Appearance.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Canvas.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/engine/Transform.h"
#include "platform/render/VoxelPalette.h"
#include "platform/render/WorldDrawer.h"
#include "platform/voxel/Content.h"

namespace gh {

namespace {

// Boxes are scaled unevenly, yet mat3(uModel) keeps normals perpendicular: a cube normal lies
// along one axis and the scale is applied before any turn. Only its length changes, which the
// fragment shader normalises away.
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

// Light runs from 0.6 on faces turned away to 1.0 on faces towards it. Its direction is fixed in
// the world, so a level top gets about 0.6 + 0.4 * 0.94 = 0.98.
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
constexpr float kSpinDegreesPerSecond = 90;

bool Has(const Animator& a, std::string_view parameter) {
    return a.HasParameter(Animator::ParamId(parameter));
}
// Watchers of objects gone for this many frames are forgotten.
constexpr uint64_t kForgetAfterFrames = 600;

// A unit cube centred on the origin: 36 corners with their face normals.
std::vector<float> CubeCorners() {
    std::vector<float> out;
    const IVec3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const IVec3& n : axes) {
        const Vec3 normal(n);
        // u must not be parallel to the normal, or the cross product is zero and the face
        // collapses. The corners run counter-clockwise seen from outside: for the top face u is
        // +x, v is -z and the first corner is (-0.5, 0.5, 0.5).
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

FigureDrawer::FigureDrawer(std::shared_ptr<const LookBook> looks, const Content* content)
    : looks_(std::move(looks)), shader_("figures", kVertex, kFragment) {
    // Keyed by icon because BodyColour looks up a material's main texture here. If two types share
    // an icon, the higher id's colour stays.
    if (content)
        for (size_t id = 1; id <= content->voxelTypeCount(); ++id)
            if (const VoxelType* t = content->GetVoxelType(uint16_t(id)); t && !t->icon.empty())
                voxelColours_[t->icon] = VoxelPalette::ColourOf(*t);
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

// A 32-bit FNV-1a hash, so the colour depends on the name's bytes alone and is the same in every
// run; different names may share a colour. The uint8_t cast keeps the sign of char out of the
// hash.
Vec3 FigureDrawer::ColourOf(const std::string& templateName) {
    uint32_t h = 2166136261u;
    for (char c : templateName) h = (h ^ uint8_t(c)) * 16777619u;
    return kCharacterColours[h % std::size(kCharacterColours)];
}

Vec3 FigureDrawer::BodyColour(const SceneObject& object) const {
    if (const Appearance* a = object.GetComponent<Appearance>(); a && a->material) {
        // A texture that is no voxel icon falls through to the template's colour.
        auto it = voxelColours_.find(a->material->mainTexture);
        if (it != voxelColours_.end()) return it->second;
    }
    return ColourOf(object.sourceTemplate() ? object.sourceTemplate()->name : object.name());
}

void FigureDrawer::DrawBox(const PosedBox& box) {
    shader_.Set("uModel", box.model);
    shader_.Set("uColour", box.colour);
    glDrawArrays(GL_TRIANGLES, 0, 36);
}

Motion FigureDrawer::Watch(const SceneObject& object, double time) {
    Motion m;
    m.time = time;
    const Animator* a = object.FindInChildren<Animator>();
    if (!a) return m;
    Seen& s = seen_[object.id()];
    // Draw raises frame_ before the walk, so a stamped entry is at least 1 and 0 marks one just
    // created by the lookup.
    const bool fresh = s.frame == 0;
    s.frame = frame_;
    // A new count is an event now; counts met for the first time are history, not news.
    auto fired = [&](uint32_t& last, const char* trigger) {
        const uint32_t now = a->TriggerCount(trigger);
        // A change is one event, however often the trigger fired since the last look.
        const bool news = now != last && !fresh;
        last = now;
        return news;
    };
    const bool attack = fired(s.attacks, "Attack");
    // fired stands left of the || so that its counter is updated even when "Attack" fired too;
    // otherwise the same "Attack2" would count as news a frame later.
    if (fired(s.attacks2, "Attack2") || attack) s.attackAt = time;
    if (fired(s.hits, "Hit")) s.hitAt = time;
    if (fired(s.deaths, "Death")) {
        s.deathAt = time;
        s.dead = true;
    }
    // Read after "Death", so an object that died and returned between two frames ends up alive.
    if (fired(s.returns, "Respawn")) s.dead = false;
    // Animals say they are dead, walking or running with flags rather than triggers and speed.
    const bool deadFlag = Has(*a, "isDead") && a->GetBool("isDead");
    // Acts only when the flag changes, so an animator without "isDead" does not undo a death told
    // by trigger. One first met dead at time 10 gets deathAt 9.4 and is shown lying, not falling.
    if (deadFlag != s.deadFlag) {
        s.deadFlag = deadFlag;
        s.dead = deadFlag;
        s.deathAt = fresh ? time - FigurePose::kFallSeconds : time;
    }
    // "Speed" wins over the flags, whose 1 and 0.5 fit the 0 to 1 range the walk swing clamps to.
    if (Has(*a, "Speed"))
        m.speed = a->GetFloat("Speed");
    else if (Has(*a, "isRunning") && a->GetBool("isRunning"))
        m.speed = 1;
    else if (Has(*a, "isWalking") && a->GetBool("isWalking"))
        m.speed = 0.5f;
    m.swimming = Has(*a, "Swimming") && a->GetBool("Swimming");
    auto since = [&](double at) { return at < 0 ? -1.0f : float(time - at); };
    m.sinceAttack = since(s.attackAt);
    m.sinceHit = since(s.hitAt);
    m.sinceDeath = s.dead ? since(s.deathAt) : -1.0f;
    return m;
}

void FigureDrawer::DrawHeld(const SceneObject& figure, const Look& look, const glm::mat4& root,
                            const Motion& motion) {
    // The hand items hang under the model's hand node: the rig's, or the one named so.
    const Transform* hand = nullptr;
    if (const Animator* a = figure.FindInChildren<Animator>()) hand = a->RigBoneTransform(RigBone::RightHand);
    if (!hand) {
        std::vector<const Transform*> open{&figure.transform()};
        while (!open.empty() && !hand) {
            const Transform* t = open.back();
            open.pop_back();
            if (t->object().name() == "Biped R Hand") hand = t;
            for (const Transform* c : t->children()) open.push_back(c);
        }
    }
    if (!hand) return;
    // Hand applies the body's lean and the limb's swing itself, so it takes the unposed root. The
    // items then get an empty Motion, or the flinch and lunge would be added twice.
    const glm::mat4 at = FigurePose::Hand(look, root, motion);
    for (const Transform* child : hand->children()) {
        const SceneObject& item = child->object();
        if (!item.activeInTree()) continue;
        const Look* held = looks_->Find(item);
        for (const PosedBox& box :
             FigurePose::Pose(held ? *held : looks_->handItem(), at, BodyColour(item), Motion{}))
            DrawBox(box);
    }
}

void FigureDrawer::DrawLook(const SceneObject& object, const Look& look, double time) {
    const Transform& t = object.transform();
    // The object's own scale is left out; sizes come from the look. A spinning look makes a full
    // turn in 4 seconds.
    glm::mat4 root = glm::translate(glm::mat4(1), t.position()) * glm::mat4_cast(t.rotation());
    if (look.spins)
        root = glm::rotate(root, glm::radians(float(time) * kSpinDegreesPerSecond), Vec3(0, 1, 0));
    const Motion motion = Watch(object, time);
    for (const PosedBox& box : FigurePose::Pose(look, root, BodyColour(object), motion)) DrawBox(box);
    DrawHeld(object, look, root, motion);
    ++drawn_;
}

void FigureDrawer::DrawTree(const SceneObject& object, const SceneObject* viewer, double time) {
    if (!object.activeInTree() || object.GetComponent<Canvas>()) return;
    if (const Look* look = looks_->Find(object)) {
        // The camera's own body is not drawn in front of it; what it holds is its own business.
        if (!viewer || !viewer->transform().IsChildOf(object.transform())) DrawLook(object, *look, time);
        // Also taken for the viewer's own figure; walking on would draw objects under it that have
        // looks of their own.
        return;
    }
    for (const Transform* child : object.transform().children()) DrawTree(child->object(), viewer, time);
}

void FigureDrawer::Draw(const ViewSetup& view, Scene& scene) {
    ++frame_;
    drawn_ = 0;
    if (!looks_) return;
    const Camera* camera = Camera::Primary();
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    shader_.Use();
    shader_.Set("uViewProjection", view.viewProjection());
    glBindVertexArray(vao_);
    const double time = scene.runtime().clock().time();
    for (const SceneObject* root : scene.Roots()) DrawTree(*root, camera ? &camera->object() : nullptr, time);
    glBindVertexArray(0);
    // An object back after this is met as new; one back sooner still plays what fired while it was
    // away.
    std::erase_if(seen_, [&](const auto& entry) { return frame_ - entry.second.frame > kForgetAfterFrames; });
}

}  // namespace gh
