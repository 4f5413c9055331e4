#pragma once
// The choice of character type (boy, girl or other), offered on the first start and after the
// character-type advert.
#include "frontend/Vtype.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/PerRuntime.h"

namespace gh {

class selectTypesc : public Component {
public:
    ObjectHandle typePanel;
    int type = 0;  // the last chosen type as stored
    // The type the shop shows.
    static inline PerRuntime<Vtype> skinType{Vtype::boy};

    void OnBegin() override;
    void selectedType(int i);
};

}  // namespace gh
