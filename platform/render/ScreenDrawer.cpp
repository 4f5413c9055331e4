/*
 * Turns the scene's screen elements into batches of coloured, textured triangles and feeds the
 * window's input back to them. TakeInput leaves behind the pointer, the pressed button and the
 * focused field, which DrawObject reads to choose highlights and the caret. Draw walks the
 * canvases in order; DrawObject adds quads through AddRect and AddText, both ending in AddQuad,
 * and Flush sends the batch to OpenGL and empties it. World labels follow in a batch of their own.
 * Coordinates grow upward from the bottom left.
 */
#include "platform/render/ScreenDrawer.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/Button.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Canvas.h"
#include "platform/engine/Image.h"
#include "platform/engine/Input.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/ScreenPicker.h"
#include "platform/engine/ScreenRect.h"
#include "platform/engine/Slider.h"
#include "platform/engine/Text.h"
#include "platform/engine/TextField.h"
#include "platform/engine/Transform.h"
#include "platform/render/RichText.h"
#include "platform/render/Window.h"

namespace gh {

namespace {

const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColour;
uniform mat4 uProjection;
out vec2 vUv;
out vec4 vColour;
void main() {
    vUv = aUv;
    vColour = aColour;
    gl_Position = uProjection * vec4(aPosition, 0.0, 1.0);
}
)";

// The font texture's red channel is used as coverage and only scales the alpha; the colour comes
// from the vertex. Plain rectangles go through the same shader by sampling a single texel.
const char* kFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColour;
uniform sampler2D uFont;
out vec4 outColour;
void main() {
    outColour = vec4(vColour.rgb, vColour.a * texture(uFont, vUv).r);
}
)";

// The pressable element a picked visual belongs to.
template <class T>
T* Pressable(ScreenVisual* visual) {
    // Only the first T found on the way up is considered: if it refuses input or is not live the
    // answer is null, and the search does not go on to another one above it.
    T* t = visual->object().FindInParents<T>();
    return t && t->acceptsInput && t->isLive() ? t : nullptr;
}

}  // namespace

// Needs a current OpenGL context, as does the destructor. The buffer is bound before the attribute
// pointers are set because the vertex array records whichever buffer is bound at that moment.
ScreenDrawer::ScreenDrawer() : font_(GH_FONT_FILE), shader_("screen", kVertex, kFragment) {
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &buffer_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    const GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    // Colours are stored as four bytes and normalised by OpenGL, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(Vertex, r)));
    glBindVertexArray(0);
}

ScreenDrawer::~ScreenDrawer() {
    glDeleteBuffers(1, &buffer_);
    glDeleteVertexArrays(1, &vao_);
}

void ScreenDrawer::TakeInput(Runtime& runtime, const Window& window) {
    Input& input = runtime.input();
    // The window's pixels to the screens' own units (the first screen's size stands for all).
    for (const Canvas* c : runtime.scene().FindComponents<Canvas>())
        if (c->isLive() && c->placement != CanvasPlacement::InWorld) {
            const Vec2 size{float(std::max(1, window.width())), float(std::max(1, window.height()))};
            // With a 960 × 540 window and a 1920 × 1080 screen the scale is 2, so a pointer at
            // (100, 50) becomes (200, 100). The sizes are held to at least 1 above so that a
            // window of no size does not divide by zero.
            const Vec2 scale = c->screenSize / size;
            input.SetPointer(input.pointer() * scale);
            std::vector<Touch> touches = input.touches();
            for (Touch& t : touches) {
                t.position *= scale;
                t.motion *= scale;
            }
            // The scaled touches are written back to the input, so later readers of it see the
            // same units as the pointer. The loop then stops, which keeps the scale from being
            // applied twice.
            input.SetTouches(std::move(touches));
            break;
        }
    // The first finger on the window presses as the left button does; the mouse otherwise.
    bool pressedNow = input.KeyPressed("Mouse0") && !window.mouseCaptured();
    // Unlike the press, a release counts while the mouse is captured too, so a press begun before
    // the capture is still let go.
    bool releasedNow = input.KeyReleased("Mouse0");
    pointer_ = input.pointer();
    pointerDown_ = input.KeyHeld("Mouse0");
    if (!input.touches().empty()) {
        const Touch& t = input.touches().front();
        // A lost touch ends the press just as a lifted finger does; otherwise the button or slider
        // would stay held.
        const bool lifted = t.stage == TouchStage::Up || t.stage == TouchStage::Lost;
        pointer_ = t.position;
        pointerDown_ = !lifted;
        pressedNow = t.stage == TouchStage::Down;
        releasedNow = lifted;
    }
    if (pressedNow) {
        // Focus is dropped on any new press and given back only if that press lands on a text
        // field, so a click elsewhere ends the typing without calling Finish.
        focused_ = nullptr;
        std::vector<ScreenVisual*> hits = ScreenPicker::PickAll(runtime.scene(), pointer_);
        if (!hits.empty()) {
            pressed_ = Pressable<Button>(hits.front());
            dragged_ = Pressable<Slider>(hits.front());
            focused_ = Pressable<TextField>(hits.front());
        }
    }
    if (Slider* s = dragged_.get(); s && pointerDown_)
        if (ScreenRect* r = s->object().GetComponent<ScreenRect>()) {
            const Rect area = r->area();
            // A track from x 200 to 400 with the pointer at 250 gives 0.25. Dragging past either
            // end holds at 0 or 1, and the lower bound on the width guards the division when the
            // rectangle is empty.
            s->SetFraction(std::clamp((pointer_.x - area.min.x) / std::max(1.0f, area.size().x), 0.0f, 1.0f));
        }
    if (releasedNow) {
        // A press counts where it ends on the button it began on.
        if (Button* b = pressed_.get())
            if (ScreenRect* r = b->object().GetComponent<ScreenRect>(); r && r->area().Contains(pointer_))
                b->Press();
        pressed_ = nullptr;
        dragged_ = nullptr;
    }
    if (TextField* f = focused_.get()) {
        std::string text = f->text();
        for (int i = 0; i < window.backspaces() && !text.empty(); ++i) {
            // Back over one whole UTF-8 character.
            size_t cut = text.size() - 1;
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
            text.erase(cut);
        }
        text += window.typedText();
        // The field gets its new text before Return is looked at, so characters typed in the same
        // frame are in place when Finish is called.
        if (text != f->text()) f->SetText(text);
        if (input.KeyPressed("Return")) {
            f->Finish();
            focused_ = nullptr;
        }
    }
}

void ScreenDrawer::AddQuad(const Vec2& low, const Vec2& high, const Vec4& colour, Vec2 uvLow, Vec2 uvHigh) {
    // Clamping first keeps the byte casts below in range, and the added half rounds to the nearest
    // step: 0.5 becomes 128.
    const Vec4 c = glm::clamp(colour, Vec4(0), Vec4(1)) * 255.0f + 0.5f;
    const uint8_t r = uint8_t(c.x), g = uint8_t(c.y), b = uint8_t(c.z), a = uint8_t(c.w);
    const Vec2 l = low + offset_, h = high + offset_;
    const Vertex corners[4] = {{l.x, l.y, uvLow.x, uvLow.y, r, g, b, a},
                               {h.x, l.y, uvHigh.x, uvLow.y, r, g, b, a},
                               {h.x, h.y, uvHigh.x, uvHigh.y, r, g, b, a},
                               {l.x, h.y, uvLow.x, uvHigh.y, r, g, b, a}};
    // The corners run around the quad from the low left, so 0-1-2 and 0-2-3 are the two triangles
    // that share its diagonal. Indices are not used; six whole vertices are stored for a quad.
    for (int i : {0, 1, 2, 0, 2, 3}) vertices_.push_back(corners[i]);
}

void ScreenDrawer::AddRect(const Vec2& low, const Vec2& high, const Vec4& colour) {
    if (colour.w <= 0) return;
    // Both texture corners are the same point, so the whole quad samples one texel. That lets
    // rectangles and text share a texture and a draw call, and be painted in the order they were
    // added.
    AddQuad(low, high, colour, font_.solidTexel(), font_.solidTexel());
}

void ScreenDrawer::AddText(const std::string& text, const Rect& area, int fontSize, int alignment,
                           const Vec4& colour, bool colourTags, bool caret) {
    if (!font_.valid()) return;
    const float size = float(std::max(1, fontSize));
    const float scale = size / FontAtlas::kBakedSize;
    // Starts with one empty line, so lines.back() is valid from the beginning and empty text still
    // has a line on which to place the caret.
    std::vector<std::vector<TextRun>> lines(1);
    float lineHeight = size * 1.15f;
    for (TextRun& run : colourTags ? RichText::Split(text, colour) : std::vector<TextRun>{{text, colour}}) {
        size_t start = 0;
        // Runs are cut at newlines while their colour is kept, so one line may hold several runs
        // and one run may span several lines. A newline at the very end leaves an empty last line
        // that still counts towards the height.
        for (size_t nl; (nl = run.text.find('\n', start)) != std::string::npos; start = nl + 1) {
            lines.back().push_back({run.text.substr(start, nl - start), run.colour});
            lines.emplace_back();
        }
        lines.back().push_back({run.text.substr(start), run.colour});
    }
    // Alignment: 0..8 from top left to bottom right, as Align counts.
    const int column = alignment % 3, row = alignment / 3;
    const float block = lineHeight * float(lines.size());
    // `top` is the upper edge of the first line and moves down from there. Three lines at size 20
    // are 23 high each, so a centred block of 69 starts 34.5 above the middle of the area.
    float top = row == 0 ? area.max.y : row == 1 ? area.center().y + block / 2 : area.min.y + block;
    for (const auto& line : lines) {
        float width = 0;
        for (const TextRun& r : line) width += font_.Width(r.text, size);
        // The width is summed over all the runs of the line first, because centred and
        // right-aligned lines need it before the first glyph is placed.
        float pen = column == 0 ? area.min.x : column == 1 ? area.center().x - width / 2 : area.max.x - width;
        const float baseline = top - font_.ascent() * scale;
        for (const TextRun& r : line)
            for (size_t i = 0; i < r.text.size(); ++i) {
                const unsigned char ch = static_cast<unsigned char>(r.text[i]);
                if ((ch & 0xC0) == 0x80) continue;  // the rest of a UTF-8 character: one '?' stands for it
                const FontAtlas::Glyph& g = font_.GlyphOf(ch < 0x80 ? char(ch) : '?');
                const Vec2 pen2(pen, baseline);
                AddQuad(pen2 + g.low * scale, pen2 + g.high * scale, r.colour, g.uvLow, g.uvHigh);
                pen += g.advance * scale;
            }
        // The address comparison picks out the last line, which works because the loop goes by
        // reference. `pen` then stands just after its last glyph, where the caret belongs.
        if (caret && &line == &lines.back())
            AddRect(Vec2(pen + 1, baseline - size * 0.15f), Vec2(pen + 3, baseline + size * 0.8f), colour);
        top -= lineHeight;
    }
}

void ScreenDrawer::DrawObject(const SceneObject& object, double time) {
    // Returning here skips the whole subtree. An object that merely lacks a ScreenRect draws
    // nothing itself, but its children are still visited at the end.
    if (!object.activeInTree()) return;
    if (const ScreenRect* rect = object.GetComponent<ScreenRect>()) {
        const Rect area = rect->area();
        const Button* button = object.GetComponent<Button>();
        const bool hover = button && button->acceptsInput && area.Contains(pointer_);
        const bool pressed = hover && pressed_.get() == button && pointerDown_;
        if (const Image* image = object.GetComponent<Image>(); image && image->isLive()) {
            Vec4 c = image->color;
            if (pressed)
                c = Vec4(Vec3(c) * 0.75f, c.w);
            else if (hover)
                c = Vec4(glm::min(Vec3(c) * 1.15f + 0.05f, Vec3(1)), c.w);
            // Bars fill from the left by their fill amount.
            const float fill = std::clamp(image->fillAmount, 0.0f, 1.0f);
            // A rectangle 200 wide with a fill amount of 0.25 is painted over its left 50 units.
            AddRect(area.min, Vec2(area.min.x + area.size().x * fill, area.max.y), c);
        }
        if (const Slider* slider = object.GetComponent<Slider>(); slider && slider->isLive()) {
            // `x` is the centre of the handle, which is 12 wide and so reaches 6 units past the
            // track at fractions 0 and 1.
            const float mid = area.center().y, x = area.min.x + area.size().x * slider->fraction();
            AddRect(Vec2(area.min.x, mid - 3), Vec2(area.max.x, mid + 3), Vec4(0.2f, 0.2f, 0.25f, 0.9f));
            AddRect(Vec2(area.min.x, mid - 3), Vec2(x, mid + 3), Vec4(0.4f, 0.65f, 0.95f, 1));
            AddRect(Vec2(x - 6, area.min.y), Vec2(x + 6, area.max.y), Vec4(0.9f, 0.9f, 0.95f, 1));
        }
        const TextField* field = object.GetComponent<TextField>();
        if (field && field->isLive()) {
            const bool typing = focused_.get() == field;
            AddRect(area.min, area.max, Vec4(0.08f, 0.08f, 0.1f, 0.8f));
            // The caret shows for the first half of each second, and only in the field that has
            // the focus.
            const bool blink = typing && std::fmod(time, 1.0) < 0.5;
            const Text* label = object.GetComponent<Text>();
            // A Text on the same object lends its font size to the field. Without one the size is
            // 0.6 of the height but at least 12, so a field 30 high uses 18.
            const int size = label ? label->fontSize : int(std::max(12.0f, area.size().y * 0.6f));
            Rect inner{area.min + Vec2(6, 0), area.max - Vec2(6, 0)};
            AddText(field->text(), inner, size, int(Align::MiddleLeft), Vec4(1), false, blink);
        }
        // Skipped when the object has a TextField, whose own text was already drawn above; drawing
        // both would put one over the other.
        if (const Text* text = object.GetComponent<Text>(); text && text->isLive() && !field) {
            int size = text->fontSize;
            if (text->fitToRect)
                size = std::clamp(int(area.size().y * 0.8f), text->minFontSize, text->maxFontSize);
            AddText(text->text, area, size, int(text->alignment), text->color, text->colourTags, false);
        }
    }
    for (const Transform* child : object.transform().children()) DrawObject(child->object(), time);
}

void ScreenDrawer::Draw(Scene& scene, int width, int height) {
    std::vector<Canvas*> canvases = scene.FindComponents<Canvas>();
    // A stable sort keeps canvases of equal draw order in the order the scene returned them, so
    // overlapping ones do not swap places through the sort.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->drawOrder < b->drawOrder; });
    const double time = scene.runtime().clock().realTime();
    const Vec2 window{float(width), float(height)};
    for (Canvas* canvas : canvases) {
        if (!canvas->isLive()) continue;
        offset_ = Vec2(0);
        // A screen is laid out in its own size and stretched over the window; a canvas in the
        // world keeps its pixel size around the point its object is seen at.
        Vec2 extent = canvas->screenSize;
        if (canvas->placement == CanvasPlacement::InWorld) {
            if (!hasView_) continue;
            const Vec4 clip = view_ * Vec4(canvas->object().transform().position(), 1);
            // For a perspective view, w is the depth along the viewing direction, so the limit is
            // a plane at that depth and not a sphere around the camera. The lower bound also keeps
            // the division below away from zero.
            if (clip.w <= 0.1f || clip.w > labelDistance) continue;  // behind the camera, or far
            const Vec2 ndc = Vec2(clip) / clip.w;
            // Puts the canvas's centre on the projected point: seen at the middle of a 1920 × 1080
            // window, a 200 × 100 canvas gets the offset (860, 490). AddQuad adds it to all its
            // corners.
            offset_ = (ndc * 0.5f + 0.5f) * window - canvas->screenSize * 0.5f;
            extent = window;
        }
        DrawObject(canvas->object(), time);
        // Flushed canvas by canvas because the extent may differ between them, and so that later
        // canvases paint over earlier ones.
        Flush(extent);
    }
    // Labels work out absolute window positions, so an offset left by the last canvas would shift
    // them.
    offset_ = Vec2(0);
    DrawLabels(scene, window);
}

void ScreenDrawer::DrawLabels(Scene& scene, const Vec2& window) {
    if (!hasView_ || !font_.valid()) return;
    const Camera* camera = Camera::Primary();
    for (const Text* text : scene.FindComponents<Text>()) {
        // Laid out on a screen it is drawn with it; a text of its own in the world is a label.
        const Canvas* canvas = text->canvas();
        if (!text->isLive() || text->text.empty()) continue;
        // A text under a canvas in the world but without a rectangle of its own still passes as a
        // label, since DrawObject draws only objects that have one.
        if (canvas &&
            (!canvas->isLive() || canvas->placement != CanvasPlacement::InWorld || text->screenRect()))
            continue;
        // A label over the camera's own character would hang in front of it.
        const SceneObject* top = &text->object();
        while (top->parent()) top = top->parent();
        if (camera && camera->object().transform().IsChildOf(top->transform())) continue;
        const Vec4 clip = view_ * Vec4(text->object().transform().position(), 1);
        if (clip.w <= 0.1f || clip.w > labelDistance) continue;
        const Vec2 at = (Vec2(clip) / clip.w * 0.5f + 0.5f) * window;
        const float size = float(std::max(1, text->fontSize));
        const Vec2 half(font_.Width(text->text, size) / 2 + 4, size * 0.7f);
        AddRect(at - half, at + half, Vec4(0, 0, 0, 0.35f));
        AddText(text->text, Rect{at - half, at + half}, text->fontSize, int(Align::Center), text->color,
                text->colourTags, false);
    }
    Flush(window);
}

void ScreenDrawer::Flush(const Vec2& extent) {
    if (vertices_.empty()) return;
    // The screen is painted over the 3D view in order, so depth must not reject it. Depth testing
    // and face culling are still off on return, so code that draws 3D afterwards has to enable
    // what it needs.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    shader_.Use();
    // Maps 0..extent onto the whole window with y pointing up, which is what stretches a screen
    // laid out in its own size.
    shader_.Set("uProjection", glm::ortho(0.0f, extent.x, 0.0f, extent.y));
    shader_.Set("uFont", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, font_.texture());
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices_.size() * sizeof(Vertex)), vertices_.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices_.size()));
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    vertices_.clear();
}

}  // namespace gh
