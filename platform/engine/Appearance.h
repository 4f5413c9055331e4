#pragma once
// How an object's model is drawn: the material it draws with. Several models may share one
// material; OwnMaterial gives this model a copy of its own, so a change shows on it alone.
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Material.h"

namespace gh {

class Appearance : public Component {
public:
    std::shared_ptr<Material> material;

    Material& OwnMaterial() {
        if (!owned_) {
            material = material ? std::make_shared<Material>(*material) : std::make_shared<Material>();
            owned_ = true;
        }
        return *material;
    }

private:
    bool owned_ = false;
};

}  // namespace gh
