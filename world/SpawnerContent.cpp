/*
 * Turns a content folder's spawner list into settings and refuses the whole list at the first bad
 * entry. Load hands each entry to ReadSpawner, which picks ReadRepeating or ReadArea by the
 * entry's name; both finish with ReadNames. The readers return false with a reason in `why`, and
 * Load puts the path and the entry's index in front of it. A setting left out of the file keeps
 * the default from SpawnerSettings.
 */
#include "world/SpawnerContent.h"

#include <nlohmann/json.hpp>

#include "world/ContentFile.h"

namespace gh {

namespace {
using json = nlohmann::json;

// A missing key leaves `out` as it was and an empty list passes. The comma in the failing returns
// stores the reason first and then yields false.
bool ReadNames(const json& j, const char* key, std::vector<std::string>& out, std::string& why) {
    if (!j.contains(key)) return true;
    if (!j[key].is_array()) return why = "\"" + std::string(key) + "\" must be a list of names", false;
    for (const json& n : j[key]) {
        if (!n.is_string() || n.get<std::string>().empty())
            return why = "\"" + std::string(key) + "\" must be a list of names", false;
        out.push_back(n.get<std::string>());
    }
    return true;
}

bool ReadArea(const json& j, SpawnerSettings& s, std::string& why) {
    // Each pair ties a key to the float it fills; whole numbers are accepted here too.
    for (auto [key, field] :
         {std::pair{"checkInterval", &s.checkInterval}, std::pair{"minDistance", &s.minDistance},
          std::pair{"areaRadius", &s.areaRadius}, std::pair{"heightOffset", &s.heightOffset}}) {
        if (!j.contains(key)) continue;
        if (!j[key].is_number()) return why = "\"" + std::string(key) + "\" must be a number", false;
        *field = j[key].get<float>();
    }
    if (j.contains("maxCount")) {
        // The JSON type decides, not the value: 10 passes, 10.0 is refused.
        if (!j["maxCount"].is_number_integer()) return why = "\"maxCount\" must be a whole number", false;
        s.maxCount = j["maxCount"].get<int>();
    }
    if (j.contains("dryLandOnly")) {
        if (!j["dryLandOnly"].is_boolean()) return why = "\"dryLandOnly\" must be true or false", false;
        s.dryLandOnly = j["dryLandOnly"].get<bool>();
    }
    // The ranges are checked after reading so that defaults count as well: an entry giving only an
    // "areaRadius" of 10 fails, because "minDistance" is still 15.
    if (!(s.checkInterval > 0)) return why = "\"checkInterval\" must be above 0", false;
    if (s.maxCount < 0) return why = "\"maxCount\" must be 0 or more", false;
    if (!(s.areaRadius >= s.minDistance))
        return why = "\"areaRadius\" must be at least \"minDistance\"", false;
    return ReadNames(j, "biomes", s.biomes, why);
}

bool ReadRepeating(const json& j, SpawnerSettings& s, std::string& why) {
    s.repeating = true;
    if (j.contains("spawnArea")) {
        const json& a = j["spawnArea"];
        // The contains tests must come first, since [] on a const json needs the key to be there.
        if (!a.is_object() || !a.contains("center") || !a.contains("size") ||
            !ReadContentVec3(a["center"], s.spawnAreaCenter) || !ReadContentVec3(a["size"], s.spawnAreaSize))
            return why = "\"spawnArea\" needs a \"center\" and a \"size\" of three numbers each", false;
    }
    if (j.contains("maxAlive")) {
        if (!j["maxAlive"].is_number_integer() || j["maxAlive"].get<int>() < 0)
            return why = "\"maxAlive\" must be a whole number, 0 or more", false;
        s.maxAlive = j["maxAlive"].get<int>();
    }
    return ReadNames(j, "sacredVoxels", s.sacredVoxels, why);
}

bool ReadSpawner(const json& j, SpawnerSettings& s, std::string& why) {
    if (!j.is_object()) return why = "must be an object", false;
    s.name = j.value("name", std::string());
    if (!SpawnerContent::KnowsName(s.name)) return why = "has the unknown name \"" + s.name + "\"", false;
    // The name is known by now, so whatever is not the repeating spawner is an area spawner.
    return s.name == SpawnerContent::kRepeatingName ? ReadRepeating(j, s, why) : ReadArea(j, s, why);
}
}  // namespace

bool SpawnerContent::KnowsName(const std::string& name) {
    if (name == kRepeatingName) return true;
    for (const char* n : kAreaNames)
        if (name == n) return true;
    return false;
}

std::shared_ptr<SpawnerContent> SpawnerContent::Load(const std::string& folder, std::string& error) {
    std::string path = folder + "/" + kFileName;
    json list;
    if (!ReadContentList(path, "spawners", list, error)) return nullptr;
    auto content = std::make_shared<SpawnerContent>();
    int index = 0;
    for (const json& j : list) {
        // Fresh settings for each entry, or values from one would carry over into the next.
        SpawnerSettings s;
        std::string why;
        if (!ReadSpawner(j, s, why)) {
            // The index counts from 0: a fault in the third entry is reported as spawner 2.
            error = path + ": spawner " + std::to_string(index) + ": " + why;
            return nullptr;
        }
        content->spawners_.push_back(std::move(s));
        ++index;
    }
    return content;
}

std::shared_ptr<SpawnerContent> SpawnerContent::ForFolder(const std::string& folder) {
    return LoadOncePerFolder<SpawnerContent>(folder, "the spawners");
}

}  // namespace gh
