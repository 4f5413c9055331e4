#pragma once
// Characters as boxes: legs, body, arms and head, coloured by the template the character was
// made from, the limbs swinging with the animator's "Speed". Every live object tagged "Player"
// is drawn, except the one the camera sits in; and every one tagged "animal": as tall as its
// capsule, upright when the capsule is a person's height, on four legs when lower, its legs
// swinging with the animator's "isWalking" and "isRunning".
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
    // Body colour of a character made from the named template: the same name, the same colour.
    static Vec3 ColourOf(const std::string& templateName);

private:
    void DrawBox(const glm::mat4& model, const Vec3& colour);
    void DrawFigure(const SceneObject& figure, double time, float speed);
    void DrawAnimal(const SceneObject& animal, double time);

    ShaderProgram shader_;
    GLuint vao_ = 0, buffer_ = 0;
};

}  // namespace gh
