/*
 * On activation, looks up the object "Chars" and calls SpawnChar on its charSkinBuy; without
 * either it does nothing.
 */
#include "frontend/charProperties.h"

#include "frontend/charSkinBuy.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"

namespace gh {

void charProperties::OnActivate() {
    if (SceneObject* chars = runtime().scene().Find("Chars"))
        if (auto* shop = chars->GetComponent<charSkinBuy>()) shop->SpawnChar();
}

}  // namespace gh
