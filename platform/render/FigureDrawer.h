#pragma once
// Draws every live object that has a look (players, creatures, pickups, arrows, bombs, chests)
// as its coloured boxes, posed from its animator; the hand item each holds sits in its hand. The
// object the camera sits in is not drawn.
#include <epoxy/gl.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/engine/Math.h"
#include "platform/render/FigurePose.h"
#include "platform/render/LookBook.h"
#include "platform/render/ShaderProgram.h"

namespace gh {

class Animator;
class Content;
class Scene;
class SceneObject;
struct ViewSetup;

class FigureDrawer {
public:
    // Without looks nothing is drawn. The content's voxel types colour what shows a voxel.
    FigureDrawer(std::shared_ptr<const LookBook> looks, const Content* content);
    ~FigureDrawer();
    FigureDrawer(const FigureDrawer&) = delete;
    FigureDrawer& operator=(const FigureDrawer&) = delete;

    void Draw(const ViewSetup& view, Scene& scene);
    // Body colour of an object made from the named template: the same name, the same colour.
    static Vec3 ColourOf(const std::string& templateName);
    // The colour of "body" parts: the voxel an object's material shows (a voxel pickup, the hand
    // voxel), else its template's colour.
    Vec3 BodyColour(const SceneObject& object) const;
    int drawnLastFrame() const { return drawn_; }

private:
    // The animator's triggers as last seen, and when each last fired.
    struct Seen {
        uint32_t attacks = 0, attacks2 = 0, hits = 0, deaths = 0, returns = 0;
        double attackAt = -1, hitAt = -1, deathAt = -1;
        bool dead = false;
        bool deadFlag = false;  // animators that say so with a bool
        uint64_t frame = 0;
    };
    void DrawTree(const SceneObject& object, const SceneObject* viewer, double time);
    void DrawLook(const SceneObject& object, const Look& look, double time);
    void DrawHeld(const SceneObject& figure, const Look& look, const glm::mat4& root, const Motion& motion);
    Motion Watch(const SceneObject& object, double time);
    void DrawBox(const PosedBox& box);

    std::shared_ptr<const LookBook> looks_;
    ShaderProgram shader_;
    GLuint vao_ = 0, buffer_ = 0;
    std::unordered_map<uint64_t, Seen> seen_;             // by object id
    std::unordered_map<std::string, Vec3> voxelColours_;  // by the voxel type's icon
    uint64_t frame_ = 0;
    int drawn_ = 0;
};

}  // namespace gh
