// Silent audio sources in game time, and the screen-element model: layout, hit tests, controls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/AudioSource.h"
#include "platform/engine/Button.h"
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
#include "tests/support/QuietOptions.h"

namespace gh {
namespace {

// Gives each test its own Runtime. The order of the members matters: scope is built from rt, so rt
// must come first, and scope is then destroyed before rt.
struct EngineFixture : ::testing::Test {
    Runtime rt{test::QuietOptions()};
    RuntimeScope scope{rt};
};

using AudioTest = EngineFixture;

// Takes one two-second clip through play, pause, resume and stop; time passes only in StepFor, so
// each expected position follows from the steps.
TEST_F(AudioTest, PlayingLastsTheClipInGameTime) {
    auto& source = rt.scene().CreateObject("Speaker").AddComponent<AudioSource>();
    source.clip = std::make_shared<AudioClip>(AudioClip{"ambience", 2});
    EXPECT_FALSE(source.isPlaying());
    source.Play();
    rt.StepFor(1.5f);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_NEAR(source.time(), 1.5f, 1e-3f);
    source.Pause();
    rt.StepFor(5);
    EXPECT_FALSE(source.isPlaying());
    source.Resume();
    EXPECT_TRUE(source.isPlaying());
    // The pause kept the position at 1.5 s although 5 s went by, and 1.5 + 0.6 = 2.1 s passes the
    // clip's end at 2 s.
    rt.StepFor(0.6f);
    EXPECT_FALSE(source.isPlaying());
    // A looping clip goes on.
    source.loop = true;
    source.Play();
    // Play starts again from zero: 7.25 s is three whole rounds of 2 s and 1.25 s of the fourth.
    rt.StepFor(7.25f);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_NEAR(source.time(), 1.25f, 1e-3f);
    source.Stop();
    EXPECT_FALSE(source.isPlaying());
}

// One-shots need no clip on the source: isPlaying stays true until the longest has ended, and
// history keeps them in the order they were played, even once they are over.
TEST_F(AudioTest, OneShotsPlayBesideTheClipAndAreRecorded) {
    auto& source = rt.scene().CreateObject("Player").AddComponent<AudioSource>();
    source.volume = 0.5f;
    source.PlayOnce({"hit", 0.4f}, 0.5f);
    source.PlayOnce({"death", 1.0f});
    // At 0.5 s the 0.4 s hit is over but the 1 s death still sounds; at 1.1 s both are done.
    rt.StepFor(0.5f);
    EXPECT_TRUE(source.isPlaying());
    rt.StepFor(0.6f);
    EXPECT_FALSE(source.isPlaying());
    ASSERT_EQ(source.history().size(), 2u);
    EXPECT_EQ(source.history()[0].clip, "hit");
    // The recorded volume is the source's times the call's: 0.5 × 0.5 = 0.25.
    EXPECT_FLOAT_EQ(source.history()[0].volume, 0.25f);
    EXPECT_TRUE(source.history()[1].once);
    // At a point: a temporary object that goes once the clip is over.
    size_t before = rt.scene().objectCount();
    AudioSource::PlayAt({"build", 0.3f}, {1, 2, 3});
    EXPECT_EQ(rt.scene().objectCount(), before + 1);
    rt.StepFor(0.5f);
    EXPECT_EQ(rt.scene().objectCount(), before);
}

struct ScreenTest : EngineFixture {
    SceneObject& canvasObj = rt.scene().CreateObject("Canvas");
    Canvas& canvas = canvasObj.AddComponent<Canvas>();
    ScreenPicker& picker = canvasObj.AddComponent<ScreenPicker>();

    // Each corner is the parent's low corner plus the anchor times the parent's size plus the
    // offset, for x and y apart. Equal anchors on an axis fix the size there to the difference of
    // the offsets; different ones stretch it with the parent.
    SceneObject& Element(const std::string& name, SceneObject& parent, Vec2 lowAnchor, Vec2 highAnchor,
                         Vec2 lowOffset, Vec2 highOffset) {
        SceneObject& o = rt.scene().CreateObject(name, &parent);
        auto& rt2 = o.AddComponent<ScreenRect>();
        rt2.lowAnchor = lowAnchor;
        rt2.highAnchor = highAnchor;
        rt2.lowOffset = lowOffset;
        rt2.highOffset = highOffset;
        return o;
    }
};

TEST_F(ScreenTest, RectanglesFollowAnchorsAndOffsets) {
    canvas.screenSize = {1000, 500};
    SceneObject& panel = Element("Panel", canvasObj, {0, 0}, {1, 1}, {10, 20}, {-10, -20});  // inset
    SceneObject& bar = Element("Bar", panel, {0, 1}, {0.5f, 1}, {0, -30}, {0, 0});           // top left half
    SceneObject& icon = Element("Icon", bar, {0.5f, 0.5f}, {0.5f, 0.5f}, {-8, -8}, {8, 8});  // centred 16 px
    struct Case {
        SceneObject* object;
        Rect expected;
    };
    // Bar shows the sum: Panel spans x 10 to 990 and ends at y = 480, so Bar runs from x = 10 to
    // 10 + 0.5 × 980 = 500 and from y = 480 - 30 = 450 to 480.
    const Case cases[] = {
        {&panel, {{10, 20}, {990, 480}}},
        {&bar, {{10, 450}, {500, 480}}},
        {&icon, {{247, 457}, {263, 473}}},
    };
    for (const Case& c : cases) {
        Rect r = c.object->GetComponent<ScreenRect>()->area();
        EXPECT_EQ(r.min, c.expected.min) << c.object->name();
        EXPECT_EQ(r.max, c.expected.max) << c.object->name();
    }
    // Position and size with the pivot, as the game sets them.
    auto& iconRt = *icon.GetComponent<ScreenRect>();
    // The pivot is the point that the position places, here the low corner, and with equal anchors
    // the size beyond them is the whole size.
    iconRt.pivot = {0, 0};
    iconRt.SetSizeBeyondAnchors({32, 10});
    iconRt.SetPositionFromAnchors({5, 0});
    EXPECT_EQ(iconRt.sizeBeyondAnchors(), Vec2(32, 10));
    EXPECT_EQ(iconRt.area().min, Vec2(260, 465));  // the bar's centre plus (5, 0)
    // A resized screen moves every stretched element.
    canvas.screenSize = {2000, 500};
    // Panel now ends at x = 1990, so Bar ends at 10 + 0.5 × 1980 = 1000.
    EXPECT_EQ(bar.GetComponent<ScreenRect>()->area().max, Vec2(1000, 480));
}

TEST_F(ScreenTest, HitTestFindsElementsThatTakeThePointer) {
    // The screen size stays at its default here, and the points rely on it: x = 1500 has to lie
    // right of the panel's half.
    SceneObject& panel = Element("Panel", canvasObj, {0, 0}, {0.5f, 1}, {0, 0}, {0, 0});  // left half
    panel.AddComponent<Image>().color = {0, 0, 0, 0.5f};
    SceneObject& button = Element("Button", panel, {0, 0}, {0, 0}, {100, 100}, {300, 200});
    button.AddComponent<Image>();
    SceneObject& label = Element("Label", canvasObj, {1, 1}, {1, 1}, {-200, -50}, {0, 0});
    label.AddComponent<Text>().takesPointer = false;
    struct Case {
        Vec2 point;
        std::vector<SceneObject*> under;
    };
    const Case cases[] = {
        {{150, 150}, {&button, &panel}},  // topmost first
        {{50, 50}, {&panel}},
        {{1800, 1050}, {}},  // only a label that ignores the pointer
        {{1500, 500}, {}},
    };
    for (const Case& c : cases) {
        std::vector<SceneObject*> got;
        for (ScreenVisual* g : ScreenPicker::PickAll(rt.scene(), c.point)) got.push_back(&g->object());
        EXPECT_EQ(got, c.under) << c.point.x << "," << c.point.y;
        EXPECT_EQ(ScreenPicker::IsPointerOverElement(rt.scene(), c.point), !c.under.empty());
        EXPECT_EQ(picker.Pick(c.point).size(), c.under.size());
    }
    // The app sets Input's flag from the pointer; a picker switched off takes nothing.
    rt.input().SetPointer({150, 150});
    ScreenPicker::UpdatePointerOverElement(rt);
    EXPECT_TRUE(rt.input().pointerOverScreenElement());
    picker.SetEnabled(false);
    ScreenPicker::UpdatePointerOverElement(rt);
    EXPECT_FALSE(rt.input().pointerOverScreenElement());
    picker.SetEnabled(true);
    // Button is Panel's child, so switching Panel off takes both from under the point.
    panel.SetActive(false);
    EXPECT_FALSE(ScreenPicker::IsPointerOverElement(rt.scene(), {150, 150}));
    rt.input().SetTouches({Touch{0, {1500, 500}}});
    ScreenPicker::UpdatePointerOverElement(rt);
    EXPECT_FALSE(rt.input().pointerOverScreenElement());
}

TEST_F(ScreenTest, ControlsRunTheirListeners) {
    auto& button = canvasObj.AddComponent<Button>();
    int clicks = 0;
    // The listeners capture locals of the test by reference, so no control may fire after the test
    // body returns.
    button.onPress.Listen([&] { ++clicks; });
    EXPECT_TRUE(button.Press());
    button.acceptsInput = false;
    EXPECT_FALSE(button.Press());
    EXPECT_EQ(clicks, 1);

    auto& slider = canvasObj.AddComponent<Slider>();
    slider.minValue = 0;
    slider.maxValue = 10;
    slider.wholeValuesOnly = true;
    std::vector<float> values;
    slider.onChanged.Listen([&](float v) { values.push_back(v); });
    // 3.4 rounds to 3, 42 is held to the maximum of 10, and the quiet 5 changes the value without
    // a call, which leaves {3, 10} heard and a fraction of 5 / 10.
    slider.SetValue(3.4f);
    slider.SetValue(3.2f);  // rounds to the same value: no call
    slider.SetValue(42);
    slider.SetValueQuietly(5);
    EXPECT_EQ(values, (std::vector<float>{3, 10}));
    EXPECT_FLOAT_EQ(slider.fraction(), 0.5f);

    auto& field = canvasObj.AddComponent<TextField>();
    field.maxLength = 5;
    std::vector<std::string> ended;
    field.onFinished.Listen([&](const std::string& t) { ended.push_back(t); });
    // The text is cut to five characters before the listener gets it.
    field.Submit("Captain Hook");
    EXPECT_EQ(field.text(), "Capta");
    EXPECT_EQ(ended, (std::vector<std::string>{"Capta"}));
}

}  // namespace
}  // namespace gh
