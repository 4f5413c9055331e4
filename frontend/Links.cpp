/*
 * Hands the component's current address setting to the opener at each click.
 */
#include "frontend/Links.h"

#include "platform/services/WebPageOpener.h"

namespace gh {

void Links::TermsandConditions() {
    WebPageOpener::Open(termsAddress);
}

void Links::PrivacyPolicy() {
    WebPageOpener::Open(privacyAddress);
}

}  // namespace gh
