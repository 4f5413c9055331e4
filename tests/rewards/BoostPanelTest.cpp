// The boost panel: the start button waits 3.3 s, counting down; the reward animations' flags.
#include <gtest/gtest.h>

#include "platform/engine/Animator.h"
#include "platform/engine/Button.h"
#include "platform/engine/Image.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Text.h"
#include "rewards/BoostAnimationControl.h"
#include "rewards/StartwithoutBoost.h"
#include "rewards/StartwithoutBoost2.h"
#include "tests/support/QuietOptions.h"

namespace gh::test {
namespace {

// Both start button components must behave alike, so one body checks either type.
template <class T>
void ExpectWaitingButton() {
    Runtime rt(QuietOptions());
    RuntimeScope scope(rt);
    SceneObject& o = rt.scene().CreateObject("StartButton");
    Button& button = o.AddComponent<Button>();
    Image& image = o.AddComponent<Image>();
    // Starting at 0.4 makes the final check for 1 meaningful: the component itself must have
    // raised it.
    image.color.w = 0.4f;
    int pressed = 0;
    button.onPress.Listen([&] { ++pressed; });
    Text& label = rt.scene().CreateObject("Label", &o).AddComponent<Text>();
    // Added last, when the button, image and child label it works on already exist.
    o.AddComponent<T>();

    rt.Step(1.0f / 60);
    // The label shows the whole seconds left of 3.3. After one frame 3.28 remain, giving 3; after
    // another 1.2 s about 2.08, giving 2; after 2 s more about 0.08, giving 0 while the button is
    // still locked.
    EXPECT_EQ(label.text, "START WITHOUT BOOST...3");
    EXPECT_FALSE(button.Press());
    rt.StepFor(1.2f);
    EXPECT_EQ(label.text, "START WITHOUT BOOST...2");
    rt.StepFor(2.0f);
    EXPECT_EQ(label.text, "START WITHOUT BOOST...0");
    EXPECT_FALSE(button.Press());
    rt.StepFor(0.2f);
    EXPECT_EQ(label.text, "START WITHOUT BOOST");
    EXPECT_FLOAT_EQ(image.color.w, 1);
    EXPECT_TRUE(button.Press());
    // A count of one shows that the two refused presses never reached the listener.
    EXPECT_EQ(pressed, 1);
}

TEST(BoostPanelTest, TheStartButtonsWaitThreeSecondsCountingDown) {
    ExpectWaitingButton<StartwithoutBoost>();
    ExpectWaitingButton<StartwithoutBoost2>();
}

TEST(BoostPanelTest, TheBoostAnimationStopsWhenItsObjectComesBack) {
    Runtime rt(QuietOptions());
    RuntimeScope scope(rt);
    SceneObject& o = rt.scene().CreateObject("Boost");
    Animator& anim = o.AddComponent<Animator>();
    anim.AddParameter("Boost", AnimatorParameterType::Bool);
    o.AddComponent<BoostAnimationControl>().anim = &anim;
    rt.Step(1.0f / 60);
    anim.SetBool("Boost", true);
    o.SetActive(false);
    o.SetActive(true);
    // No frame runs after the object is switched back on, so the flag must be cleared during the
    // switching itself.
    EXPECT_FALSE(anim.GetBool("Boost"));
}

}  // namespace
}  // namespace gh::test
