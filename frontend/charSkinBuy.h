#pragma once
// The skin shop on the object "Chars": a preview character stepped through eight skins per
// type, skin i costing i × 400 coins (skin 0 free). Owned skins are kept in the stored settings;
// the chosen skin becomes the main texture of the shared character material.
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Material.h"
#include "platform/engine/PerRuntime.h"

namespace gh {

class Image;
class Text;

class charSkinBuy : public Component {
public:
    static constexpr int kSkinPrice = 400;
    static constexpr int kLastSkin = 7;

    std::vector<std::string> skinTexture;
    ObjectHandle Char;  // its animator has the int "durum": 0 locked, 1 owned
    ObjectHandle buyButton;
    ObjectHandle Play;  // carries the play button
    ObjectHandle shopPanel;
    std::vector<std::string> boy, other, girl;
    std::vector<std::string> backGrounds;
    int selectedIndex = 0;
    std::shared_ptr<Material> charMaterial;
    Ref<Text> charGoldText;
    Ref<Image> lockedImage;
    ObjectHandle backGround;
    static inline PerRuntime<int> type{0};

    void OnBegin() override;
    void OnActivate() override;

    void selectedart();
    void selectedaz();
    void buy();
    void chancgeskin();
    void shopPanelGo();
    void shopPanelExit();
    void backGroundChange();
    void SpawnChar();

private:
    // The textures and the stored key prefix of the shown type; false for an unknown type.
    bool TypeSkins(const std::vector<std::string>*& textures, const char*& prefix) const;
    void ShowLocked(bool shown);
    bool begun_ = false;
};

}  // namespace gh
