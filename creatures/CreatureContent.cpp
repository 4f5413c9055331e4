/*
 * Reads the creature list from the content folder and checks it entry by entry into
 * CreatureSettings. Load takes the list from ReadContentList and gives each entry to ReadCreature,
 * which passes the settings object on to ReadSettings and then ReadWeapons. The readers report
 * trouble by returning false with a reason in `why`, and Load puts the file and the entry's index
 * in front of it. One bad entry rejects the whole file, so callers never get a partial list.
 */
#include "creatures/CreatureContent.h"

#include <nlohmann/json.hpp>

#include "creatures/CreatureTemplate.h"
#include "world/ContentFile.h"

namespace gh {

namespace {
using json = nlohmann::json;

// The settings object of one creature; false with `why` on a missing or mistyped value.
bool ReadSettings(const json& s, CreatureSettings& c, std::string& why) {
    // The comma expression stores the reason and then returns false; the other checks use the same
    // form.
    if (!s.is_object()) return why = "\"settings\" must be an object", false;
    if (s.contains("damage")) {
        // A number written as 5.0 is not an integer to the JSON library and is refused here, while
        // the float settings accept both 5 and 5.0.
        if (!s["damage"].is_number_integer()) return why = "\"damage\" must be a whole number", false;
        c.damage = s["damage"].get<int>();
    }
    // Pairs each key with a pointer to its field, so one loop checks and stores them all. These
    // fields are optional<float>; the plain floats need their own loop below, because a braced
    // list holds a single type.
    for (auto [key, field] :
         {std::pair{"attackDelay", &c.attackDelay},
          std::pair{"playerDistanceSensitivity", &c.playerDistanceSensitivity}, std::pair{"speed", &c.speed},
          std::pair{"steerSpeed", &c.steerSpeed}, std::pair{"maxAltitude", &c.maxAltitude},
          std::pair{"flySpeed", &c.flySpeed}, std::pair{"ascendSpeed", &c.ascendSpeed},
          std::pair{"flyRadius", &c.flyRadius}}) {
        // An absent key leaves the field as it was: empty here, or at the struct's default in the
        // loops below.
        if (!s.contains(key)) continue;
        if (!s[key].is_number()) return why = "\"" + std::string(key) + "\" must be a number", false;
        *field = s[key].get<float>();
    }
    for (auto [key, field] : {std::pair{"maxHealth", &c.maxHealth}, std::pair{"scoreByKill", &c.scoreByKill},
                              std::pair{"scoreByHit", &c.scoreByHit}}) {
        if (!s.contains(key)) continue;
        if (!s[key].is_number_integer())
            return why = "\"" + std::string(key) + "\" must be a whole number", false;
        *field = s[key].get<int>();
    }
    for (auto [key, field] : {std::pair{"updateInterval", &c.updateInterval},
                              std::pair{"maxEngageDistance", &c.maxEngageDistance},
                              std::pair{"maxEngageMeleeDistance", &c.maxEngageMeleeDistance}}) {
        if (!s.contains(key)) continue;
        if (!s[key].is_number()) return why = "\"" + std::string(key) + "\" must be a number", false;
        *field = s[key].get<float>();
    }
    for (auto [key, field] :
         {std::pair{"screenName", &c.screenName}, std::pair{"userTag", &c.userTag},
          std::pair{"huntBiome", &c.huntBiome}, std::pair{"meat", &c.meat}, std::pair{"loot", &c.loot}}) {
        if (!s.contains(key)) continue;
        if (!s[key].is_string()) return why = "\"" + std::string(key) + "\" must be a text", false;
        *field = s[key].get<std::string>();
    }
    if (s.contains("usesNavMesh")) {
        if (!s["usesNavMesh"].is_boolean()) return why = "\"usesNavMesh\" must be true or false", false;
        c.usesNavMesh = s["usesNavMesh"].get<bool>();
    }
    // Runs after the loops, so it also covers the default of 1. Zero and negative values are
    // refused, and the negated form would catch NaN as well.
    if (!(c.updateInterval > 0)) return why = "\"updateInterval\" must be above 0", false;
    return true;
}

// The weapons of an armed humanoid, in its settings object.
bool ReadWeapons(const json& s, CreatureSettings& c, std::string& why) {
    if (s.contains("meleeWeapons")) {
        if (!s["meleeWeapons"].is_array())
            return why = "\"meleeWeapons\" must be a list of item names", false;
        for (const json& name : s["meleeWeapons"]) {
            if (!name.is_string()) return why = "\"meleeWeapons\" must be a list of item names", false;
            // Names are kept as plain text in file order, repeats included; whether such an item
            // exists is not checked here.
            c.meleeWeapons.push_back(name.get<std::string>());
        }
    }
    if (s.contains("rangedWeapon")) {
        if (!s["rangedWeapon"].is_string()) return why = "\"rangedWeapon\" must be an item name", false;
        c.rangedWeapon = s["rangedWeapon"].get<std::string>();
    }
    if (s.contains("meleeBluntDamage")) {
        if (!s["meleeBluntDamage"].is_number_integer())
            return why = "\"meleeBluntDamage\" must be a whole number", false;
        c.meleeBluntDamage = s["meleeBluntDamage"].get<int>();
    }
    if (s.contains("meleeAttackDelay")) {
        if (!s["meleeAttackDelay"].is_number()) return why = "\"meleeAttackDelay\" must be a number", false;
        c.meleeAttackDelay = s["meleeAttackDelay"].get<float>();
    }
    return true;
}

// May leave the settings half filled when it fails; Load then drops them.
bool ReadCreature(const json& j, CreatureSettings& c, std::string& why) {
    if (!j.is_object()) return why = "must be an object", false;
    // The order of the tests matters: get<std::string>() throws on a value that is not a string,
    // so the type is checked first.
    if (!j.contains("template") || !j["template"].is_string() || j["template"].get<std::string>().empty())
        return why = "needs a \"template\" name", false;
    c.templateName = j["template"].get<std::string>();
    c.species = j.value("species", std::string());
    if (!CreatureTemplate::KnowsSpecies(c.species))
        return why = "has the unknown species \"" + c.species + "\"", false;
    if (j.contains("spawner")) {
        if (!j["spawner"].is_string()) return why = "\"spawner\" must be a text", false;
        c.spawner = j["spawner"].get<std::string>();
    }
    if (j.contains("spawnBiomes")) {
        if (!j["spawnBiomes"].is_array()) return why = "\"spawnBiomes\" must be a list of biome names", false;
        for (const json& b : j["spawnBiomes"]) {
            if (!b.is_string()) return why = "\"spawnBiomes\" must be a list of biome names", false;
            c.spawnBiomes.push_back(b.get<std::string>());
        }
    }
    if (j.contains("settings") && !ReadSettings(j["settings"], c, why)) return false;
    // Relies on ReadSettings having already refused settings that are not an object. Weapons are
    // read for any species, not just armed ones.
    if (j.contains("settings") && !ReadWeapons(j["settings"], c, why)) return false;
    // Has to follow ReadSettings, which fills huntBiome. An entry with the hunt biome "Forest" and
    // no spawn biomes gets the list "Forest"; an empty list in the file counts as none.
    if (c.spawnBiomes.empty() && !c.huntBiome.empty()) c.spawnBiomes.push_back(c.huntBiome);
    // Leaves early with success, so a check added below this line would be skipped for creatures
    // without hit zones.
    if (!j.contains("hitZones")) return true;
    if (!j["hitZones"].is_array()) return why = "\"hitZones\" must be a list", false;
    for (const json& z : j["hitZones"]) {
        HitZoneSettings zone;
        if (!CharacterContent::ReadHitZone(z, zone, why)) return false;
        c.hitZones.push_back(zone);
    }
    return true;
}
}  // namespace

std::shared_ptr<CreatureContent> CreatureContent::Load(const std::string& folder, std::string& error) {
    std::string path = folder + "/" + kFileName;
    json list;
    if (!ReadContentList(path, "creatures", list, error)) return nullptr;
    auto content = std::make_shared<CreatureContent>();
    int index = 0;
    for (const json& j : list) {
        // Made anew for each entry, so no value carries over from the one before.
        CreatureSettings creature;
        std::string why;
        if (!ReadCreature(j, creature, why)) {
            // The index counts from 0, so the third entry is reported as creature 2.
            error = path + ": creature " + std::to_string(index) + ": " + why;
            return nullptr;
        }
        content->creatures_.push_back(std::move(creature));
        ++index;
    }
    return content;
}

std::shared_ptr<CreatureContent> CreatureContent::ForFolder(const std::string& folder) {
    return LoadOncePerFolder<CreatureContent>(folder, "the creatures");
}

}  // namespace gh
