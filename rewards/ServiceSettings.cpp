/*
 * Reads the advert and legal page settings from a JSON file, leaving whatever it cannot find as
 * empty text.
 */
#include "rewards/ServiceSettings.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace gh {

namespace {

// A missing section, a missing key and a value that is not a string all give the same empty
// result, so none of them counts as an error.
std::string Text(const nlohmann::json& doc, const char* section, const char* key) {
    auto s = doc.find(section);
    if (s == doc.end() || !s->is_object()) return "";
    auto v = s->find(key);
    return v != s->end() && v->is_string() ? v->get<std::string>() : "";
}

}  // namespace

ServiceSettings ServiceSettings::Load(const std::string& folder, std::string& error) {
    ServiceSettings out;
    std::string path = folder + "/" + kFileName;
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return out;
    }
    // With exceptions turned off, broken JSON comes back as a discarded value, which the next
    // check catches.
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = path + " is not a JSON object";
        return out;
    }
    out.advertKey = Text(doc, "advertising", "key");
    out.interstitialUnit = Text(doc, "advertising", "interstitialUnit");
    out.rewardedUnit = Text(doc, "advertising", "rewardedUnit");
    out.termsAddress = Text(doc, "legalPages", "termsAndConditions");
    out.privacyAddress = Text(doc, "legalPages", "privacyPolicy");
    return out;
}

}  // namespace gh
