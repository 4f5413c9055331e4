#pragma once
// The main menu's advert buttons.
#include "platform/engine/Component.h"

namespace gh {

class admanagerMenu : public Component {
public:
    void TntAdRequest();
    void FlydRequest();
    void nameChange();
    void goldAd();
    void characterType();
};

}  // namespace gh
