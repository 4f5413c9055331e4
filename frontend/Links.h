#pragma once
// The two legal pages of the main menu, opened in the system's browser.
#include <string>

#include "platform/engine/Component.h"

namespace gh {

class Links : public Component {
public:
    // Settings: the pages' addresses.
    std::string termsAddress;
    std::string privacyAddress;

    void TermsandConditions();
    void PrivacyPolicy();
};

}  // namespace gh
