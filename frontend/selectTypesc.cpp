/*
 * Stores the chosen type, shares it through `skinType`, then closes the panel and calls the shop's
 * `backGroundChange`; `typeOKEY` keeps the panel closed on later starts.
 */
#include "frontend/selectTypesc.h"

#include "frontend/charSkinBuy.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/StoredSettings.h"

namespace gh {

void selectTypesc::OnBegin() {
    if (runtime().settings().GetInt("typeOKEY", 0) == 1 && typePanel) typePanel->SetActive(false);
}

void selectTypesc::selectedType(int i) {
    StoredSettings& settings = runtime().settings();
    // An index outside 0 to 2 leaves the earlier type in place.
    if (i >= 0 && i <= 2) {
        type = i;
        settings.SetInt("selectedType", i);
        settings.Save();
        skinType = VtypeFromStored(i);
    }
    settings.SetInt("typeOKEY", 1);
    if (typePanel) typePanel->SetActive(false);
    if (SceneObject* chars = runtime().scene().Find("Chars"))
        if (auto* shop = chars->GetComponent<charSkinBuy>()) shop->backGroundChange();
}

}  // namespace gh
