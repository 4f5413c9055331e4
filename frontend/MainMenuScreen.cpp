/*
 * Builds the whole menu scene in code: canvases, panels and buttons, with the components behind
 * them. Build makes the canvas and its MainMenu first, because the builders store handles in that
 * object and bind buttons to it. Buttons reach MainMenu mainly through method names, and other
 * components through captured references. Later panels are drawn over earlier ones, so the order
 * of creation is part of the layout. Panels held by MainMenu can be left active here, as it hides
 * them when it begins; others that start hidden are switched off where they are built.
 */
#include "frontend/MainMenuScreen.h"

#include <cctype>
#include <memory>
#include <string>

#include "frontend/CharacterSelect.h"
#include "frontend/Links.h"
#include "frontend/MainMenu.h"
#include "frontend/ScreenBuilder.h"
#include "frontend/ServerConnectButton.h"
#include "frontend/charProperties.h"
#include "frontend/charSkinBuy.h"
#include "frontend/nameSave.h"
#include "frontend/pocketMainMenu.h"
#include "frontend/selectTypesc.h"
#include "frontend/typepanelControl.h"
#include "platform/engine/Animator.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Button.h"
#include "platform/engine/Canvas.h"
#include "platform/engine/Image.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/ScreenRect.h"
#include "platform/engine/Slider.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/engine/Text.h"
#include "platform/engine/TextField.h"
#include "rewards/AdvertManager.h"
#include "rewards/ServiceSettings.h"
#include "rewards/admanagerMenu.h"

namespace gh {

namespace {

const Vec4 kPanelColour{0.04f, 0.12f, 0.18f, 0.85f};
const Vec4 kLockColour{0.93f, 0.74f, 0.25f, 0.9f};
constexpr float kRow = 90;  // pixels between stacked buttons

std::string ToUpper(std::string s) {
    // toupper is undefined for most negative values, which a plain char may hold, hence the cast.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Paths run from Skins/Boy/0 upwards, so a skin's index in the list is also its file name.
// BuildShop reads element 0, so the count must be at least 1.
std::vector<std::string> SkinTextures(const std::string& type) {
    std::vector<std::string> out;
    for (int i = 0; i < MainMenuScreen::kSkinsPerType; ++i)
        out.push_back("Skins/" + type + "/" + std::to_string(i));
    return out;
}

// A password field two levels below its panel, as the menu expects.
TextField& PasswordField(ScreenBuilder& b, const char* panelName, const char* fieldName, SceneObject& parent,
                         ObjectHandle& panelOut, std::function<void()> onConfirm) {
    SceneObject& panel = b.Box(panelName, parent, {0, -330}, {700, 160});
    // SetPassword takes the field's grandparent as the panel whose visibility counts, so this box
    // must stay between the two.
    SceneObject& box = b.Panel("Box", panel, kPanelColour);
    TextField& field = b.AddField(box, fieldName, {-110, 0}, {420, 64});
    // Only the client's panel gets a confirm button: the server's passes no callback, as HostGame
    // reads that field itself.
    if (onConfirm) b.AddButton(box, "Confirm", "OK", {230, 0}, std::move(onConfirm), {180, 64});
    panelOut = &panel;
    return field;
}

// The carousel: its panel on the screen, its show characters in the scene, one per player
// template, 40 degrees apart.
void BuildCarousel(ScreenBuilder& b, Scene& scene, SceneObject& canvas, MainMenu& m) {
    SceneObject& root = scene.CreateObject("CharactersRoot");
    for (int i = 0; i < 4; ++i) {
        SceneObject& c = scene.CreateObject("Character" + std::to_string(i), &root);
        // Each character stands 3 units from the root, turned by kTurn per index: 0, -40, -80 and
        // -120 degrees. Sharing the constant ties the spacing to the carousel's own value.
        c.transform().SetLocalPosition(math::Euler(0, float(-CharacterSelect::kTurn * i), 0) * Vec3(0, 0, 3));
        Animator& a = c.AddComponent<Animator>();
        a.AddParameter("Speed", AnimatorParameterType::Float);
        for (const char* trigger : {"Attack", "Attack2", "Jump"})
            a.AddParameter(trigger, AnimatorParameterType::Trigger);
    }
    SceneObject& panel = b.Panel("CharacterSelectPanel", canvas, kPanelColour);
    panel.SetActive(false);  // the carousel comes alive, with its settings, when it first opens
    CharacterSelect& select = panel.AddComponent<CharacterSelect>();
    panel.AddComponent<AudioSource>();
    select.charactersRoot = &root.transform();
    // Needs MainPanel to be set already, as does the Character button below; BuildMainPanels does
    // so before it calls this function.
    select.mainMenu = m.MainPanel;
    b.AddLabel(panel, "Title", "CHOOSE YOUR FIGHTER", {0, 380}, {900, 80}, 44);
    // The callbacks capture the component by reference, so it must live as long as the buttons;
    // both sit under the same panel.
    b.AddButton(panel, "Previous", "<", {-500, 0}, [&select] { select.PreviousCharacter(); }, {100, 100});
    b.AddButton(panel, "Next", ">", {500, 0}, [&select] { select.NextCharacter(); }, {100, 100});
    const char* stats[] = {"WALK SPEED", "RUN SPEED", "MAX HEALTH", "MELEE RANGE", "MELEE DAMAGE"};
    // Matched to stats by index, so the two arrays must keep the same order.
    Ref<Text>* displays[] = {&select.walkSpeedDisplay, &select.runSpeedDisplay, &select.maxHealthDisplay,
                             &select.meleeRangeDisplay, &select.meleeDamageDisplay};
    for (int i = 0; i < 5; ++i) {
        // The five rows lie 50 pixels apart, from -160 down to -360.
        float row = -160 - 50 * float(i);
        b.AddLabel(panel, std::string("Stat") + std::to_string(i), stats[i], {-140, row}, {320, 44});
        *displays[i] =
            &b.AddLabel(panel, std::string("Value") + std::to_string(i), "", {140, row}, {200, 44});
    }
    // This hides the carousel alone. The main panel was hidden when the carousel opened, and the
    // carousel holds its handle in mainMenu.
    b.AddButton(panel, "Select", "SELECT", {0, 230}, [&select, &panel] {
        select.SelectCharacter();
        panel.SetActive(false);
    });
    b.AddButton(*m.MainPanel.get(), "Character", "CHARACTER", {0, -330}, [&panel, &m] {
        panel.SetActive(true);
        if (SceneObject* main = m.MainPanel.get()) main->SetActive(false);
    });
}

void BuildMainPanels(ScreenBuilder& b, Scene& scene, SceneObject& canvas, MainMenu& m) {
    // Makes a click handler that calls a MainMenu method by name. The name must be registered in
    // MainMenu's constructor, as the compiler cannot check it, and should be a string literal,
    // because the handler keeps the pointer and not a copy.
    auto call = [&m](const char* action) { return [&m, action] { m.CallMethod(action); }; };

    SceneObject& main = b.Panel("MainPanel", canvas);
    m.MainPanel = &main;
    const char* buttons[][2] = {{"HOST GAME", "ToggleLocalGamePanel"},
                                {"START SERVER", "ToggleServerGamePanel"},
                                {"FIND GAME", "FindGame"},
                                {"JOIN BY ADDRESS", "ToggleConnectToServerPanel"},
                                {"OPTIONS", "ToggleOptionsPanel"},
                                {"ABOUT", "ToggleAboutPanel"},
                                {"QUIT", "Quit"}};
    float y = 270;
    // The action doubles as the button's object name. Seven buttons step down by kRow from 270, so
    // QUIT lands at -270.
    for (auto& [label, action] : buttons) {
        b.AddButton(main, action, label, {0, y}, call(action));
        y -= kRow;
    }
    // Before the other panels: they are drawn over it.
    BuildCarousel(b, scene, canvas, m);

    // Hosting and serving: a start button, the server password, the way back.
    auto startPanel = [&](const char* name, const char* title, const char* button, const char* action) {
        SceneObject& panel = b.Panel(name, canvas, kPanelColour);
        b.AddLabel(panel, "Title", title, {0, 300}, {900, 80}, 44);
        b.AddButton(panel, button, ToUpper(button), {0, 120}, call(action));
        b.AddButton(panel, "Password", "PASSWORD", {0, 30}, call("ShowServerPasswordPanel"));
        b.AddButton(panel, "Back", "BACK", {0, -60}, call("BackToMainPanel"));
        return &panel;
    };
    m.LocalGamePanel = startPanel("LocalGamePanel", "HOST A GAME", "Host", "HostGame");
    m.ServerGamePanel = startPanel("ServerGamePanel", "START A DEDICATED SERVER", "Start", "StartServer");

    SceneObject& connect = b.Panel("ConnectToServerPanel", canvas, kPanelColour);
    m.ConnectToServerlPanel = &connect;
    b.AddLabel(connect, "Title", "JOIN BY ADDRESS", {0, 300}, {700, 80}, 44);
    m.serverAddressInput = &b.AddField(connect, "ServerAddress", {0, 160});
    // Bound to ConnectIP, not JoinGame, so that an empty field falls back to the server chosen
    // from the list.
    b.AddButton(connect, "Join", "JOIN", {0, 60}, call("ConnectIP"));
    b.AddButton(connect, "Password", "PASSWORD", {0, -30}, call("ShowClientPasswordPanel"));
    b.AddButton(connect, "Back", "BACK", {0, -120}, call("BackToMainPanel"));

    SceneObject& list = b.Panel("LocalServerListPanel", canvas, kPanelColour);
    b.AddLabel(list, "Title", "GAMES ON THIS NETWORK", {0, 380}, {900, 80}, 44);
    // MainMenu finds this box by the name ServerList and takes its parent as the list's panel, so
    // neither the name nor the nesting can change alone.
    b.Box("ServerList", list, {0, 200}, {500, 100});
    b.AddButton(list, "Back", "BACK", {0, -440}, call("BackToMainPanel"));

    // The password panels are made after the panels that open them, so that they are drawn on top.
    ObjectHandle serverPanel, clientPanel;
    m.serverPasswordInput =
        &PasswordField(b, "ServerPasswordPanel", "ServerPassword", canvas, serverPanel, nullptr);
    m.clientPasswordInput =
        &PasswordField(b, "ClientPasswordPanel", "ClientPassword", canvas, clientPanel, [&m] {
            // The password must be in the authenticator before the client starts, and SetPassword
            // reads the field only while this panel still shows.
            m.SetPassword();
            m.ConnectIP();
        });
    m.serverPasswordPanel = serverPanel;
    m.clientPasswordPanel = clientPanel;

    // A child of the canvas, not of a panel, so the connection status does not vanish when a panel
    // is closed.
    m.ErrorInAddress = &b.AddLabel(canvas, "ErrorInAddress", "", {0, -470}, {1400, 60});
    m.CancelConnectButton =
        &b.AddButton(canvas, "CancelConnectButton", "CANCEL", {0, -400}, call("CancelConnection")).object();

    SceneObject& options = b.Panel("OptionsPanel", canvas, kPanelColour);
    m.OptionsPanel = &options;
    b.AddLabel(options, "Title", "WORLD OPTIONS", {0, 380}, {700, 80}, 44);
    // Creature amounts above 2 would make the skeleton spawner's interval (5 - 2c) vanish.
    const char* sliders[] = {"CannibalsAmount", "BirdsAmount", "WildLifeAmount", "IslandSize"};
    Ref<Slider>* targets[] = {&m.optionCannibalsAmount, &m.optionBirdsAmount, &m.optionWildLifeAmount,
                              &m.optionIslandSize};
    // Names and targets pair up by index, on rows at 220, 110, 0 and -110. The limit of 2 applies
    // to the island size too; with c at 2 the spawner's interval is still 5 - 4 = 1.
    for (int i = 0; i < 4; ++i) {
        float row = 220 - 110 * float(i);
        b.AddLabel(options, std::string(sliders[i]) + "Label", sliders[i], {-330, row}, {360, 50});
        *targets[i] = &b.AddSlider(options, sliders[i], {150, row}, 2);
    }
    b.AddButton(options, "Close", "CLOSE", {0, -300}, call("ToggleOptionsPanel"));

    SceneObject& about = b.Panel("AboutPanel", canvas, kPanelColour);
    m.AboutPanel = &about;
    b.AddLabel(about, "Title", "GULLHAVEN", {0, 360}, {700, 80}, 52);
    b.AddLabel(about, "Text", "A voxel island for friends: build, fight, survive.", {0, 240}, {1200, 60});
    // Its addresses are not set here; Build fills them in once this function has returned.
    Links& links = about.AddComponent<Links>();
    b.AddButton(about, "Terms", "TERMS AND CONDITIONS", {0, 80}, [&links] { links.TermsandConditions(); },
                {620, 72});
    b.AddButton(about, "Privacy", "PRIVACY POLICY", {0, -10}, [&links] { links.PrivacyPolicy(); }, {620, 72});
    b.AddButton(about, "Close", "CLOSE", {0, -100}, call("ToggleAboutPanel"));

    // The password check writes its verdict on these.
    b.AddLabel(b.Panel("PasswordMessages", canvas), "Label", "", {0, -520}, {1400, 50});
    b.AddLabel(b.Panel("ServerError", canvas), "Label", "", {0, -520}, {1400, 50});
}

void BuildPocket(ScreenBuilder& b, SceneObject& canvas) {
    SceneObject& pocket = b.Box("Pocket", canvas, {-700, 430}, {420, 160});
    pocketMainMenu& counters = pocket.AddComponent<pocketMainMenu>();
    counters.coinText = &b.AddLabel(pocket, "Coins", "", {-130, 40}, {140, 50});
    counters.flyText = &b.AddLabel(pocket, "Fly", "", {0, 40}, {140, 50});
    counters.tntText = &b.AddLabel(pocket, "Tnt", "", {130, 40}, {140, 50});
    // Each box with advert buttons carries its own admanagerMenu, so the callbacks capture a
    // component on the object that holds the buttons.
    admanagerMenu& adverts = pocket.AddComponent<admanagerMenu>();
    // Each advert button sits right below the counter it stands for, at the same x: -130, 0 and
    // 130.
    b.AddButton(pocket, "GoldAdvert", "+50", {-130, -30}, [&adverts] { adverts.goldAd(); }, {120, 56});
    b.AddButton(pocket, "FlyAdvert", "+FLY", {0, -30}, [&adverts] { adverts.FlydRequest(); }, {120, 56});
    b.AddButton(pocket, "TntAdvert", "+TNT", {130, -30}, [&adverts] { adverts.TntAdRequest(); }, {120, 56});
}

void BuildName(ScreenBuilder& b, SceneObject& canvas) {
    SceneObject& info = b.Box("UserInfo", canvas, {700, 430}, {460, 160});
    nameSave& names = info.AddComponent<nameSave>();
    names.playerNameText = &b.AddLabel(info, "PlayerName", "", {0, 50}, {440, 50}, 32);
    names.inputName = &b.AddField(info, "NameInput", {-70, -30}, {300, 56});
    admanagerMenu& adverts = info.AddComponent<admanagerMenu>();
    b.AddButton(info, "ChangeName", "CHANGE", {160, -30}, [&adverts] { adverts.nameChange(); }, {130, 56});
}

void BuildShop(ScreenBuilder& b, Scene& scene, SceneObject& canvas, MainMenu& m) {
    // Its own canvas, over the whole menu: the first start asks for the type before anything.
    SceneObject& typeCanvas = b.Canvas("selectTypeCanvas", 5);
    // Registered with the menu so that OnFrame switches this canvas off during a game; otherwise
    // it would stay enabled over the game's screen.
    m.menuCanvases.emplace_back(typeCanvas.GetComponent<Canvas>());
    selectTypesc& select = typeCanvas.AddComponent<selectTypesc>();
    SceneObject& typePanel = b.Panel("typePanel", typeCanvas, kPanelColour);
    select.typePanel = &typePanel;
    b.AddLabel(typePanel, "Title", "CHOOSE YOUR CHARACTER", {0, 200}, {900, 80}, 44);
    // Stored numbers: 0 boy, 1 other, 2 girl.
    b.AddButton(typePanel, "Boy", "BOY", {-300, 0}, [&select] { select.selectedType(0); }, {260, 80});
    // The numbers do not follow the screen order: from left to right the buttons pass 0, 2 and 1.
    b.AddButton(typePanel, "Girl", "GIRL", {0, 0}, [&select] { select.selectedType(2); }, {260, 80});
    b.AddButton(typePanel, "Other", "OTHER", {300, 0}, [&select] { select.selectedType(1); }, {260, 80});
    // Sits on the menu canvas and not inside typePanel, so hiding that panel does not by itself
    // hide the lock.
    SceneObject& typeLock = b.Box("TypeLock", canvas, {-700, 300}, {64, 64});
    Image& typeLockImage = typeLock.AddComponent<Image>();
    typeLockImage.sprite = "Icons/Lock";
    typeLockImage.color = kLockColour;
    typePanel.AddComponent<typepanelControl>().lockImage = &typeLock;

    SceneObject& chars = scene.CreateObject("Chars");
    charSkinBuy& shop = chars.AddComponent<charSkinBuy>();
    SceneObject& model = scene.CreateObject("Char", &chars);
    Animator& animator = model.AddComponent<Animator>();
    animator.AddParameter("durum", AnimatorParameterType::Int);
    model.AddComponent<charProperties>();
    shop.Char = &model;
    shop.boy = SkinTextures("Boy");
    shop.girl = SkinTextures("Girl");
    shop.other = SkinTextures("Other");
    // Starts on the boy's set, and the material below takes the first texture of the same set, so
    // the two agree before any choice is made.
    shop.skinTexture = shop.boy;
    shop.backGrounds = {"Backgrounds/Beach", "Backgrounds/Jungle", "Backgrounds/Cove"};
    shop.charMaterial = std::make_shared<Material>(Material{"Character", shop.boy[0]});

    SceneObject& shopScreen = b.Box("SkinShop", canvas, {700, -250}, {460, 360});
    b.AddButton(shopScreen, "Previous", "<", {-170, 0}, [&shop] { shop.selectedaz(); }, {90, 90});
    b.AddButton(shopScreen, "Next", ">", {170, 0}, [&shop] { shop.selectedart(); }, {90, 90});
    shop.buyButton =
        &b.AddButton(shopScreen, "Buy", "BUY", {0, -110}, [&shop] { shop.buy(); }, {240, 64}).object();
    shop.charGoldText = &b.AddLabel(shopScreen, "Price", "", {0, -170}, {300, 44});
    shop.Play = &b.AddButton(shopScreen, "Play", "PLAY", {0, 120}, nullptr, {240, 64}).object();
    SceneObject& locked = b.Box("Locked", shopScreen, {0, 0}, {80, 80});
    Image& lockImage = locked.AddComponent<Image>();
    lockImage.sprite = "Icons/Lock";
    lockImage.color = kLockColour;
    shop.lockedImage = &lockImage;
    SceneObject& shopPanel = b.Panel("ShopPanel", canvas, kPanelColour);
    b.AddLabel(shopPanel, "Text", "NOT ENOUGH COINS", {0, 100}, {900, 80}, 44);
    b.AddButton(shopPanel, "Close", "CLOSE", {0, -40}, [&shop] { shop.shopPanelExit(); });
    shop.shopPanel = &shopPanel;
    // MainMenu holds no handle to this panel and so does not hide it at the start; it has to be
    // done here.
    shopPanel.SetActive(false);
    admanagerMenu& adverts = shopScreen.AddComponent<admanagerMenu>();
    b.AddButton(shopScreen, "ChangeType", "CHANGE TYPE", {0, -240}, [&adverts] { adverts.characterType(); },
                {300, 56});
}

}  // namespace

void MainMenuScreen::RegisterTemplates(Runtime& runtime) {
    // The function runs for each spawned object and must put together the whole button on the
    // object it is given.
    runtime.templates().Register("ServerButton", [](SceneObject& o) {
        ScreenRect& r = o.AddComponent<ScreenRect>();
        // Half the size to each side of the anchor centres the button on it; a width of 400 would
        // run from -200 to 200.
        r.lowOffset = -ScreenBuilder::kButtonSize * 0.5f;
        r.highOffset = ScreenBuilder::kButtonSize * 0.5f;
        o.AddComponent<Image>();
        o.AddComponent<Button>();
        o.AddComponent<AudioSource>();
        o.AddComponent<ServerConnectButton>();
        Text& label = o.scene().CreateObject("Label", &o).AddComponent<Text>();
        label.object().AddComponent<ScreenRect>().Stretch();
        label.alignment = Align::Center;
        // Otherwise the label, which covers the whole button, could take the click in the button's
        // place.
        label.takesPointer = false;
    });
}

MainMenu& MainMenuScreen::Build(Runtime& runtime, const ServiceSettings& services) {
    Scene& scene = runtime.scene();
    RegisterTemplates(runtime);
    ScreenBuilder b(scene);
    SceneObject& canvas = b.Canvas("MenuCanvas");
    canvas.AddComponent<AudioSource>();
    MainMenu& menu = canvas.AddComponent<MainMenu>();
    BuildMainPanels(b, scene, canvas, menu);
    // Links was created inside the About panel and no handle was kept, so it is searched for after
    // the panels exist.
    if (Links* links = scene.FindComponent<Links>(true)) {
        links->termsAddress = services.termsAddress;
        links->privacyAddress = services.privacyAddress;
    }
    BuildPocket(b, canvas);
    BuildName(b, canvas);
    BuildShop(b, scene, canvas, menu);

    SceneObject& adverts = scene.CreateObject("ADVERTMANAGER");
    AdvertManager& manager = adverts.AddComponent<AdvertManager>();
    manager.sdkKey = services.advertKey;
    // The unit ids are static, shared by the class, while the key belongs to this one object.
    AdvertManager::interstitialAdUnitId = services.interstitialUnit;
    AdvertManager::rewardedAdUnitId = services.rewardedUnit;
    return menu;
}

}  // namespace gh
