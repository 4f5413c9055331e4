#pragma once
// The advertising key, the two advert units and the legal pages' addresses: settings kept in
// the content folder's "services.json", never in the code.
#include <string>

namespace gh {

struct ServiceSettings {
    static constexpr const char* kFileName = "services.json";

    std::string advertKey;
    std::string interstitialUnit;
    std::string rewardedUnit;
    std::string termsAddress;
    std::string privacyAddress;

    // A missing or unreadable file leaves every setting empty and says why in `error`.
    static ServiceSettings Load(const std::string& folder, std::string& error);
};

}  // namespace gh
