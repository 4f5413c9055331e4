#pragma once
// The window of a player's process where a display exists: the renderer opened on the game's
// runtime with the command line's size and drawn distance, the camera put on the beach facing
// the island's centre until something else takes it, and the last frame saved on the way out
// when asked for.
#include <memory>
#include <string>

#include "app/LaunchOptions.h"

namespace gh {

class Runtime;
class ClientRenderer;

class GraphicalClient {
public:
    // Whether this process should draw: a player's process (not a dedicated server) with a
    // display, or one asked for a screenshot.
    static bool Wanted(const LaunchOptions& options);
    // Null, with the reason in `error`, where the window does not open.
    static std::unique_ptr<GraphicalClient> Open(Runtime& runtime, const LaunchOptions& options,
                                                 std::string& error);
    ~GraphicalClient();

    bool windowOpen() const;
    // Every chunk in view has its current mesh drawn.
    bool settled() const;
    // Draws the frame once more and writes it as a PNG now.
    bool SaveScreenshot(const std::string& path, std::string& error);
    // Writes the screenshot the command line asked for, if any; false (and `error`) on failure.
    bool Finish(std::string& error);

private:
    GraphicalClient(Runtime& runtime, const LaunchOptions& options, std::unique_ptr<ClientRenderer> renderer);
    void PlaceCamera();

    Runtime& runtime_;
    LaunchOptions options_;
    std::unique_ptr<ClientRenderer> renderer_;
    int hook_ = 0;
    bool cameraPlaced_ = false;
};

}  // namespace gh
