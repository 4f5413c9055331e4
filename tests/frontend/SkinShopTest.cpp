// The pocket counters, the character type and the skin shop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/charProperties.h"
#include "frontend/charSkinBuy.h"
#include "frontend/pocketMainMenu.h"
#include "frontend/selectTypesc.h"
#include "frontend/typepanelControl.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Button.h"
#include "platform/engine/Image.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/Text.h"
#include "tests/support/QuietOptions.h"
#include "tests/support/TempDir.h"

namespace gh::test {
namespace {

// Eight names for a type, such as boy_skin0 to boy_skin7, so the position in the list is also the
// number in the name.
std::vector<std::string> Skins(const std::string& type) {
    std::vector<std::string> out;
    for (int i = 0; i < 8; ++i) out.push_back(type + "_skin" + std::to_string(i));
    return out;
}

// The main menu's pocket, type panel and shop, as the menu scene lays them out.
struct Menu {
    // Declared before the scope, which needs a built runtime and must end before it goes.
    Runtime rt;
    RuntimeScope scope{rt};
    Text *fly, *tnt, *coins, *price;
    charSkinBuy* shop;
    selectTypesc* select;
    SceneObject *character, *buyButton, *shopPanel, *lock, *typePanel, *typeLock, *background;
    Button* play;
    Animator* animator;
    // The test and the shop share this material, so the tests can read which texture the shop put
    // on it.
    std::shared_ptr<Material> material = std::make_shared<Material>();

    explicit Menu(const std::string& settingsPath = "") : rt(QuietOptions("menu", 1, settingsPath)) {
        Scene& s = rt.scene();
        SceneObject& pocket = s.CreateObject("Pocket");
        pocketMainMenu& counters = pocket.AddComponent<pocketMainMenu>();
        // Each chained assignment wires the component and keeps a pointer for the checks.
        counters.flyText = fly = &s.CreateObject("Fly", &pocket).AddComponent<Text>();
        counters.tntText = tnt = &s.CreateObject("Tnt", &pocket).AddComponent<Text>();
        counters.coinText = coins = &s.CreateObject("Coins", &pocket).AddComponent<Text>();

        SceneObject& canvas = s.CreateObject("selectTypeCanvas");
        select = &canvas.AddComponent<selectTypesc>();
        typePanel = &s.CreateObject("typePanel", &canvas);
        select->typePanel = typePanel;
        typeLock = &s.CreateObject("Lock", &canvas);
        typePanel->AddComponent<typepanelControl>().lockImage = typeLock;

        SceneObject& chars = s.CreateObject("Chars");
        shop = &chars.AddComponent<charSkinBuy>();
        character = &s.CreateObject("Char", &chars);
        animator = &character->AddComponent<Animator>();
        // The tests read this parameter as 1 for an owned skin and 0 for a locked one, so the
        // animator must have it before the shop runs.
        animator->AddParameter("durum", AnimatorParameterType::Int);
        character->AddComponent<charProperties>();
        buyButton = &s.CreateObject("Buy", &chars);
        SceneObject& playObject = s.CreateObject("Play", &chars);
        play = &playObject.AddComponent<Button>();
        shopPanel = &s.CreateObject("ShopPanel", &chars);
        // Starting hidden lets a test see that a refused purchase is what opens it.
        shopPanel->SetActive(false);
        lock = &s.CreateObject("Locked", &chars);
        background = &s.CreateObject("Background");
        background->AddComponent<Image>();
        shop->Char = character;
        shop->buyButton = buyButton;
        shop->Play = &playObject;
        shop->shopPanel = shopPanel;
        shop->boy = Skins("boy");
        shop->girl = Skins("girl");
        shop->other = Skins("other");
        shop->skinTexture = Skins("boy");
        shop->backGrounds = {"beach", "jungle", "cave"};
        shop->charMaterial = material;
        shop->charGoldText = price = &s.CreateObject("Price", &chars).AddComponent<Text>();
        shop->lockedImage = &lock->AddComponent<Image>();
        shop->backGround = background;
        // The first frame comes last, when every reference is in place, since it is what brings
        // the components to their starting state.
        rt.Step(1.0f / 60);
    }
    void Frame() { rt.Step(1.0f / 60); }
    // This only moves upwards, and skin must be at most 7: the index stops there, so a larger
    // number would loop without end.
    void GoTo(int skin) {
        while (shop->selectedIndex < skin) shop->selectedart();
    }
};

TEST(SkinShopTest, AFreshInstallShowsItsStockAndOwnsSkinZeroOfEveryType) {
    Menu m;
    EXPECT_EQ(m.coins->text, "100");
    EXPECT_EQ(m.fly->text, "30");
    EXPECT_EQ(m.tnt->text, "5");
    // The fallback of 0 differs from the expected 1, so a key that was not stored fails the check.
    for (const char* key : {"BOY0", "GIRL0", "OTHER0"}) EXPECT_EQ(m.rt.settings().GetInt(key, 0), 1) << key;
    EXPECT_FALSE(m.buyButton->activeFlag());
    EXPECT_TRUE(m.play->acceptsInput);
    EXPECT_EQ(m.animator->GetInt("durum"), 1);
    EXPECT_EQ(m.material->mainTexture, "boy_skin0");
    EXPECT_TRUE(m.typePanel->activeFlag());  // no type chosen yet

    // The counter follows the stored value on the next frame and drops the fraction: 12.9 shows as
    // 12, not 13.
    m.rt.settings().SetFloat("FlyTime", 12.9f);
    m.Frame();
    EXPECT_EQ(m.fly->text, "12");
}

TEST(SkinShopTest, ASkinCostsFourHundredCoinsAStep) {
    Menu m;
    m.GoTo(3);
    // Skin 3 costs 3 x 400 = 1200.
    EXPECT_EQ(m.price->text, "BUY : 1200");
    EXPECT_TRUE(m.lock->activeFlag());
    EXPECT_FALSE(m.play->acceptsInput);
    EXPECT_EQ(m.animator->GetInt("durum"), 0);
    EXPECT_EQ(m.material->mainTexture, "boy_skin3");  // previewed, not owned

    // One coin short of the price: the shop panel opens in place of the character, and neither the
    // coins nor the ownership change.
    pocketMainMenu::coinCount = 1199;
    m.shop->buy();
    EXPECT_TRUE(m.shopPanel->activeFlag());
    EXPECT_FALSE(m.character->activeFlag());
    EXPECT_EQ(m.rt.settings().GetInt("BOY3", 0), 0);
    EXPECT_EQ(pocketMainMenu::coinCount.get(), 1199);

    m.shop->shopPanelExit();
    // Exactly the price is enough and leaves 0. The purchase also stores the new balance, the
    // ownership and the selection, so a restart would find all three.
    pocketMainMenu::coinCount = 1200;
    m.shop->buy();
    EXPECT_EQ(pocketMainMenu::coinCount.get(), 0);
    // The fallback of -1 tells a stored balance of 0 from one that was never written.
    EXPECT_EQ(m.rt.settings().GetInt(pocketMainMenu::kCoinKey, -1), 0);
    EXPECT_EQ(m.rt.settings().GetInt("BOY3", 0), 1);
    EXPECT_TRUE(m.play->acceptsInput);
    EXPECT_EQ(m.rt.settings().GetInt("selectint", -1), 3);

    m.shop->selectedaz();
    m.shop->selectedaz();
    m.shop->selectedaz();
    // Three steps back lead from skin 3 to skin 0. Ten coins would not pay for any other skin, and
    // they must all remain.
    pocketMainMenu::coinCount = 10;
    m.shop->buy();  // skin 0 is free
    EXPECT_EQ(pocketMainMenu::coinCount.get(), 10);
}

TEST(SkinShopTest, TheSkinIndexStaysWithinTheEightSkins) {
    Menu m;
    m.shop->selectedaz();
    EXPECT_EQ(m.shop->selectedIndex, 0);
    // Seven steps reach the last skin, and the other three must leave the index at 7 instead of
    // running past the texture list.
    for (int i = 0; i < 10; ++i) m.shop->selectedart();
    EXPECT_EQ(m.shop->selectedIndex, 7);
}

TEST(SkinShopTest, ChoosingATypeStoresItAndChangesTheBackground) {
    TempDir dir;
    {
        Menu m(dir.File("settings.json"));
        // The number chosen is also the index of the background: 1 picks "jungle" from beach,
        // jungle and cave. The texture list changes to the chosen type in the same call, as no
        // frame runs before the checks.
        m.select->selectedType(1);  // "other"
        EXPECT_EQ(m.rt.settings().GetInt("selectedType", -1), 1);
        EXPECT_EQ(m.rt.settings().GetInt("typeOKEY", 0), 1);
        EXPECT_EQ(selectTypesc::skinType.get(), Vtype::other);
        EXPECT_EQ(m.background->GetComponent<Image>()->sprite, "jungle");
        EXPECT_FALSE(m.typePanel->activeFlag());
        EXPECT_TRUE(m.typeLock->activeFlag());
        EXPECT_EQ(m.material->mainTexture, "other_skin0");
        m.GoTo(2);
        // Ownership is written straight into the settings, which avoids a purchase. SpawnChar then
        // stores the skin on show as the selected one.
        m.rt.settings().SetInt("OTHER2", 1);
        m.shop->SpawnChar();
        EXPECT_EQ(m.rt.settings().GetInt("selectint", -1), 2);
    }
    // A new start: the type is kept, the panel stays closed and the shop shows skin 0 again.
    Menu again(dir.File("settings.json"));
    EXPECT_FALSE(again.typePanel->activeFlag());
    // The selection stored as 2 above does not set where the shop starts, while the chosen type
    // does decide whose skin 0 is shown.
    EXPECT_EQ(again.shop->selectedIndex, 0);
    EXPECT_EQ(again.material->mainTexture, "other_skin0");
}

}  // namespace
}  // namespace gh::test
