/*
 * Opens an SDL window with an OpenGL context and feeds its events to the engine's input. Open
 * builds everything in steps and undoes the earlier ones when a later one fails; the destructor
 * takes the same steps back. PumpEvents is meant to run once per frame: it resets the text and
 * motion of the last call, ages the touches, drains SDL's queue and then hands over the totals. It
 * also refreshes the stored drawable size, which SaveFrame relies on. SaveFrame has to run before
 * Present, while the drawn image is still in the back buffer.
 */
#include "platform/render/Window.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/engine/Input.h"

namespace gh {

namespace {

// Null for other buttons, which PumpEvents then ignores.
const char* MouseButtonName(int button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return "Mouse0";
        case SDL_BUTTON_RIGHT:
            return "Mouse1";
        case SDL_BUTTON_MIDDLE:
            return "Mouse2";
        default:
            return nullptr;
    }
}

}  // namespace

// Only looks at the environment and does not start SDL. A variable that is set but empty counts as
// missing.
bool Window::DisplayAvailable() {
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        if (const char* value = std::getenv(v); value && *value) return true;
    return false;
}

// Letter keycodes are the lower-case ASCII codes in a row, so 'w' lies 22 after 'a' and gives "W".
// Digit keycodes are their own characters.
std::string Window::KeyName(int key) {
    if (key >= SDLK_a && key <= SDLK_z) return std::string(1, char('A' + (key - SDLK_a)));
    if (key >= SDLK_0 && key <= SDLK_9) return std::string(1, char(key));
    switch (key) {
        case SDLK_SPACE:
            return "Space";
        case SDLK_ESCAPE:
            return "Escape";
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return "Return";
        case SDLK_LSHIFT:
            return "LeftShift";
        case SDLK_RSHIFT:
            return "RightShift";
        case SDLK_LCTRL:
            return "LeftControl";
        case SDLK_TAB:
            return "Tab";
        case SDLK_BACKSPACE:
            return "Backspace";
        case SDLK_UP:
            return "UpArrow";
        case SDLK_DOWN:
            return "DownArrow";
        case SDLK_LEFT:
            return "LeftArrow";
        case SDLK_RIGHT:
            return "RightArrow";
        default:
            return {};
    }
}

std::unique_ptr<Window> Window::Open(const std::string& title, int width, int height, std::string& error) {
    // A finger is a touch, not a mouse too: screens and the game see each press once.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // No sound device is normal on servers and test machines: audio opens later, or stays silent.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display: ") + SDL_GetError();
        return nullptr;
    }
    // The attributes shape the window's pixel format and the context, so they must be set before
    // the window is created.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (!window) {
        // The message is read before the clean-up, since further SDL calls may replace it.
        error = std::string("the window does not open: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_GL_SetSwapInterval(1);  // ignored under a virtual display; the frame loop paces itself
    // The constructor is private, which std::make_unique cannot reach.
    return std::unique_ptr<Window>(new Window(window, context));
}

// Takes over both handles. The size is read here so that it is valid before the first PumpEvents.
Window::Window(SDL_Window* window, void* context) : window_(window), context_(context) {
    SDL_GL_GetDrawableSize(window_, &width_, &height_);
}

Window::~Window() {
    // The context belongs to the window and the window to the video subsystem, hence this order.
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool Window::PumpEvents(Input& input) {
    typedText_.clear();
    backspaces_ = 0;
    float lookX = 0, lookY = 0, wheel = 0;
    bool open = true;
    // Fingers lifted last frame are gone; the others stand still until they move.
    std::erase_if(touches_,
                  [](const Touch& t) { return t.stage == TouchStage::Up || t.stage == TouchStage::Lost; });
    for (Touch& t : touches_) {
        // A tap within one frame was shown down; it is lifted now.
        const bool lifting = std::find(lifting_.begin(), lifting_.end(), t.finger) != lifting_.end();
        // A quick tap spans two calls: it is reported as Down in the first, as Up here in the
        // second, and is erased in the third. Without this the game would never see it go down.
        t.stage = lifting ? TouchStage::Up : TouchStage::Still;
        t.motion = Vec2(0);
    }
    lifting_.clear();
    // Finds the finger or adds it. The reference holds only until the next push_back, so each
    // event looks its finger up again.
    auto finger = [&](SDL_FingerID id) -> Touch& {
        for (Touch& t : touches_)
            if (t.finger == int(id)) return t;
        touches_.push_back(Touch{int(id)});
        return touches_.back();
    };
    // SDL gives a finger's place as a share of the window, from the top left.
    auto place = [&](float x, float y) { return Vec2(x * float(width_), (1 - y) * float(height_)); };
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_FINGERDOWN: {
                Touch& t = finger(e.tfinger.fingerId);
                t.position = place(e.tfinger.x, e.tfinger.y);
                t.stage = TouchStage::Down;
                break;
            }
            case SDL_FINGERMOTION: {
                Touch& t = finger(e.tfinger.fingerId);
                const Vec2 to = place(e.tfinger.x, e.tfinger.y);
                // Several moves in one frame add up: from x = 100 to 110 and then 115 gives a
                // motion of 15.
                t.motion += to - t.position;
                t.position = to;
                // A new finger that already moves stays Down for this frame, so its start is not
                // lost.
                if (t.stage != TouchStage::Down) t.stage = TouchStage::Moving;
                break;
            }
            case SDL_FINGERUP: {
                Touch& t = finger(e.tfinger.fingerId);
                t.position = place(e.tfinger.x, e.tfinger.y);
                if (t.stage == TouchStage::Down)
                    lifting_.push_back(t.finger);
                else
                    t.stage = TouchStage::Up;
                break;
            }
            case SDL_QUIT:
                open = false;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // Held keys repeat. The input hears just the first press, but each repeat of
                // Backspace counts, so holding it keeps deleting text.
                if (e.key.repeat) {
                    if (e.key.keysym.sym == SDLK_BACKSPACE) ++backspaces_;
                    break;
                }
                std::string name = KeyName(e.key.keysym.sym);
                if (name.empty()) break;
                if (e.type == SDL_KEYDOWN) {
                    input.Press(name);
                    if (e.key.keysym.sym == SDLK_BACKSPACE) ++backspaces_;
                } else {
                    input.Release(name);
                }
                break;
            }
            case SDL_TEXTINPUT:
                typedText_ += e.text.text;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (const char* name = MouseButtonName(e.button.button))
                    e.type == SDL_MOUSEBUTTONDOWN ? input.Press(name) : input.Release(name);
                break;
            case SDL_MOUSEMOTION:
                if (mouseCaptured_) {
                    lookX += float(e.motion.xrel) * lookDegreesPerPixel;
                    // SDL's y grows downward, so the minus makes an upward move positive. At 0.15
                    // degrees per pixel, 20 pixels up add 3 degrees.
                    lookY -= float(e.motion.yrel) * lookDegreesPerPixel;
                }
                break;
            case SDL_MOUSEWHEEL:
                wheel += e.wheel.preciseY;
                break;
            default:
                break;
        }
    }
    // Read before the pointer is set below, because its flip needs the present height: at height
    // 600, a mouse y of 100 becomes 500.
    SDL_GL_GetDrawableSize(window_, &width_, &height_);
    input.SetAxis("Mouse X", lookX);
    input.SetAxis("Mouse Y", lookY);
    input.SetAxis("Mouse ScrollWheel", wheel);
    input.SetTouches(touches_);
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    // Screen elements count from the bottom left.
    input.SetPointer(Vec2(float(mx), float(height_ - my)));
    // Even when the player closes the window, the remaining events have been handled and the input
    // filled.
    return open;
}

void Window::SetMouseCaptured(bool captured) {
    if (captured == mouseCaptured_) return;
    mouseCaptured_ = captured;
    SDL_SetRelativeMouseMode(captured ? SDL_TRUE : SDL_FALSE);
}

// After the swap the back buffer's content is undefined.
void Window::Present() {
    SDL_GL_SwapWindow(window_);
}

// Needs this window's context to be current, and reads the size stored by the last PumpEvents.
bool Window::SaveFrame(const std::string& path, std::string& error) const {
    std::vector<uint8_t> pixels(size_t(width_) * size_t(height_) * 3);
    // GL pads rows to 4 bytes by default: a width of 333 gives rows of 999 bytes, which would take
    // 1000 each and run past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // GL rows run bottom up, PNG rows top down.
    std::vector<uint8_t> flipped(pixels.size());
    const size_t row = size_t(width_) * 3;
    // At height 600, output row 0 comes from GL row 599.
    for (int y = 0; y < height_; ++y)
        std::copy_n(pixels.data() + row * size_t(height_ - 1 - y), row, flipped.data() + row * size_t(y));
    if (!stbi_write_png(path.c_str(), width_, height_, 3, flipped.data(), int(row))) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace gh
