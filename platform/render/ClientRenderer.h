#pragma once
// The graphical client of one runtime: its window, the 3D view through the main camera and the
// screens drawn over it. It puts two hooks into the runtime's frame: the window's events become
// the engine's input before the frame, and the frame is drawn in the frame's draw phase. The
// mouse is captured for looking while no screen asks for the pointer and the game has not freed
// it; Escape lets it go. The audio sources are heard from the camera where an audio device exists.
#include <chrono>
#include <memory>
#include <string>

namespace gh {

class Runtime;
class Window;
class WorldDrawer;
class ScreenDrawer;
class FigureDrawer;
class VoxelWorld;
class SoundPlayer;

struct ClientRendererOptions {
    std::string title = "Gullhaven";
    int width = 1280;
    int height = 720;
    int viewDistance = 6;  // chunk columns drawn around the camera
    int meshThreads = 0;   // 0: one less than the machine's cores
};

class ClientRenderer {
public:
    // Null, with the reason in `error`, where no window can be opened. The runtime must have
    // been made with headless off, or its frames skip the draw phase.
    static std::unique_ptr<ClientRenderer> Open(Runtime& runtime, const ClientRendererOptions& options,
                                                std::string& error);
    ~ClientRenderer();
    ClientRenderer(const ClientRenderer&) = delete;
    ClientRenderer& operator=(const ClientRenderer&) = delete;

    // False once the player has closed the window.
    bool windowOpen() const { return windowOpen_; }
    // Draws the current frame once more and writes it as a PNG.
    bool SaveScreenshot(const std::string& path, std::string& error);
    // Seconds from opening to the first frame with every chunk in view drawn; below 0 until then.
    double islandDrawnAfter() const { return islandDrawnAfter_; }
    int chunksDrawn() const;
    // Every loaded chunk within the drawn distance has its current mesh on the GPU.
    bool settled() const;
    Window& window() { return *window_; }

private:
    ClientRenderer(Runtime& runtime, const ClientRendererOptions& options, std::unique_ptr<Window> window);
    void BeforeFrame();
    void Render();
    void DrawFrame();
    void FollowWorld();
    bool ScreensWantPointer() const;

    Runtime& runtime_;
    ClientRendererOptions options_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<WorldDrawer> world_;
    VoxelWorld* worldOf_ = nullptr;  // the world the drawer was made for
    std::unique_ptr<ScreenDrawer> screens_;
    std::unique_ptr<FigureDrawer> figures_;
    std::unique_ptr<SoundPlayer> sound_;  // null: no audio device, silent
    int receiveHook_ = 0, drawHook_ = 0;
    bool windowOpen_ = true;
    bool pointerReleased_ = false;  // Escape pressed while playing, or the game freed it
    bool gameFreedPointer_ = true;  // the input's pointer-free flag as last seen
    std::chrono::steady_clock::time_point opened_;
    double islandDrawnAfter_ = -1;
};

}  // namespace gh
