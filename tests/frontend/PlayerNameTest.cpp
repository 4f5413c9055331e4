// The player's name, the legal pages and the spinning menu objects.
#include <gtest/gtest.h>

#include "frontend/Links.h"
#include "frontend/Rotate.h"
#include "frontend/nameSave.h"
#include "frontend/rotate2.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/Text.h"
#include "platform/engine/TextField.h"
#include "tests/support/QuietOptions.h"
#include "tests/support/TempDir.h"

namespace gh::test {
namespace {

struct NameScreen {
    // The order of these members matters: rt is built before the scope that refers to it, and the
    // scope ends before rt is destroyed.
    Runtime rt;
    RuntimeScope scope{rt};
    nameSave* names;
    explicit NameScreen(const std::string& path) : rt(QuietOptions("menu", 1, path)) {
        SceneObject& info = rt.scene().CreateObject("UserInfo");
        names = &info.AddComponent<nameSave>();
        names->playerNameText = &rt.scene().CreateObject("Name", &info).AddComponent<Text>();
        names->inputName = &rt.scene().CreateObject("Input", &info).AddComponent<TextField>();
        // The first frame runs only after both fields are wired, so the component finds its text
        // and its input when it starts.
        rt.Step(1.0f / 60);
    }
    const std::string& shown() const { return names->playerNameText->text; }
};

TEST(PlayerNameTest, ThePlaceholderShowsUntilANameIsSetAndIsNeverStored) {
    TempDir dir;
    {
        // Each block destroys its runtime before the next one opens the same file, so the name
        // shown next comes from the stored settings and not from memory.
        NameScreen s(dir.File("settings.json"));
        EXPECT_EQ(s.shown(), "Guest35135");
        s.names->inputName->SetText("Anouk");
        s.names->nameChange();
        EXPECT_EQ(s.shown(), "Anouk");
    }
    {
        NameScreen s(dir.File("settings.json"));
        EXPECT_EQ(s.shown(), "Anouk");
        s.names->inputName->SetText("");
        s.names->nameChange();
        EXPECT_EQ(s.shown(), "");
        // Clearing the name leaves the key in place with an empty value. The next start treats
        // that like no name at all and shows the placeholder again.
        EXPECT_TRUE(s.rt.settings().Has(nameSave::kNameKey));
    }
    NameScreen s(dir.File("settings.json"));
    EXPECT_EQ(s.shown(), "Guest35135");
}

TEST(PlayerNameTest, TheLegalPagesOpenOnlyTheirWebAddresses) {
    Runtime rt(QuietOptions());
    RuntimeScope scope(rt);
    Links& links = rt.scene().CreateObject("Links").AddComponent<Links>();
    links.termsAddress = "https://gullhaven.example/terms";
    // An address with another scheme must be refused with a warning. The http and https rule
    // applies to the addresses set on the component, whatever they hold.
    links.privacyAddress = "file:///etc/passwd";
    links.TermsandConditions();
    EXPECT_TRUE(rt.log().Contains(LogLevel::Info, "web page: https://gullhaven.example/terms"));
    links.PrivacyPolicy();
    EXPECT_TRUE(rt.log().Contains(LogLevel::Warning, "not an http or https address"));
}

TEST(PlayerNameTest, MenuObjectsSpinAtTheirRates) {
    Runtime rt(QuietOptions());
    RuntimeScope scope(rt);
    SceneObject& a = rt.scene().CreateObject("Coin");
    a.transform().SetAngles({10, 20, 0});
    a.AddComponent<Rotate>();
    SceneObject& b = rt.scene().CreateObject("Sun");
    b.AddComponent<rotate2>();
    rt.StepFor(0.5f);
    // Half a second at 100 degrees a second takes y from its starting 20 to 70, while x keeps its
    // 10. The other component turns about z at 25 degrees a second, from 0 to 12.5.
    EXPECT_NEAR(a.GetComponent<Rotate>()->angle.y, 70, 0.01);
    EXPECT_NEAR(a.GetComponent<Rotate>()->angle.x, 10, 0.01);
    EXPECT_NEAR(b.GetComponent<rotate2>()->angle.z, 12.5, 0.01);
}

}  // namespace
}  // namespace gh::test
