/*
 * Draws the voxel world with OpenGL: sky first, then solid chunk meshes, then see-through ones,
 * and a tint over the screen when the camera is in water. SetUp turns a camera into the ViewSetup
 * that the drawing methods share; Draw brings the meshes up to date around that position and calls
 * DrawSky itself, and DrawWaterTint has to follow Draw because it blends over the finished
 * picture. The sky and the tint share one shader, switched by uOverlay. GL state carries over
 * between these methods, so what each leaves enabled or disabled matters to the next. All of it
 * needs a current GL context.
 */
#include "platform/render/WorldDrawer.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "platform/engine/Camera.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/VoxelPalette.h"
#include "platform/voxel/VoxelWorld.h"

namespace gh {

namespace {

// Faces 0 to 5 are +x, -x, +y, -y, +z and -z; face 6 has no side of its own and gets a fixed sun
// share of 0.6. A top face with the sun overhead reaches 0.45 + 0.35 + 0.3 = 1.1, which the
// fragment shader caps at 1, while a bottom face gets 0.45 + 0.35 × 0.55 = 0.64. Occlusion scales
// the sum.
const char* kVoxelVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in float aLayer;
layout(location = 3) in float aFace;
layout(location = 4) in float aOcclusion;
layout(location = 5) in vec4 aTint;
uniform mat4 uViewProjection;
uniform vec3 uOffset;
uniform vec3 uCamera;
uniform vec3 uToSun;
out vec3 vUv;
out vec4 vTint;
out float vLight;
out float vDistance;
const vec3 kNormals[7] = vec3[7](vec3(1, 0, 0), vec3(-1, 0, 0), vec3(0, 1, 0), vec3(0, -1, 0),
                                 vec3(0, 0, 1), vec3(0, 0, -1), vec3(0, 1, 0));
// Faces keep a little of their own shade so the cube reads even with the sun behind it.
const float kFaceShade[7] = float[7](0.8, 0.8, 1.0, 0.55, 0.9, 0.9, 0.85);
void main() {
    vec3 world = aPosition + uOffset;
    gl_Position = uViewProjection * vec4(world, 1.0);
    int face = int(aFace + 0.5);
    float sun = face == 6 ? 0.6 : max(dot(kNormals[face], uToSun), 0.0);
    vLight = (0.45 + 0.35 * kFaceShade[face] + 0.3 * sun) * aOcclusion;
    vUv = vec3(aUv, aLayer);
    vTint = aTint;
    vDistance = length(world - uCamera);
}
)";

// Fog grows in a straight line between uFog.x and uFog.y: with (50, 100), a point 75 away is half
// fog colour. The two must differ, or the division fails. uAlphaCut is set anew for each pass.
const char* kVoxelFragment = R"(#version 330 core
in vec3 vUv;
in vec4 vTint;
in float vLight;
in float vDistance;
uniform sampler2DArray uTiles;
uniform vec3 uFogColour;
uniform vec2 uFog;
uniform float uAlphaCut;
out vec4 outColour;
void main() {
    vec4 t = texture(uTiles, vUv);
    if (t.a < uAlphaCut) discard;
    vec3 c = t.rgb * vTint.rgb * min(vLight, 1.0);
    float fog = clamp((vDistance - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0);
    outColour = vec4(mix(c, uFogColour, fog), t.a * vTint.a);
}
)";

// One triangle covering the screen; the fragment finds its view ray through the inverse matrix.
const char* kScreenVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
    vNdc = p;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// With an overlay alpha above 0 it paints that flat colour. Otherwise it unprojects the pixel at
// the near and far planes to get its view ray, and blends by the ray's height; rays below the
// horizon are clamped to the horizon colour.
const char* kSkyFragment = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInverseViewProjection;
uniform vec3 uSky;
uniform vec3 uHorizon;
uniform vec4 uOverlay;
out vec4 outColour;
void main() {
    if (uOverlay.a > 0.0) {
        outColour = uOverlay;
        return;
    }
    vec4 far = uInverseViewProjection * vec4(vNdc, 1.0, 1.0);
    vec4 near = uInverseViewProjection * vec4(vNdc, -1.0, 1.0);
    vec3 ray = normalize(far.xyz / far.w - near.xyz / near.w);
    float up = clamp(ray.y, 0.0, 1.0);
    outColour = vec4(mix(uHorizon, uSky, pow(up, 0.6)), 1.0);
}
)";

// Used for both the underwater fog and the tint, so the two match.
constexpr Vec3 kWaterColour{0.12f, 0.3f, 0.45f};

// The six planes of a view's frustum, for skipping chunks behind or beside the camera.
struct Frustum {
    Vec4 planes[6];
    // A point is in view when -w <= x, y, z <= w in clip space, so each plane is the matrix's last
    // row plus or minus another row. GLM stores columns, hence the transpose. The planes are not
    // normalised, which is enough for the sign test in Sees.
    explicit Frustum(const glm::mat4& m) {
        const glm::mat4 t = glm::transpose(m);
        for (int i = 0; i < 3; ++i) {
            planes[i * 2] = t[3] + t[i];
            planes[i * 2 + 1] = t[3] - t[i];
        }
    }
    // Tests, for each plane, the box corner that lies furthest along its normal; if even that is
    // outside, the whole box is. A box near a frustum edge may pass although it is out of view,
    // which costs only a draw.
    bool Sees(const Vec3& low, const Vec3& high) const {
        for (const Vec4& p : planes) {
            const Vec3 corner(p.x >= 0 ? high.x : low.x, p.y >= 0 ? high.y : low.y,
                              p.z >= 0 ? high.z : low.z);
            if (glm::dot(Vec3(p), corner) + p.w < 0) return false;
        }
        return true;
    }
};

}  // namespace

// The tiles are built once here, so the layers match the content as it is at this moment.
WorldDrawer::WorldDrawer(VoxelWorld& world, int workerThreads)
    : world_(world),
      meshes_(world, workerThreads),
      voxelShader_("voxels", kVoxelVertex, kVoxelFragment),
      skyShader_("sky", kScreenVertex, kSkyFragment) {
    int layers = 0;
    std::vector<uint8_t> tiles = VoxelPalette::BuildTiles(world.content(), layers);
    glGenTextures(1, &tiles_);
    glBindTexture(GL_TEXTURE_2D_ARRAY, tiles_);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, VoxelPalette::kTileSize, VoxelPalette::kTileSize, layers,
                 0, GL_RGBA, GL_UNSIGNED_BYTE, tiles.data());
    glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
    // Nearest filtering keeps the pixels crisp up close, and mipmaps calm the shimmer far away.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // A core profile draws nothing without a bound vertex array, even when the shader makes its
    // points from gl_VertexID alone.
    glGenVertexArrays(1, &emptyVao_);
}

// The context must still be current here, so the drawer has to go before the window.
WorldDrawer::~WorldDrawer() {
    glDeleteTextures(1, &tiles_);
    glDeleteVertexArrays(1, &emptyVao_);
}

// `aspect` is width over height. The view matrix applies from right to left: move the camera to
// the origin, undo its rotation, flip z.
ViewSetup WorldDrawer::SetUp(const Camera& camera, const VoxelWorld& world, float aspect) {
    ViewSetup v;
    const Transform& t = camera.object().transform();
    v.position = t.position();
    // The scene's +z is forward; GL looks down −z.
    v.view = glm::scale(glm::mat4(1), Vec3(1, 1, -1)) * glm::mat4_cast(glm::inverse(t.rotation())) *
             glm::translate(glm::mat4(1), -v.position);
    v.projection =
        glm::perspective(glm::radians(camera.fieldOfView), aspect, camera.nearDistance, camera.farDistance);
    v.skyColour = Vec3(camera.backgroundColour);
    // A sky fades to a pale horizon; a plain background stays one colour.
    v.horizonColour =
        camera.background == CameraBackground::Sky ? glm::mix(v.skyColour, Vec3(1), 0.55f) : v.skyColour;
    v.fog = Camera::fogOn;
    v.underWater = world.IsWater(world.ToVoxel(v.position));
    return v;
}

// Covers the whole screen without touching depth, so anything drawn later lands in front of it.
void WorldDrawer::DrawSky(const ViewSetup& view) {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    skyShader_.Use();
    skyShader_.Set("uInverseViewProjection", glm::inverse(view.viewProjection()));
    skyShader_.Set("uSky", view.skyColour);
    skyShader_.Set("uHorizon", view.horizonColour);
    // DrawWaterTint leaves its colour in this uniform; without the reset, the next sky would come
    // out as flat water.
    skyShader_.Set("uOverlay", Vec4(0));
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
}

void WorldDrawer::Draw(const ViewSetup& view) {
    const IVec3 centre = VoxelWorld::ChunkCoord(world_.ToVoxel(view.position));
    meshes_.Refresh(centre, viewDistance);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawSky(view);

    // At least one chunk, so that the fog's start and end never coincide. An end of 128 puts the
    // start at 70.4.
    const float fogEnd = float(std::max(1, viewDistance)) * Chunk::kSize;
    const Vec3 fogColour = view.underWater ? kWaterColour : view.horizonColour;
    Vec2 fog = view.underWater ? Vec2(0, 24) : Vec2(fogEnd * 0.55f, fogEnd);
    // Far beyond any chunk, so the shader's clamp gives 0. This switches off the underwater fog
    // too.
    if (!view.fog) fog = Vec2(1e8f, 2e8f);
    const glm::mat4 viewProjection = view.viewProjection();
    const Frustum frustum(viewProjection);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // the view's z flip turns the meshes' counter-clockwise faces around
    voxelShader_.Use();
    voxelShader_.Set("uViewProjection", viewProjection);
    voxelShader_.Set("uCamera", view.position);
    // The sun's rotation points along its light; the shader wants the direction back toward it.
    voxelShader_.Set("uToSun", -(world_.sunRotation() * math::Forward));
    voxelShader_.Set("uFogColour", fogColour);
    voxelShader_.Set("uFog", fog);
    voxelShader_.Set("uTiles", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, tiles_);

    // Lives for one call: `entry` points into the mesh table, which Refresh has already updated
    // above.
    struct Visible {
        float distance;
        const ChunkMeshes::Entry* entry;
        Vec3 offset;
    };
    std::vector<Visible> visible;
    const Vec3 pivot = world_.pivot();
    for (const auto& [key, e] : meshes_.entries()) {
        if (!e.drawn) continue;
        const IVec3 c = e.chunk->coord;
        // The range is a square in x and z, with height left out: at a view distance of 8, a chunk
        // 5 by 8 away stays and one 9 away goes.
        if (std::max(std::abs(c.x - centre.x), std::abs(c.z - centre.z)) > viewDistance) continue;
        const Vec3 offset = e.chunk->position + pivot;
        if (world_.drawOnlyInView && !frustum.Sees(offset, offset + Vec3(Chunk::kSize))) continue;
        visible.push_back({glm::distance(offset + Vec3(Chunk::kSize / 2), view.position), &e, offset});
    }
    chunksDrawn_ = int(visible.size());

    // Without blending a pixel is either there or not: leaf holes with alpha 0 are discarded here.
    voxelShader_.Set("uAlphaCut", 0.5f);
    glDisable(GL_BLEND);
    for (const Visible& v : visible) {
        if (!v.entry->solid.indexCount) continue;
        voxelShader_.Set("uOffset", v.offset);
        glBindVertexArray(v.entry->solid.vao);
        // The vertex array also holds the index buffer, so the null pointer means offset 0 in it.
        glDrawElements(GL_TRIANGLES, v.entry->solid.indexCount, GL_UNSIGNED_INT, nullptr);
    }

    // See-through voxels last, far to near, without writing depth so they do not hide each other.
    std::sort(visible.begin(), visible.end(),
              [](const Visible& a, const Visible& b) { return a.distance > b.distance; });
    // Low enough to keep clear glass, whose alpha of 110 out of 255 is 0.43 and would fail the
    // solid pass's cut.
    voxelShader_.Set("uAlphaCut", 0.01f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    // Culling also has to stay off afterwards: the full-screen triangle runs counter-clockwise,
    // which is a back face under GL_CW, so the tint and the next sky would vanish.
    glDisable(GL_CULL_FACE);  // the water surface is seen from below too
    for (const Visible& v : visible) {
        if (!v.entry->translucent.indexCount) continue;
        voxelShader_.Set("uOffset", v.offset);
        glBindVertexArray(v.entry->translucent.vao);
        glDrawElements(GL_TRIANGLES, v.entry->translucent.indexCount, GL_UNSIGNED_INT, nullptr);
    }
    // glClear obeys the depth mask, so leaving it off would keep this frame's depth in the next
    // one.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

void WorldDrawer::DrawWaterTint(const ViewSetup& view) {
    if (!view.underWater) return;
    // The triangle sits at mid depth, so with the test on, nearer voxels would cut holes in the
    // tint.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    skyShader_.Use();
    // Each pixel becomes 35 % water colour and 65 % scene.
    skyShader_.Set("uOverlay", Vec4(kWaterColour, 0.35f));
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisable(GL_BLEND);
}

}  // namespace gh
