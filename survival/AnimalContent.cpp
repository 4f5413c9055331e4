/*
 * Loads the animal settings from a folder's JSON file and checks them before anyone can use them.
 * Load parses the document and passes its parts to ReadManager, ReadMovement and ReadAnimal, which
 * share ReadNumbers for the numeric fields. Each helper returns false with a reason in `why`, and
 * Load puts the path, and for an animal its position, in front of it. The first problem found ends
 * the load with a null result, so a partly filled object is not handed out.
 */
#include "survival/AnimalContent.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "world/ContentFile.h"

namespace gh {

namespace {
using json = nlohmann::json;

// Copies the numbers of `j` named in `fields`; false with `why` on a mistyped one.
template <class T>
bool ReadNumbers(const json& j, std::initializer_list<std::pair<const char*, T*>> fields, std::string& why) {
    for (auto [key, field] : fields) {
        // An absent key leaves the field as it was, so the default from the settings struct stays
        // in force.
        if (!j.contains(key)) continue;
        bool whole = std::is_integral_v<T>;
        // Whole fields refuse a fraction, so a "cap" of 2.5 is an error, while a float field such
        // as "walkSpeed" accepts 3 as well as 3.5.
        if (whole ? !j[key].is_number_integer() : !j[key].is_number())
            return why = "\"" + std::string(key) + "\" must be a " + (whole ? "whole number" : "number"),
                   false;
        *field = j[key].template get<T>();
    }
    return true;
}

bool ReadManager(const json& j, AnimalManagerSettings& m, std::string& why) {
    // The comma expression stores the reason first and then returns false; the same form is used
    // for the other refusals.
    if (!j.is_object()) return why = "\"manager\" must be an object", false;
    // Integers and floats need separate calls because one list holds pointers to a single type.
    if (!ReadNumbers<int>(j, {{"cap", &m.cap}, {"spawnReach", &m.spawnReach}}, why)) return false;
    if (!ReadNumbers<float>(j,
                            {{"firstSpawnSeconds", &m.firstSpawnSeconds},
                             {"spawnSeconds", &m.spawnSeconds},
                             {"retrySeconds", &m.retrySeconds},
                             {"rayHeight", &m.rayHeight},
                             {"rayLength", &m.rayLength},
                             {"tapRayLength", &m.tapRayLength},
                             {"tapReach", &m.tapReach},
                             {"removeDeadAfterSeconds", &m.removeDeadAfterSeconds}},
                            why))
        return false;
    // Checked after reading, so the limits apply to the value in effect, whether it came from the
    // file or is the default.
    if (m.spawnReach < 1) return why = "\"spawnReach\" must be at least 1", false;
    if (!(m.spawnSeconds > 0) || !(m.retrySeconds > 0))
        return why = "\"spawnSeconds\" and \"retrySeconds\" must be above 0", false;
    return true;
}

// Only the types are checked here; negative or zero numbers are accepted as they stand.
bool ReadMovement(const json& j, AnimalMovement& m, std::string& why) {
    if (!j.is_object()) return why = "\"movement\" must be an object", false;
    return ReadNumbers<float>(j,
                              {{"freezeDistance", &m.freezeDistance},
                               {"grazeDistance", &m.grazeDistance},
                               {"fleeDistance", &m.fleeDistance},
                               {"walkSpeed", &m.walkSpeed},
                               {"fleeSpeed", &m.fleeSpeed},
                               {"gravity", &m.gravity},
                               {"jumpSpeed", &m.jumpSpeed},
                               {"hitLift", &m.hitLift},
                               {"fallHeight", &m.fallHeight}},
                              why);
}

bool ReadAnimal(const json& j, AnimalSettings& a, std::string& why) {
    // The reason has no subject because Load writes "animal 0: " in front of it.
    if (!j.is_object()) return why = "must be an object", false;
    // The order of the tests matters: indexing a constant JSON object with an absent key is not
    // allowed, and reading text from another type throws.
    if (!j.contains("template") || !j["template"].is_string() || j["template"].get<std::string>().empty())
        return why = "needs a \"template\" name", false;
    a.templateName = j["template"].get<std::string>();
    a.behaviour = j.value("behaviour", std::string());
    // The name is required in practice: a missing one matches none of the known behaviours and is
    // refused here.
    if (!AnimalContent::KnowsBehaviour(a.behaviour))
        return why = "has the unknown behaviour \"" + a.behaviour + "\"", false;
    if (!ReadNumbers<float>(j, {{"health", &a.health}, {"radius", &a.radius}, {"height", &a.height}}, why))
        return false;
    // Tested on the stored floats, so a size too small for a float, which turns into 0, is refused
    // too.
    if (!(a.radius > 0) || !(a.height > 0)) return why = "\"radius\" and \"height\" must be above 0", false;
    if (j.contains("label")) {
        if (!j["label"].is_boolean()) return why = "\"label\" must be true or false", false;
        a.label = j["label"].get<bool>();
    }
    return true;
}
}  // namespace

bool AnimalContent::KnowsBehaviour(const std::string& behaviour) {
    // The match is exact, including upper and lower case. A new kind of animal has to be added
    // here before a file can name it.
    return behaviour == "Terrestrial" || behaviour == "humanscrpt" || behaviour == "humanterrestrial";
}

std::shared_ptr<AnimalContent> AnimalContent::Load(const std::string& folder, std::string& error) {
    std::string path = folder + "/" + kFileName;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened";
        return nullptr;
    }
    // Parsing without exceptions turns a syntax error into a discarded value, so it is reported
    // through `error` like a wrong layout.
    json doc = json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("animals") || !doc["animals"].is_array()) {
        error = path + ": expected an object with a list \"animals\"";
        return nullptr;
    }
    auto content = std::make_shared<AnimalContent>();
    std::string why;
    // "manager" and "movement" may be left out and then keep their defaults, while "animals" and
    // "spawnGround" must be present, though either list may be empty.
    if (doc.contains("manager") && !ReadManager(doc["manager"], content->manager_, why)) {
        error = path + ": " + why;
        return nullptr;
    }
    if (doc.contains("movement") && !ReadMovement(doc["movement"], content->movement_, why)) {
        error = path + ": " + why;
        return nullptr;
    }
    if (!doc.contains("spawnGround") || !doc["spawnGround"].is_array()) {
        error = path + ": expected a list \"spawnGround\" of voxel type names";
        return nullptr;
    }
    for (const json& name : doc["spawnGround"]) {
        if (!name.is_string()) {
            error = path + ": \"spawnGround\" holds something that is not a name";
            return nullptr;
        }
        // Names are taken without comparing them with the voxel types, so a misspelt one passes
        // the load.
        content->spawnGround_.push_back(name.get<std::string>());
    }
    // Counts from 0, so "animal 2" in a message means the third entry of the list.
    int index = 0;
    for (const json& j : doc["animals"]) {
        AnimalSettings animal;
        if (!ReadAnimal(j, animal, why)) {
            error = path + ": animal " + std::to_string(index) + ": " + why;
            return nullptr;
        }
        content->animals_.push_back(std::move(animal));
        ++index;
    }
    return content;
}

std::shared_ptr<AnimalContent> AnimalContent::ForFolder(const std::string& folder) {
    return LoadOncePerFolder<AnimalContent>(folder, "the animals");
}

}  // namespace gh
