// The island drawn through a real window (under a virtual display) from a fixed place on its
// beach: sky above the horizon, island colours below and no holes, checked by pixels; a voxel
// placed in view shows in the next frame; a creature shows as its look's boxes; the flag that tells a chunk's
// mesh is on the GPU; the mouse captured for looking only while no screen wants the pointer.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/engine/Appearance.h"
#include "platform/engine/Button.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Canvas.h"
#include "platform/engine/Input.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/ScreenRect.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/engine/Transform.h"
#include "platform/render/ClientRenderer.h"
#include "platform/render/Window.h"
#include "platform/render/WorldDrawer.h"
#include "tests/support/TempDir.h"
#include "tests/voxel/VoxelFixture.h"

namespace gh {
namespace {

class WorldDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Window::DisplayAvailable()) GTEST_SKIP() << "no display";
        // Mesa's software renderer takes every core otherwise, starving the suite's timed tests.
        setenv("LP_NUM_THREADS", "2", 0);
        test::SourceContent();
        SceneObject& w = rt.scene().CreateObject("World");
        world = &w.AddComponent<VoxelWorld>();
        world->SetPivot(test::kTestPivot);
        world->initialAreaChunks = 2;
        SceneObject& c = rt.scene().CreateObject("Main Camera");
        c.SetTag("MainCamera");
        camera = &c.AddComponent<Camera>();
        ClientRendererOptions options;
        options.width = 320;
        options.height = 180;
        options.viewDistance = 3;
        std::string error;
        renderer = ClientRenderer::Open(rt, options, error);
        if (!renderer) GTEST_SKIP() << error;
        rt.Step(1.0f / 60);
        // Out from the centre along +x to where the ground meets the water: the beach.
        float x = 0;
        while (x < 200 && world->GetTerrainHeight(Vec3(x, 0, 0)) > world->waterLevel() + 1) x += 1;
        beach = Vec3(x, world->GetTerrainHeight(Vec3(x, 0, 0), true), 0);
        Transform& t = camera->object().transform();
        // A little out over the water and up, above the shore's trees.
        // Half a voxel off the grid, so the view's centre runs through voxels, not between them.
        t.SetPosition(world->ToScene(beach + Vec3(16, 12, 0.5f)));
        t.LookAt(world->ToScene(Vec3(0, beach.y + 4, 0.5f)));
        for (int i = 0; i < 600 && !renderer->settled(); ++i) rt.Step(1.0f / 60);
        ASSERT_TRUE(renderer->settled());
    }
    void TearDown() override { renderer.reset(); }

    // The last frame drawn, top row first.
    std::vector<uint8_t> Frame() {
        std::string path = dir.File("frame.png"), error;
        EXPECT_TRUE(renderer->SaveScreenshot(path, error)) << error;
        std::vector<uint8_t> rgb(size_t(320) * 180 * 3);
        glReadPixels(0, 0, 320, 180, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    }
    static const uint8_t* At(const std::vector<uint8_t>& rgb, int x, int yFromTop) {
        return rgb.data() + (size_t(179 - yFromTop) * 320 + size_t(x)) * 3;
    }
    // Share of the pixels in rows [fromRow, toRow) and columns [fromColumn, toColumn) passing `test`.
    template <class F>
    static double Share(const std::vector<uint8_t>& rgb, int fromRow, int toRow, F test, int fromColumn = 0,
                        int toColumn = 320) {
        int hits = 0, total = 0;
        for (int y = fromRow; y < toRow; ++y)
            for (int x = fromColumn; x < toColumn; ++x, ++total) hits += test(At(rgb, x, y)) ? 1 : 0;
        return double(hits) / total;
    }

    Runtime rt{[] {
        RuntimeOptions o = test::QuietOptions("drawing");
        o.headless = false;
        return o;
    }()};
    RuntimeScope scope{rt};
    test::TempDir dir;
    VoxelWorld* world = nullptr;
    Camera* camera = nullptr;
    std::unique_ptr<ClientRenderer> renderer;
    Vec3 beach{0, 0, 0};
};

TEST_F(WorldDrawingTest, FromTheBeachTheSkyIsAboveAndTheIslandBelowWithNoHoles) {
    const std::vector<uint8_t> rgb = Frame();
    auto sky = [](const uint8_t* c) { return c[2] > c[0] + 20 && c[2] >= c[1]; };
    const Vec3 horizonColour = glm::mix(Vec3(camera->backgroundColour), Vec3(1), 0.55f) * 255.0f;
    auto hole = [&](const uint8_t* c) { return glm::distance(Vec3(c[0], c[1], c[2]), horizonColour) < 6; };
    auto land = [](const uint8_t* c) { return c[0] > c[2] + 10 || c[1] > c[2] + 10; };
    EXPECT_GT(Share(rgb, 0, 18, sky), 0.95);
    EXPECT_GT(Share(rgb, 110, 180, land), 0.3);
    EXPECT_LT(Share(rgb, 135, 180, hole), 0.002);
    EXPECT_GT(renderer->chunksDrawn(), 0);
}

TEST_F(WorldDrawingTest, AVoxelPlacedInViewShowsInTheNextFrame) {
    // A red block straight ahead of the camera, in the middle of the picture.
    const Transform& t = camera->object().transform();
    const Vec3 ahead = world->ToVoxel(t.position() + t.forward() * 4.0f);
    const std::vector<uint8_t> before = Frame();
    ASSERT_TRUE(world->PlaceVoxel(glm::floor(ahead), world->FindVoxelType("RedWool")));
    rt.Step(1.0f / 60);  // the edit is meshed on a worker meanwhile
    for (int i = 0; i < 100 && !renderer->settled(); ++i) rt.Step(1.0f / 60);
    const std::vector<uint8_t> after = Frame();
    auto red = [](const uint8_t* c) { return c[0] > 80 && c[0] > c[1] * 2 && c[0] > c[2] * 2; };
    EXPECT_LT(Share(before, 88, 93, red, 158, 163), 0.05);
    EXPECT_GT(Share(after, 88, 93, red, 158, 163), 0.9);
}

// Switches the scene's fog off while its camera draws, and back after.
class FogFreeCamera : public Component {
public:
    FogFreeCamera() {
        RegisterMethod("BeforeCameraDraw", [this] {
            before = Camera::fogOn;
            Camera::fogOn = false;
        });
        RegisterMethod("AfterCameraDraw", [this] { Camera::fogOn = before; });
    }
    bool before = true;
};

TEST_F(WorldDrawingTest, TheCamerasOwnComponentsMayDrawItWithoutFog) {
    const std::vector<uint8_t> foggy = Frame();
    camera->object().AddComponent<FogFreeCamera>();
    const std::vector<uint8_t> clear = Frame();
    EXPECT_TRUE(Camera::fogOn) << "the switch is back for everything else";
    // The far shore, near the horizon, comes out of the haze; the near beach stays as it was.
    int far = 0, near = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t *a = At(foggy, x, y), *b = At(clear, x, y);
            const bool changed = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 12;
            (y < 120 ? far : near) += changed;
        }
    EXPECT_GT(far, 200);
    EXPECT_LT(near, far);
}

TEST_F(WorldDrawingTest, ACreatureIsDrawnAsTheBoxesOfItsSpeciesLook) {
    rt.templates().Register("Crab", [](SceneObject&) {});
    const Transform& t = camera->object().transform();
    // Its shell at the middle of the picture, two units ahead.
    SceneObject* crab =
        rt.templates().Spawn("Crab", t.position() + t.forward() * 2.0f - Vec3(0, 0.22f, 0), t.rotation());
    ASSERT_TRUE(crab);
    auto shell = [](const uint8_t* c) { return c[0] > 120 && c[0] > c[1] * 2 && c[0] > c[2] * 3; };
    EXPECT_GT(Share(Frame(), 85, 95, shell, 150, 170), 0.9);
    crab->SetActive(false);
    EXPECT_LT(Share(Frame(), 85, 95, shell, 150, 170), 0.1) << "an object switched off is not drawn";

    // A voxel lying as a pickup shows the colour of the voxel its material shows.
    rt.templates().Register("VoxelPickup", [](SceneObject& o) {
        o.AddComponent<Appearance>().OwnMaterial().mainTexture = "Icons/Voxels/Sand";
    });
    SceneObject* pickup =
        rt.templates().Spawn("VoxelPickup", t.position() + t.forward() * 1.0f - Vec3(0, 0.15f, 0));
    ASSERT_TRUE(pickup);
    pickup->GetComponent<Appearance>()->OwnMaterial().mainTexture = world->FindVoxelType("RedWool")->icon;
    auto wool = [](const uint8_t* c) { return c[0] > 100 && c[0] > c[1] * 2 && c[0] > c[2] * 2; };
    EXPECT_GT(Share(Frame(), 85, 95, wool, 150, 170), 0.9);
}

TEST_F(WorldDrawingTest, AChunkCountsAsRenderedOnceItsMeshIsOnTheGpu) {
    const IVec3 column = VoxelWorld::ChunkCoord(world->ToVoxel(camera->object().transform().position()));
    Chunk* fresh = world->GetChunkOrCreateAt(IVec3(column.x, 7, column.z));
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->rendered) << "the drawer, not the streaming, says when it is drawn";
    for (int i = 0; i < 100 && !fresh->rendered; ++i) rt.Step(1.0f / 60);
    EXPECT_TRUE(fresh->rendered);
    EXPECT_TRUE(renderer->chunksDrawn() > 0);
    // Beyond the drawn distance nothing is drawn, and nothing need wait for it.
    Chunk* far = world->GetChunkOrCreateAt(IVec3(column.x + 20, 1, column.z));
    ASSERT_TRUE(far);
    rt.Step(1.0f / 60);
    EXPECT_TRUE(far->rendered);
}

TEST_F(WorldDrawingTest, TheMouseLooksWhileNoScreenWantsThePointerAndEscapeOrTheGameLetsItGo) {
    SceneObject& menu = rt.scene().CreateObject("Menu");
    Canvas& canvas = menu.AddComponent<Canvas>();
    menu.AddComponent<ScreenRect>().Stretch();
    SceneObject& play = rt.scene().CreateObject("Play", &menu);
    play.AddComponent<ScreenRect>();
    play.AddComponent<Button>();
    rt.Step(1.0f / 60);
    EXPECT_FALSE(renderer->window().mouseCaptured()) << "a menu with a button is up";

    canvas.SetEnabled(false);  // the game hides its menu screen and takes the pointer for play
    rt.input().SetPointerFree(false);
    rt.Step(1.0f / 60);
    EXPECT_TRUE(renderer->window().mouseCaptured());

    rt.input().Press("Escape");
    rt.Step(1.0f / 60);
    EXPECT_FALSE(renderer->window().mouseCaptured());
    rt.input().Release("Escape");
    rt.input().Press("Mouse0");  // a click into the view looks again
    rt.Step(1.0f / 60);
    EXPECT_TRUE(renderer->window().mouseCaptured());
    rt.input().Release("Mouse0");

    rt.input().SetPointerFree(true);  // the game opens a menu of its own
    rt.Step(1.0f / 60);
    EXPECT_FALSE(renderer->window().mouseCaptured());
    rt.input().SetPointerFree(false);  // and goes back to play
    rt.Step(1.0f / 60);
    EXPECT_TRUE(renderer->window().mouseCaptured());
}

}  // namespace
}  // namespace gh
