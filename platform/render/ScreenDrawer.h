#pragma once
// Draws the screen-element model over the 3D view, each screen laid out in its own size
// (1920 × 1080 unless the game says otherwise) and stretched over the window, canvas by canvas in draw order
// and each canvas's tree depth first: images as coloured rectangles (bars by their fill amount), text with
// its colour tags and alignment, buttons lit under the pointer and darker while pressed, sliders as a track
// with a handle, text fields with a caret while typed into. It also routes the pointer to them: a click
// presses a button, a drag moves a slider, a click on a text field takes the typing until Return. A canvas
// placed in the world is drawn around the screen point its object is seen at, at its own pixel size; so is a
// text outside any screen (a name label over a character), over a dark backing so it reads against the sky.
#include <epoxy/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/render/FontAtlas.h"
#include "platform/render/ShaderProgram.h"

namespace gh {

class Scene;
class Runtime;
class Window;
class SceneObject;
class Text;
class Button;
class Slider;
class TextField;
struct Rect;

class ScreenDrawer {
public:
    ScreenDrawer();
    ~ScreenDrawer();
    ScreenDrawer(const ScreenDrawer&) = delete;
    ScreenDrawer& operator=(const ScreenDrawer&) = delete;

    // Before the frame: clicks, drags and typing from the window. The input's pointer, in the
    // window's pixels from the bottom left, is turned into the screens' units first.
    void TakeInput(Runtime& runtime, const Window& window);
    void Draw(Scene& scene, int width, int height);
    // The 3D view of this frame, for canvases placed in the world; without one they are not drawn.
    void SetView(const glm::mat4& viewProjection) { view_ = viewProjection, hasView_ = true; }
    void ClearView() { hasView_ = false; }
    float labelDistance = 60;  // canvases in the world farther than this are not drawn

private:
    struct Vertex {
        float x, y, u, v;
        uint8_t r, g, b, a;
    };
    void DrawObject(const SceneObject& object, double time);
    void DrawLabels(Scene& scene, const Vec2& window);
    void AddQuad(const Vec2& low, const Vec2& high, const Vec4& colour, Vec2 uvLow, Vec2 uvHigh);
    void AddRect(const Vec2& low, const Vec2& high, const Vec4& colour);
    void AddText(const std::string& text, const Rect& area, int fontSize, int alignment, const Vec4& colour,
                 bool colourTags, bool caret);
    void Flush(const Vec2& extent);  // draws what was added, `extent` units over the window

    FontAtlas font_;
    ShaderProgram shader_;
    GLuint vao_ = 0, buffer_ = 0;
    std::vector<Vertex> vertices_;
    Vec2 offset_{0, 0};  // where the canvas being drawn lies on the screen
    glm::mat4 view_{1};
    bool hasView_ = false;
    Vec2 pointer_{0, 0};
    bool pointerDown_ = false;
    Ref<Button> pressed_;
    Ref<Slider> dragged_;
    Ref<TextField> focused_;
};

}  // namespace gh
