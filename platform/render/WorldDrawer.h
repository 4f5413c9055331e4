#pragma once
// Draws the 3D view through a camera: the sky (a gradient from the camera's background colour to
// a pale horizon), the chunk meshes within the drawn distance (solid first, then water and
// other see-through voxels back to front), lit by the world's sun with per-corner occlusion,
// faded into fog at the drawn distance, and tinted below the water surface.
#include <epoxy/gl.h>

#include <memory>

#include "platform/engine/Math.h"
#include "platform/render/ChunkMeshes.h"
#include "platform/render/ShaderProgram.h"

namespace gh {

class Camera;
class VoxelWorld;

struct ViewSetup {
    glm::mat4 view{1}, projection{1};
    Vec3 position{0, 0, 0};
    Vec3 skyColour{0, 0, 0}, horizonColour{0, 0, 0};
    bool underWater = false;
    bool fog = true;  // the scene's fog switch while this camera draws
    glm::mat4 viewProjection() const { return projection * view; }
};

class WorldDrawer {
public:
    explicit WorldDrawer(VoxelWorld& world, int workerThreads = 0);
    ~WorldDrawer();
    WorldDrawer(const WorldDrawer&) = delete;
    WorldDrawer& operator=(const WorldDrawer&) = delete;

    int viewDistance = 6;  // chunk columns drawn around the camera

    static ViewSetup SetUp(const Camera& camera, const VoxelWorld& world, float aspect);
    // Meshes what changed and draws the world; depth is left for whatever draws after it.
    void Draw(const ViewSetup& view);
    // The tint over the whole view below the water surface, after everything in the scene.
    void DrawWaterTint(const ViewSetup& view);

    ChunkMeshes& meshes() { return meshes_; }
    int chunksDrawn() const { return chunksDrawn_; }

private:
    void DrawSky(const ViewSetup& view);

    VoxelWorld& world_;
    ChunkMeshes meshes_;
    ShaderProgram voxelShader_, skyShader_;
    GLuint tiles_ = 0;
    GLuint emptyVao_ = 0;  // full-screen passes make their triangle in the vertex shader
    int chunksDrawn_ = 0;
};

}  // namespace gh
