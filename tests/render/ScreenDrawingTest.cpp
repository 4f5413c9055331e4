// A real window and GL context (under a virtual display): screen elements drawn where the model
// puts them, in their colours; the pointer and keys routed to elements and to the input.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/engine/Button.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Canvas.h"
#include "platform/engine/Image.h"
#include "platform/engine/Input.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/ScreenPicker.h"
#include "platform/engine/ScreenRect.h"
#include "platform/engine/Slider.h"
#include "platform/engine/Text.h"
#include "platform/engine/TextField.h"
#include "platform/render/ScreenDrawer.h"
#include "platform/render/Window.h"
#include "platform/voxel/InputController.h"
#include "tests/support/QuietOptions.h"

namespace gh {
namespace {

using Rgb = std::tuple<int, int, int>;

// Each test builds elements under one stretched canvas, then either calls Draw and reads pixels
// back, or calls Frame and looks at what the elements and the input made of the events. Canvas
// units, window pixels and the pointer share one scale and a bottom left origin, so the same
// numbers serve for all three.
class ScreenDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but TearDown still runs, with the
        // window and drawer perhaps null; resetting those is harmless.
        if (!Window::DisplayAvailable()) GTEST_SKIP() << "no display";
        // Mesa's software renderer takes every core otherwise, starving the suite's timed tests.
        setenv("LP_NUM_THREADS", "2", 0);
        std::string error;
        window = Window::Open("test", 320, 240, error);
        if (!window) GTEST_SKIP() << error;
        // Made after the window, whose GL context it draws with.
        drawer = std::make_unique<ScreenDrawer>();
        SceneObject& o = rt.scene().CreateObject("Canvas");
        o.AddComponent<Canvas>().screenSize = Vec2(320, 240);  // one unit a pixel of the window
        o.AddComponent<ScreenRect>().Stretch();
        o.AddComponent<ScreenPicker>();
        canvas = &o;
    }
    void TearDown() override {
        // The drawer goes first, while the window's GL context still exists.
        drawer.reset();
        window.reset();
    }

    // An element at a rectangle of the screen, bottom left origin.
    SceneObject& Element(const char* name, Vec2 low, Vec2 high) {
        SceneObject& o = rt.scene().CreateObject(name, canvas);
        ScreenRect& r = o.AddComponent<ScreenRect>();
        // With both anchors in the bottom left corner the offsets are plain positions: {20, 20} to
        // {220, 40} is a bar 200 wide and 20 high.
        r.lowAnchor = r.highAnchor = Vec2(0, 0);
        r.lowOffset = low;
        r.highOffset = high;
        return o;
    }
    void Draw() {
        glViewport(0, 0, window->width(), window->height());
        // Cleared to black, so a pixel that nothing covered reads as 0, 0, 0.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        drawer->Draw(rt.scene(), window->width(), window->height());
    }
    Rgb Pixel(int x, int y) const {
        uint8_t p[4] = {};
        // Draw doesn't swap the buffers, so the picture is still in the back one. GL counts rows
        // from the bottom, as the elements do, so y needs no flip.
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
    // One frame of input as the client runs it: window events, then the screen elements.
    void Frame() {
        window->PumpEvents(rt.input());
        // Set after the window's events, so the elements see the test's pointer whatever the
        // events did to it. EndFrame comes last because it ends the one-frame states, such as a
        // key just pressed, that TakeInput has to see.
        rt.input().SetPointer(pointer);
        drawer->TakeInput(rt, *window);
        rt.input().EndFrame();
    }
    // Takes two frames, one with the button going down and one with it coming up, so the pointer
    // can move between them.
    void Click(Vec2 at, Vec2 releaseAt) {
        pointer = at;
        rt.input().Press("Mouse0");
        Frame();
        pointer = releaseAt;
        rt.input().Release("Mouse0");
        Frame();
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // scope, and any window or drawer still held, go before the runtime.
    Runtime rt{test::QuietOptions("screen")};
    RuntimeScope scope{rt};
    std::unique_ptr<Window> window;
    std::unique_ptr<ScreenDrawer> drawer;
    // Belongs to the runtime's scene; this is just a pointer to it.
    SceneObject* canvas = nullptr;
    Vec2 pointer{0, 0};
};

TEST_F(ScreenDrawingTest, BarsAndPanelsLieAtTheirRectanglesInTheirColours) {
    Image& health = Element("HealthBar", {20, 20}, {220, 40}).AddComponent<Image>();
    health.color = Vec4(1, 0, 0, 1);
    // The bar runs from x 20 to 220, so half of it ends at 120: the pixel at 60 is lit and the one
    // at 180 is not.
    health.fillAmount = 0.5f;
    Element("HungerBar", {20, 50}, {220, 70}).AddComponent<Image>().color = Vec4(0, 1, 0, 1);
    SceneObject& hidden = Element("Hidden", {250, 20}, {300, 40});
    hidden.AddComponent<Image>().color = Vec4(0, 0, 1, 1);
    hidden.SetActive(false);
    Draw();
    EXPECT_EQ(Pixel(60, 30), Rgb(255, 0, 0));
    EXPECT_EQ(Pixel(180, 30), Rgb(0, 0, 0)) << "the bar is half full";
    EXPECT_EQ(Pixel(200, 60), Rgb(0, 255, 0));
    EXPECT_EQ(Pixel(275, 30), Rgb(0, 0, 0)) << "an inactive element is not drawn";
    EXPECT_EQ(Pixel(10, 10), Rgb(0, 0, 0));
}

TEST_F(ScreenDrawingTest, TextIsDrawnInsideItsRectangleInItsTagColours) {
    Text& t = Element("Message", {10, 150}, {310, 200}).AddComponent<Text>();
    // The second four letters have no tag and keep the text's own colour, which is white unless
    // set.
    t.text = "<color=#ff0000>MMMM</color>MMMM";
    t.fontSize = 40;
    t.alignment = Align::MiddleLeft;
    Draw();
    int red = 0, white = 0, outside = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; x += 2) {
            auto [r, g, b] = Pixel(x, y);
            const bool inside = x >= 10 && x < 310 && y >= 150 && y < 200;
            // Any light at all counts as outside, while red and white ask for strong colour, so
            // the soft edges of glyphs count for neither.
            if (!inside && r + g + b > 0) ++outside;
            if (inside && r > 200 && g < 60) ++red;
            if (inside && r > 200 && g > 200 && b > 200) ++white;
        }
    EXPECT_GT(red, 50);
    EXPECT_GT(white, 50);
    EXPECT_EQ(outside, 0);
}

TEST_F(ScreenDrawingTest, ACanvasInTheWorldIsDrawnWhereItsObjectIsSeen) {
    SceneObject& label = rt.scene().CreateObject("NameLabel");
    Canvas& c = label.AddComponent<Canvas>();
    c.placement = CanvasPlacement::InWorld;
    // Centred on its point, the label covers x 220 to 260 and y 110 to 130 of the window, so a
    // pixel at height 135 is just above it.
    c.screenSize = Vec2(40, 20);
    label.AddComponent<ScreenRect>().Stretch();
    SceneObject& back = rt.scene().CreateObject("Back", &label);
    back.AddComponent<ScreenRect>().Stretch();
    back.AddComponent<Image>().color = Vec4(1, 0, 0, 1);
    // With this view a point's x and y are already its place on the screen, -1..1.
    label.transform().SetPosition(Vec3(0.5f, 0, 0));
    // The label's x of 0.5 lands at (0.5 + 1) / 2 * 320 = 240, and its y of 0 at 120, half the
    // window's height.
    drawer->SetView(glm::mat4(1));
    Draw();
    EXPECT_EQ(Pixel(240, 120), Rgb(255, 0, 0));
    EXPECT_EQ(Pixel(160, 120), Rgb(0, 0, 0));
    EXPECT_EQ(Pixel(240, 135), Rgb(0, 0, 0)) << "the label keeps its own pixel size";
    drawer->ClearView();
    Draw();
    EXPECT_EQ(Pixel(240, 120), Rgb(0, 0, 0)) << "no 3D view, no labels";
}

TEST_F(ScreenDrawingTest, ATextOutsideAnyScreenIsALabelWhereItsObjectIsSeen) {
    // A character with a name over its head, as the game gives it; and the camera's own one.
    SceneObject& guest = rt.scene().CreateObject("Guest");
    // Neither this object nor its parent has a canvas; the text becomes a label by itself.
    SceneObject& name = rt.scene().CreateObject("Name", &guest);
    Text& label = name.AddComponent<Text>();
    label.text = "GUEST 12345";
    label.fontSize = 20;
    label.color = Vec4(1, 1, 0, 1);
    name.transform().SetPosition(Vec3(-0.5f, 0.5f, 0));
    // The same as a canvas in the world holding just its text.
    SceneObject& wanderer = rt.scene().CreateObject("Wanderer");
    wanderer.AddComponent<Canvas>().placement = CanvasPlacement::InWorld;
    Text& second = wanderer.AddComponent<Text>();
    second.text = "GUEST 54321";
    second.fontSize = 20;
    second.color = Vec4(0, 1, 1, 1);
    wanderer.transform().SetPosition(Vec3(0.5f, 0.5f, 0));
    SceneObject& self = rt.scene().CreateObject("Self");
    SceneObject& own = rt.scene().CreateObject("OwnName", &self);
    own.AddComponent<Text>().text = "Player1";
    own.transform().SetPosition(Vec3(0.5f, -0.5f, 0));
    // The camera and the name share the parent Self, which is what marks that name as the camera's
    // own.
    SceneObject& eyes = rt.scene().CreateObject("Main Camera", &self);
    eyes.SetTag("MainCamera");
    eyes.AddComponent<Camera>();
    drawer->SetView(glm::mat4(1));
    Draw();
    // Yellow glyphs around (80, 180) in the window's pixels; nothing around the own name.
    int yellow = 0, cyan = 0, ownLit = 0;
    // One pass covers three areas of 120 by 40 pixels: around (80, 180) for the guest, 160 to the
    // right for the wanderer, and 120 below that, around (240, 60), for the own name.
    for (int y = 160; y < 200; ++y)
        for (int x = 20; x < 140; ++x) {
            auto [r, g, b] = Pixel(x, y);
            yellow += r > 200 && g > 200 && b < 80;
            auto [r1, g1, b1] = Pixel(x + 160, y);
            cyan += r1 < 80 && g1 > 200 && b1 > 200;
            auto [r2, g2, b2] = Pixel(x + 160, y - 120);
            // A low limit, so even a faint trace of the own name would count.
            ownLit += r2 + g2 + b2 > 30;
        }
    EXPECT_GT(yellow, 40);
    EXPECT_GT(cyan, 40);
    EXPECT_EQ(ownLit, 0) << "no label over the camera's own character";
    drawer->ClearView();
    Draw();
    EXPECT_EQ(Pixel(80, 180), Rgb(0, 0, 0)) << "no 3D view, no labels";
}

TEST_F(ScreenDrawingTest, PointerPressesButtonsDragsSlidersAndTypesIntoFields) {
    SceneObject& b = Element("Play", {20, 20}, {120, 60});
    b.AddComponent<Image>().color = Vec4(0.3f, 0.3f, 0.3f, 1);
    Button& button = b.AddComponent<Button>();
    int presses = 0;
    button.onPress.Listen([&] { ++presses; });

    // Both points lie in the button, so moving a little between press and release still counts as
    // one press.
    Click({50, 40}, {60, 45});
    EXPECT_EQ(presses, 1);
    Click({50, 40}, {200, 200});
    EXPECT_EQ(presses, 1) << "released away from the button: no press";

    SceneObject& s = Element("Volume", {20, 100}, {220, 120});
    s.AddComponent<Image>().color = Vec4(0.2f, 0.2f, 0.2f, 1);
    Slider& slider = s.AddComponent<Slider>();
    slider.maxValue = 10;
    // The slider spans x 20 to 220, so 170 is (170 - 20) / 200 = 0.75 of the way, and 0.75 of 10
    // is 7.5.
    pointer = {170, 110};
    rt.input().Press("Mouse0");
    Frame();
    EXPECT_NEAR(slider.value(), 7.5f, 0.01f);
    // Released before the next part, so the click on the field starts with the button up.
    rt.input().Release("Mouse0");
    Frame();

    SceneObject& f = Element("Name", {20, 150}, {220, 180});
    f.AddComponent<Image>();
    TextField& field = f.AddComponent<TextField>();
    std::string finished;
    field.onFinished.Listen([&](const std::string& text) { finished = text; });
    // The click picks the field that the typed text then goes to.
    Click({40, 160}, {40, 160});
    // Text arrives as an SDL event of its own, not as key presses, so it is queued here for
    // PumpEvents to find.
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", "Anna");
    SDL_PushEvent(&e);
    Frame();
    EXPECT_EQ(field.text(), "Anna");
    rt.input().Press("Return");
    Frame();
    EXPECT_EQ(finished, "Anna");
}

TEST_F(ScreenDrawingTest, AFingerPressesButtonsAndTheElementUnderItTakesThePointer) {
    SceneObject& b = Element("Play", {20, 20}, {120, 60});
    b.AddComponent<Image>();
    int presses = 0;
    b.AddComponent<Button>().onPress.Listen([&] { ++presses; });
    // SDL places a finger as a share of the window from its top left.
    auto finger = [](Uint32 type, float x, float yFromBottom) {
        SDL_Event e{};
        e.type = type;
        // The same id on down and up makes them one finger's touch.
        e.tfinger.fingerId = 7;
        e.tfinger.x = x / 320;
        // SDL measures down from the top: a height of 40 becomes 1 - 40 / 240, about 0.83.
        e.tfinger.y = 1 - yFromBottom / 240;
        SDL_PushEvent(&e);
    };
    // Unlike Frame, this sets no pointer and leaves EndFrame to the test, which has to look at the
    // touches before the frame ends.
    auto frame = [&] {
        window->PumpEvents(rt.input());
        drawer->TakeInput(rt, *window);
        ScreenPicker::UpdatePointerOverElement(rt);
    };
    finger(SDL_FINGERDOWN, 50, 40);
    frame();
    ASSERT_EQ(rt.input().touches().size(), 1u);
    EXPECT_EQ(rt.input().touches()[0].stage, TouchStage::Down);
    EXPECT_NEAR(rt.input().touches()[0].position.x, 50, 1);
    EXPECT_TRUE(rt.input().pointerOverScreenElement()) << "the game's taps stay off the button";
    EXPECT_FALSE(rt.input().KeyPressed("Mouse0")) << "a finger is not also a mouse";
    rt.input().EndFrame();
    // The finger has slid a little but is still over the button, so lifting it presses.
    finger(SDL_FINGERUP, 55, 42);
    frame();
    EXPECT_EQ(presses, 1);
    rt.input().EndFrame();
    frame();
    EXPECT_TRUE(rt.input().touches().empty()) << "a lifted finger is gone the frame after";

    // A tap quicker than a frame still goes down, then up.
    finger(SDL_FINGERDOWN, 60, 30);
    // Both events wait in the queue for a single pump. The first frame must show the touch going
    // down, and the lift has to be kept for the second, which is when the press counts.
    finger(SDL_FINGERUP, 60, 30);
    frame();
    EXPECT_EQ(rt.input().touches().at(0).stage, TouchStage::Down);
    rt.input().EndFrame();
    frame();
    EXPECT_EQ(presses, 2);
}

TEST_F(ScreenDrawingTest, WindowKeysAndButtonsReachTheInputControllerByName) {
    auto push = [](Uint32 type, SDL_Keycode key) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = key;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    };
    push(SDL_KEYDOWN, SDLK_w);
    push(SDL_KEYDOWN, SDLK_SPACE);
    push(SDL_KEYDOWN, SDLK_LSHIFT);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&click);
    Input& input = rt.input();
    window->PumpEvents(input);
    // Reads the input anew at each call, so the same controller sees W go up further down.
    InputController controller(input);
    EXPECT_EQ(controller.GetVertical(), 1);
    EXPECT_TRUE(controller.ButtonDown(InputButton::Jump));
    EXPECT_TRUE(controller.runHeld());
    EXPECT_TRUE(input.KeyPressed("Mouse0"));

    // Ends the frame in which Space went down. Space is never released here, yet Jump must read as
    // not pressed from now on.
    input.EndFrame();
    push(SDL_KEYUP, SDLK_w);
    window->PumpEvents(input);
    EXPECT_EQ(controller.GetVertical(), 0);
    EXPECT_FALSE(controller.ButtonDown(InputButton::Jump)) << "pressed lasts one frame";

    // Both Enter keys share one name, so a binding to Return answers to either; a key without a
    // name gives an empty string.
    const struct {
        SDL_Keycode key;
        const char* name;
    } names[] = {{SDLK_a, "A"},
                 {SDLK_7, "7"},
                 {SDLK_ESCAPE, "Escape"},
                 {SDLK_RETURN, "Return"},
                 {SDLK_KP_ENTER, "Return"},
                 {SDLK_F12, ""}};
    for (const auto& n : names) EXPECT_EQ(Window::KeyName(n.key), n.name);
}

}  // namespace
}  // namespace gh
