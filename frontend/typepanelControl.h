#pragma once
// On the type panel: the lock icon hides while the panel is open.
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace gh {

class typepanelControl : public Component {
public:
    ObjectHandle lockImage;

    void OnActivate() override;
    void OnDeactivate() override;
};

}  // namespace gh
