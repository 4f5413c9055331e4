#include "app/GraphicalClient.h"

#include "app/RealTimeLoop.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/render/ClientRenderer.h"
#include "platform/render/Window.h"
#include "platform/voxel/VoxelWorld.h"
#include "world/WorldState.h"

namespace gh {

namespace {
// Above the water's edge off the beach, so the first view shows the shore, the island and the
// sky over it rather than the first tree.
constexpr float kViewHeight = 9.0f;
constexpr float kViewOffshore = 12.0f;
constexpr double kMostSecondsToSettle = 30;
}  // namespace

bool GraphicalClient::Wanted(const LaunchOptions& options) {
    if (options.mode != LaunchMode::Menu && options.mode != LaunchMode::Host &&
        options.mode != LaunchMode::Join)
        return false;
    return Window::DisplayAvailable() || !options.screenshotPath.empty();
}

std::unique_ptr<GraphicalClient> GraphicalClient::Open(Runtime& runtime, const LaunchOptions& options,
                                                       std::string& error) {
    ClientRendererOptions ro;
    ro.width = options.windowWidth;
    ro.height = options.windowHeight;
    ro.viewDistance = options.viewDistance;
    std::unique_ptr<ClientRenderer> renderer = ClientRenderer::Open(runtime, ro, error);
    if (!renderer) return nullptr;
    return std::unique_ptr<GraphicalClient>(new GraphicalClient(runtime, options, std::move(renderer)));
}

GraphicalClient::GraphicalClient(Runtime& runtime, const LaunchOptions& options,
                                 std::unique_ptr<ClientRenderer> renderer)
    : runtime_(runtime), options_(options), renderer_(std::move(renderer)) {
    hook_ = runtime_.AddFrameHook(FramePhase::Send, [this] { PlaceCamera(); });
}

GraphicalClient::~GraphicalClient() {
    runtime_.RemoveFrameHook(hook_);
}

bool GraphicalClient::windowOpen() const {
    return renderer_->windowOpen();
}

bool GraphicalClient::settled() const {
    return renderer_->settled();
}

bool GraphicalClient::SaveScreenshot(const std::string& path, std::string& error) {
    return renderer_->SaveScreenshot(path, error);
}

void GraphicalClient::PlaceCamera() {
    if (cameraPlaced_) return;
    VoxelWorld* world = VoxelWorld::instance();
    WorldState* state = WorldState::instance();
    Camera* camera = Camera::Primary();
    if (!world || !world->initialized() || !state || !camera) return;
    cameraPlaced_ = true;
    // A player that takes the camera moves it from then on.
    Transform& t = camera->object().transform();
    if (t.parent()) return;
    state->PlacePlayerOnStartPosition(t);
    const Vec3 beach = t.position();
    Vec3 outward = world->ToVoxel(beach);
    outward.y = 0;
    outward = glm::length(outward) > 0.1f ? glm::normalize(outward) : Vec3(0, 0, -1);
    t.SetPosition(beach + outward * kViewOffshore + Vec3(0, kViewHeight, 0));
    // Facing the centre, looking a little down onto the island.
    t.LookAt(world->ToScene(Vec3(0, beach.y + kViewHeight / 2, 0)), math::Up);
}

bool GraphicalClient::Finish(std::string& error) {
    if (options_.screenshotPath.empty()) return true;
    // A slow machine may still be meshing: the picture waits for the island, a little while.
    if (!renderer_->settled())
        RealTimeLoop::Run(runtime_, kMostSecondsToSettle, [&] { return !renderer_->settled(); });
    return renderer_->SaveScreenshot(options_.screenshotPath, error);
}

}  // namespace gh
