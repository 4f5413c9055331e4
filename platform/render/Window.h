#pragma once
// The game's window: an SDL2 window with an OpenGL 3.3 core context. It turns the window's
// keyboard, mouse and touch events into the engine's input (keys by name, "Mouse X" and "Mouse Y"
// in degrees, "Mouse ScrollWheel", touches in window pixels from the bottom left), captures the
// mouse while the game wants looking, and reads the drawn frame back into a PNG.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Input.h"
#include "platform/engine/Math.h"

struct SDL_Window;

namespace gh {

class Window {
public:
    // Null, with the reason in `error`, where there is no display or no GL 3.3.
    static std::unique_ptr<Window> Open(const std::string& title, int width, int height, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Whether a display server is there to open a window on (or SDL was told to draw offscreen).
    static bool DisplayAvailable();
    // The engine's name of an SDL key ("W", "Space", "LeftShift", "1" ...); empty if none.
    static std::string KeyName(int sdlKey);

    // Takes in the events since the last call. Returns false once the player closed the window.
    bool PumpEvents(Input& input);
    // Text typed since the last PumpEvents (UTF-8), and Backspace/Return seen for text entry.
    const std::string& typedText() const { return typedText_; }
    int backspaces() const { return backspaces_; }

    void SetMouseCaptured(bool captured);
    bool mouseCaptured() const { return mouseCaptured_; }
    float lookDegreesPerPixel = 0.15f;

    // Drawable size in pixels.
    int width() const { return width_; }
    int height() const { return height_; }
    void Present();
    // Writes the current back buffer (drawn, not yet presented) as a PNG.
    bool SaveFrame(const std::string& path, std::string& error) const;

private:
    Window(SDL_Window* window, void* context);

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    int width_ = 0, height_ = 0;
    bool mouseCaptured_ = false;
    std::string typedText_;
    int backspaces_ = 0;
    std::vector<Touch> touches_;  // fingers on the window, kept from frame to frame
    std::vector<int> lifting_;    // fingers that went down and up within one frame
};

}  // namespace gh
