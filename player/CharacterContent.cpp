/*
 * Reads the characters' JSON list into settings, all or nothing: the first malformed entry ends
 * the load with a message, and no content is handed out. Load walks the list and leaves each hit
 * zone to ReadHitZone; both report a problem through a string that stays empty while all is well.
 * Keys that are absent leave the struct defaults in place.
 */
#include "player/CharacterContent.h"

#include <nlohmann/json.hpp>

#include "world/ContentFile.h"

namespace gh {

namespace {
using json = nlohmann::json;
}  // namespace

// The fields are written as they are read, so after a false the zone may be half filled and must
// be dropped, as Load does. The returns use the comma operator: the message is set first, then
// false is returned.
bool CharacterContent::ReadHitZone(const json& z, HitZoneSettings& zone, std::string& why) {
    if (!z.is_object()) return why = "a hit zone must be an object", false;
    zone.name = z.value("name", std::string());
    if (zone.name.empty()) return why = "a hit zone needs a \"name\"", false;
    std::string shape = z.value("shape", std::string("sphere"));
    if (shape == "sphere")
        zone.shape = HitZoneSettings::Shape::Sphere;
    else if (shape == "capsule")
        zone.shape = HitZoneSettings::Shape::Capsule;
    else
        return why = "hit zone \"" + zone.name + "\" has the unknown shape \"" + shape + "\"", false;
    if (!z.contains("center") || !ReadContentVec3(z["center"], zone.center))
        return why = "hit zone \"" + zone.name + "\" needs a \"center\" of three numbers", false;
    for (auto [key, field] : {std::pair{"radius", &zone.radius}, std::pair{"height", &zone.height},
                              std::pair{"damageMultiplier", &zone.damageMultiplier}}) {
        if (!z.contains(key)) continue;
        if (!z[key].is_number())
            return why = "\"" + std::string(key) + "\" of \"" + zone.name + "\" must be a number", false;
        *field = z[key].get<float>();
    }
    // A zone without a "radius" passes on its default of 0.25; a given 0 or −1 is refused.
    if (!(zone.radius > 0)) return why = "hit zone \"" + zone.name + "\" needs a positive radius", false;
    return true;
}

std::shared_ptr<CharacterContent> CharacterContent::Load(const std::string& folder, std::string& error) {
    std::string path = folder + "/" + kFileName;
    json list;
    if (!ReadContentList(path, "characters", list, error)) return nullptr;
    auto content = std::make_shared<CharacterContent>();
    int index = 0;
    for (const json& c : list) {
        CharacterSettings character;
        std::string why;
        if (!c.is_object()) why = "must be an object";
        // value() throws on anything but an object, hence the second is_object() test.
        const json settings = c.is_object() ? c.value("settings", json::object()) : json::object();
        for (auto [key, field] :
             {std::pair{"maxHealth", &character.maxHealth}, std::pair{"scoreByHit", &character.scoreByHit},
              std::pair{"scoreByKill", &character.scoreByKill}}) {
            // The first problem wins: once why is set, later keys are skipped and cannot overwrite
            // it.
            if (!why.empty() || !settings.contains(key)) continue;
            // A number written as 100.0 is refused too, since it parses as a float.
            if (!settings[key].is_number_integer())
                why = "\"" + std::string(key) + "\" must be a whole number";
            else
                *field = settings[key].get<int>();
        }
        if (why.empty() && c.contains("hitZones")) {
            if (!c["hitZones"].is_array()) why = "\"hitZones\" must be a list";
            for (const json& z : c["hitZones"]) {
                // Also leaves at once when "hitZones" was not a list.
                if (!why.empty()) break;
                HitZoneSettings zone;
                if (ReadHitZone(z, zone, why)) character.hitZones.push_back(zone);
            }
        }
        if (!why.empty()) {
            // The index counts from 0: the second entry is reported as "character 1".
            error = path + ": character " + std::to_string(index) + ": " + why;
            return nullptr;
        }
        content->characters_.push_back(std::move(character));
        ++index;
    }
    return content;
}

std::shared_ptr<CharacterContent> CharacterContent::ForFolder(const std::string& folder) {
    return LoadOncePerFolder<CharacterContent>(folder, "the characters");
}

}  // namespace gh
