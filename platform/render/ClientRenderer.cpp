#include "platform/render/ClientRenderer.h"

#include <epoxy/gl.h>

#include "platform/engine/Button.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Canvas.h"
#include "platform/engine/Input.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/ScreenPicker.h"
#include "platform/engine/Slider.h"
#include "platform/engine/TextField.h"
#include "platform/engine/Transform.h"
#include "platform/render/FigureDrawer.h"
#include "platform/render/ScreenDrawer.h"
#include "platform/render/SoundPlayer.h"
#include "platform/render/Window.h"
#include "platform/render/WorldDrawer.h"
#include "platform/voxel/Content.h"
#include "platform/voxel/VoxelWorld.h"

namespace gh {

std::unique_ptr<ClientRenderer> ClientRenderer::Open(Runtime& runtime, const ClientRendererOptions& options,
                                                     std::string& error) {
    std::unique_ptr<Window> window = Window::Open(options.title, options.width, options.height, error);
    if (!window) return nullptr;
    return std::unique_ptr<ClientRenderer>(new ClientRenderer(runtime, options, std::move(window)));
}

ClientRenderer::ClientRenderer(Runtime& runtime, const ClientRendererOptions& options,
                               std::unique_ptr<Window> window)
    : runtime_(runtime),
      options_(options),
      window_(std::move(window)),
      screens_(std::make_unique<ScreenDrawer>()),
      opened_(std::chrono::steady_clock::now()) {
    std::shared_ptr<Content> content = Content::Default();
    std::string lookError = "no game content";
    std::shared_ptr<LookBook> looks = content ? LookBook::Load(content->folder(), lookError) : nullptr;
    if (!looks) LogWarning(lookError + ": players, creatures and items are not drawn");
    figures_ = std::make_unique<FigureDrawer>(std::move(looks), content.get());
    receiveHook_ = runtime_.AddFrameHook(FramePhase::Receive, [this] { BeforeFrame(); });
    drawHook_ = runtime_.AddFrameHook(FramePhase::Draw, [this] { DrawFrame(); });
    std::string error;
    sound_ = SoundPlayer::Open(error);
    if (!sound_) LogInfo(error + ": the game runs silent");
}

ClientRenderer::~ClientRenderer() {
    runtime_.RemoveFrameHook(receiveHook_);
    runtime_.RemoveFrameHook(drawHook_);
    sound_.reset();
    // GL objects go while the window's context still exists.
    world_.reset();
    screens_.reset();
    figures_.reset();
}

int ClientRenderer::chunksDrawn() const {
    return world_ ? world_->chunksDrawn() : 0;
}

bool ClientRenderer::settled() const {
    return world_ && world_->meshes().settled();
}

namespace {
// A pressable element that is on and shown: its own component live, on a live screen.
template <class T>
bool Usable(const T& element) {
    if (!element.acceptsInput || !element.isLive()) return false;
    const Canvas* canvas = element.object().template FindInParents<Canvas>();
    return canvas && canvas->isLive() && canvas->placement != CanvasPlacement::InWorld;
}
}  // namespace

bool ClientRenderer::ScreensWantPointer() const {
    const Scene& scene = runtime_.scene();
    for (const Button* b : scene.FindComponents<Button>())
        if (Usable(*b)) return true;
    for (const Slider* s : scene.FindComponents<Slider>())
        if (Usable(*s)) return true;
    for (const TextField* f : scene.FindComponents<TextField>())
        if (Usable(*f)) return true;
    return false;
}

void ClientRenderer::BeforeFrame() {
    Input& input = runtime_.input();
    if (!window_->PumpEvents(input)) {
        windowOpen_ = false;
        runtime_.RequestQuit();
    }
    // A captured mouse only turns the view: the pointer stays on the crosshair, not on whatever
    // the hidden cursor last lay over.
    if (window_->mouseCaptured()) input.SetPointer(Vec2(window_->width(), window_->height()) * 0.5f);
    screens_->TakeInput(runtime_, *window_);
    ScreenPicker::UpdatePointerOverElement(runtime_);
    // Looking around needs the mouse; a screen with something to press needs the pointer.
    // The game frees the pointer for its menus and takes it back for play; Escape and a click
    // into the view change it in between.
    if (input.pointerFree() != gameFreedPointer_) {
        gameFreedPointer_ = input.pointerFree();
        pointerReleased_ = gameFreedPointer_;
    }
    if (input.KeyPressed("Escape")) pointerReleased_ = !pointerReleased_;
    if (input.KeyPressed("Mouse0") && !ScreensWantPointer()) pointerReleased_ = false;
    window_->SetMouseCaptured(!pointerReleased_ && !ScreensWantPointer());
}

void ClientRenderer::FollowWorld() {
    VoxelWorld* world = VoxelWorld::instance();
    if (world != worldOf_) {
        world_.reset();
        worldOf_ = world;
        if (world) world_ = std::make_unique<WorldDrawer>(*world, options_.meshThreads);
    }
    if (!world) return;
    world_->viewDistance = options_.viewDistance;
    world->viewChunks = std::max(world->viewChunks, options_.viewDistance);
    // Until a player is followed, the chunks around the camera stay loaded.
    if (!world->followedObject)
        if (Camera* camera = Camera::Primary()) world->followedObject = &camera->object();
}

void ClientRenderer::Render() {
    glViewport(0, 0, window_->width(), window_->height());
    glClearColor(0, 0, 0, 1);
    FollowWorld();
    Camera* camera = Camera::Primary();
    if (camera && world_ && worldOf_->initialized()) {
        // The camera's own components may change the scene's fog just for it.
        camera->Render([&] {
            const float aspect = float(window_->width()) / float(std::max(1, window_->height()));
            const ViewSetup view = WorldDrawer::SetUp(*camera, *worldOf_, aspect);
            world_->Draw(view);
            figures_->Draw(view, runtime_.scene());
            world_->DrawWaterTint(view);
            screens_->SetView(view.viewProjection());
        });
    } else {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        screens_->ClearView();
    }
    screens_->Draw(runtime_.scene(), window_->width(), window_->height());
}

void ClientRenderer::DrawFrame() {
    Render();
    if (islandDrawnAfter_ < 0 && world_ && world_->meshes().settled() && world_->chunksDrawn() > 0) {
        islandDrawnAfter_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened_).count();
        LogInfo("island drawn " + std::to_string(int(islandDrawnAfter_ * 1000)) +
                " ms after the window opened");
    }
    window_->Present();
    if (Camera* camera = Camera::Primary(); camera && sound_) {
        const Transform& t = camera->object().transform();
        sound_->Hear(runtime_, t.position(), t.rotation());
    }
}

bool ClientRenderer::SaveScreenshot(const std::string& path, std::string& error) {
    RuntimeScope scope(runtime_);
    // Drawn once more and not presented, so the back buffer holds the frame being saved.
    Render();
    return window_->SaveFrame(path, error);
}

}  // namespace gh
