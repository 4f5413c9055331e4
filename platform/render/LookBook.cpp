/*
 * Reads the looks from JSON and finds the one for a scene object. Load parses the file and hands
 * the document to Parse, which checks the hand item and then each entry, and stores the looks in a
 * deque that the name and tag maps point into. The first complaint ends the reading: it travels up
 * as text, gains the entry's name and the path on the way, and the caller gets null instead of a
 * partly filled book. Pointers returned by the lookups last as long as the book.
 */
#include "platform/render/LookBook.h"

#include <fstream>

#include "platform/engine/SceneObject.h"
#include "platform/engine/TemplateRegistry.h"

namespace gh {

namespace {

// May leave some numbers written when it fails, so the caller has to drop the part.
bool ReadVec3(const nlohmann::json& v, Vec3& out) {
    if (!v.is_array() || v.size() != 3) return false;
    for (int i = 0; i < 3; ++i) {
        if (!v[size_t(i)].is_number()) return false;
        out[i] = v[size_t(i)].get<float>();
    }
    return true;
}

// One part; the complaint, or empty when it is good.
std::string ReadPart(const nlohmann::json& p, BoxPart& out) {
    if (!p.is_object()) return "a part is an object";
    // contains comes first because operator[] on a const object needs the key to exist. A zero or
    // negative length is refused here.
    if (!p.contains("size") || !ReadVec3(p["size"], out.size) || out.size.x <= 0 || out.size.y <= 0 ||
        out.size.z <= 0)
        return "\"size\" wants three lengths above 0";
    if (p.contains("at") && !ReadVec3(p["at"], out.at)) return "\"at\" wants three numbers";
    if (p.contains("joint") && !ReadVec3(p["joint"], out.joint)) return "\"joint\" wants three numbers";
    // Fetched as JSON, not as a string, so that both "body" and a list of three arrive and the
    // type can be checked by hand. A missing colour means "body".
    const nlohmann::json colour = p.value("colour", nlohmann::json("body"));
    if (colour == "body") {
        out.bodyColour = true;
    } else if (!ReadVec3(colour, out.colour) || glm::any(glm::lessThan(out.colour, Vec3(0))) ||
               glm::any(glm::greaterThan(out.colour, Vec3(1)))) {
        return "\"colour\" wants \"body\" or three numbers from 0 to 1";
    }
    const nlohmann::json walk = p.value("walk", nlohmann::json(0));
    if (!walk.is_number()) return "\"walk\" wants a number";
    out.walk = walk.get<float>();
    out.strikes = p.value("strikes", false);
    out.holds = p.value("holds", false);
    return {};
}

std::string ReadLook(const nlohmann::json& entry, Look& out) {
    if (!entry.contains("parts") || !entry["parts"].is_array() || entry["parts"].empty())
        return "wants a list of \"parts\"";
    for (const nlohmann::json& p : entry["parts"]) {
        BoxPart part;
        if (std::string why = ReadPart(p, part); !why.empty()) return why;
        out.parts.push_back(part);
    }
    out.spins = entry.value("spins", false);
    return {};
}

}  // namespace

std::shared_ptr<LookBook> LookBook::Load(const std::string& folder, std::string& error) {
    const std::string path = folder + "/looks.json";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened";
        return nullptr;
    }
    // With exceptions off, a syntax error gives a discarded value, which Parse refuses with its
    // general message.
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    auto book = Parse(doc, error);
    if (!book) error = path + ": " + error;
    return book;
}

std::shared_ptr<LookBook> LookBook::Parse(const nlohmann::json& doc, std::string& error) {
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("looks") || !doc["looks"].is_array() ||
        !doc.contains("handItem")) {
        error = "expected an object with a list \"looks\" and a \"handItem\"";
        return nullptr;
    }
    auto book = std::make_shared<LookBook>();
    if (std::string why = ReadLook(doc["handItem"], book->handItem_); !why.empty()) {
        error = "handItem: " + why;
        return nullptr;
    }
    for (const nlohmann::json& entry : doc["looks"]) {
        // A look may serve several names: an item's template and the item's own name.
        std::vector<std::string> names;
        if (entry.is_object() && entry.contains("name")) {
            const nlohmann::json& n = entry["name"];
            for (const nlohmann::json& one : n.is_array() ? n : nlohmann::json::array({n}))
                if (one.is_string()) names.push_back(one.get<std::string>());
            // A list with anything but strings in it counts as no name at all: ["a", 3] yields one
            // name for two entries and is cleared.
            if (names.empty() || (n.is_array() && names.size() != n.size())) names.clear();
        }
        const bool named = !names.empty();
        const bool tagged = entry.is_object() && entry.contains("tag") && entry["tag"].is_string();
        // Equal means both or neither; an entry needs exactly one way to be found.
        if (named == tagged) {
            error = "each look names templates or objects (\"name\") or a tag (\"tag\"): " + entry.dump();
            return nullptr;
        }
        if (tagged) names = {entry["tag"].get<std::string>()};
        Look look;
        if (std::string why = ReadLook(entry, look); !why.empty()) {
            error = names.front() + ": " + why;
            return nullptr;
        }
        // The look is stored before its keys, so that several names can share one pointer. A
        // deque's emplace_back leaves earlier elements where they are.
        const Look* kept = &book->looks_.emplace_back(std::move(look));
        // emplace refuses a key already present, which also catches a name repeated within one
        // list. Names and tags are separate maps, so a name may equal a tag.
        for (const std::string& key : names)
            if (!(named ? book->byName_ : book->byTag_).emplace(key, kept).second) {
                error = key + " has two looks";
                return nullptr;
            }
    }
    return book;
}

const Look* LookBook::ByName(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

// The most specific key wins, and a template without a look falls through to the object's name and
// then its tag. Template and object names share one map, so an entry's "name" can match either.
const Look* LookBook::Find(const SceneObject& object) const {
    if (const Template* t = object.sourceTemplate())
        if (const Look* look = ByName(t->name)) return look;
    if (const Look* look = ByName(object.name())) return look;
    if (object.tag().empty()) return nullptr;
    auto it = byTag_.find(object.tag());
    return it == byTag_.end() ? nullptr : it->second;
}

}  // namespace gh
