#pragma once
// Characters as boxes: legs, body, arms and head, coloured by the template the character was
// made from, the limbs swinging with the animator's "Speed". Every live object tagged "Player"
// is drawn, except the one the camera sits in. Items lying in the world ("Pickup") turn as small
// boxes, items in a hand ("HandItem") are rods; both coloured by what they show.
#include <epoxy/gl.h>

#include "platform/engine/Math.h"
#include "platform/render/ShaderProgram.h"

namespace gh {

class Scene;
class SceneObject;
struct ViewSetup;

class FigureDrawer {
public:
    FigureDrawer();
    ~FigureDrawer();
    FigureDrawer(const FigureDrawer&) = delete;
    FigureDrawer& operator=(const FigureDrawer&) = delete;

    void Draw(const ViewSetup& view, Scene& scene);
    static constexpr const char* kPickupTag = "Pickup";
    static constexpr const char* kHandItemTag = "HandItem";
    static constexpr float kPickupSize = 0.4f;

    // Body colour of a character made from the named template: the same name, the same colour.
    static Vec3 ColourOf(const std::string& templateName);
    // An item's colour: that of the texture it wears, else of its template.
    static Vec3 ItemColour(const SceneObject& item);

private:
    void DrawBox(const glm::mat4& model, const Vec3& colour);
    void DrawFigure(const SceneObject& figure, double time);
    void DrawItems(Scene& scene, double time);

    ShaderProgram shader_;
    GLuint vao_ = 0, buffer_ = 0;
};

}  // namespace gh
