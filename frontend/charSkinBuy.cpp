/*
 * Runs the skin shop around selectedIndex and the shared skinType: stepping, buying and changing
 * type end in SpawnChar, which brings the preview, lock, price and buttons into line. Ownership is
 * a stored 1 under a key made of type prefix and index, such as "GIRL3". Code that changes the
 * type must update both skinType and the stored "selectedType" before backGroundChange, which
 * reads the stored one itself and the other through SpawnChar.
 */
#include "frontend/charSkinBuy.h"

#include "frontend/pocketMainMenu.h"
#include "frontend/selectTypesc.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Button.h"
#include "platform/engine/Image.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/Text.h"

namespace gh {

void charSkinBuy::OnBegin() {
    StoredSettings& settings = runtime().settings();
    type = settings.GetInt("selectedType", 0);
    selectTypesc::skinType = VtypeFromStored(type);
    // Skin 0 costs nothing, so it is marked owned for each type at every start.
    for (const char* key : {"BUY0", "BOY0", "GIRL0", "OTHER0"}) settings.SetInt(key, 1);
    selectedIndex = settings.GetInt("selectint", 0);
    SpawnChar();
    backGroundChange();
    begun_ = true;
}

void charSkinBuy::OnActivate() {
    // Activation before OnBegin is ignored, since the type and the ownership of skin 0 are not set
    // up yet.
    if (begun_) SpawnChar();
}

bool charSkinBuy::TypeSkins(const std::vector<std::string>*& textures, const char*& prefix) const {
    switch (selectTypesc::skinType.get()) {
        case Vtype::boy:
            textures = &boy, prefix = "BOY";
            return true;
        case Vtype::girl:
            textures = &girl, prefix = "GIRL";
            return true;
        case Vtype::other:
            textures = &other, prefix = "OTHER";
            return true;
    }
    return false;
}

void charSkinBuy::ShowLocked(bool shown) {
    if (Image* lock = lockedImage.get()) lock->object().SetActive(shown);
}

void charSkinBuy::SpawnChar() {
    if (SceneObject* c = Char.get()) {
        c->transform().SetLocalPosition({0, 0, -1.51f});
        c->transform().SetLocalRotation(math::Identity());
    }
    const std::vector<std::string>* textures = nullptr;
    const char* prefix = nullptr;
    if (!TypeSkins(textures, prefix)) return;
    StoredSettings& settings = runtime().settings();
    Animator* animator = Char ? Char->FindInChildren<Animator>(true) : nullptr;
    Button* play = Play ? Play->GetComponent<Button>() : nullptr;
    // Only an owned skin is stored as the choice and lets play take input; looking at a locked one
    // leaves the stored choice alone.
    if (settings.GetInt(prefix + std::to_string(selectedIndex), 0) == 1) {
        ShowLocked(false);
        if (animator) animator->SetInt("durum", 1);
        if (buyButton) buyButton->SetActive(false);
        if (play) play->acceptsInput = true;
        settings.SetInt("selectint", selectedIndex);
        settings.Save();
    } else {
        ShowLocked(true);
        if (buyButton) buyButton->SetActive(true);
        if (animator) animator->SetInt("durum", 0);
        if (Text* price = charGoldText.get())
            price->text = "BUY : " + std::to_string(selectedIndex * kSkinPrice);
        if (play) play->acceptsInput = false;
    }
    // An index past the end of the list leaves the previous texture in place.
    if (charMaterial && selectedIndex >= 0 && selectedIndex < int(textures->size()))
        charMaterial->mainTexture = (*textures)[size_t(selectedIndex)];
}

void charSkinBuy::selectedart() {
    if (selectedIndex < 0 || selectedIndex >= kLastSkin) return;
    ++selectedIndex;
    SpawnChar();
}

void charSkinBuy::selectedaz() {
    if (selectedIndex < 1 || selectedIndex > kLastSkin + 1) return;
    --selectedIndex;
    SpawnChar();
}

void charSkinBuy::buy() {
    const int price = selectedIndex * kSkinPrice;
    const std::vector<std::string>* textures = nullptr;
    const char* prefix = nullptr;
    if (!TypeSkins(textures, prefix)) return;
    // Index 3 costs 3 × 400 = 1200: with 1199 coins the shop panel opens instead and nothing is
    // spent, while exactly 1200 is enough.
    if (pocketMainMenu::coinCount < price) {
        if (Char) Char->SetActive(false);
        if (shopPanel) shopPanel->SetActive(true);
        ShowLocked(false);
        return;
    }
    StoredSettings& settings = runtime().settings();
    settings.SetInt("selectint", selectedIndex);
    settings.Save();
    if (selectedIndex >= 0 && selectedIndex < int(textures->size()))
        settings.SetInt(prefix + std::to_string(selectedIndex), 1);
    pocketMainMenu::coinCount = pocketMainMenu::coinCount - price;
    // SpawnChar then finds the skin owned, and its Save writes the new total and the ownership
    // key, both set after the Save above.
    settings.SetInt(pocketMainMenu::kCoinKey, pocketMainMenu::coinCount);
    SpawnChar();
}

void charSkinBuy::chancgeskin() {
    if (selectedIndex < 0 || selectedIndex >= int(skinTexture.size())) return;
    runtime().settings().SetInt("selectint", selectedIndex);
    if (charMaterial) charMaterial->mainTexture = skinTexture[size_t(selectedIndex)];
}

void charSkinBuy::shopPanelGo() {
    ShowLocked(false);
    if (Char) Char->SetActive(false);
    if (shopPanel) shopPanel->SetActive(true);
}

void charSkinBuy::shopPanelExit() {
    // If Char carries charProperties, this activation calls SpawnChar, which brings back the lock
    // mark of a locked skin.
    if (Char) Char->SetActive(true);
    if (shopPanel) shopPanel->SetActive(false);
}

void charSkinBuy::backGroundChange() {
    int index = runtime().settings().GetInt("selectedType", 0);
    // backGrounds follows the stored numbering, not Vtype's: girl is stored as 2 and takes
    // backGrounds[2], though Vtype::girl is 1.
    if (backGround && index >= 0 && index < int(backGrounds.size()))
        if (auto* image = backGround->GetComponent<Image>()) image->sprite = backGrounds[size_t(index)];
    // Restarts at skin 0, which OnBegin made owned for each type, so play stays available after a
    // change.
    selectedIndex = 0;
    runtime().settings().SetInt("selectint", 0);
    SpawnChar();
}

}  // namespace gh
