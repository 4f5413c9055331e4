#pragma once
// How things look without art files: each look a few coloured boxes, read from the content
// folder's looks.json and found for a scene object by its template's name, its own name or its
// tag, so the game attaches nothing and the renderer includes no game header.
//
// A part is a box of `size` whose centre lies `at` from its joint; the joint lies `joint` from
// the object's feet. Parts with `walk` swing about their joint as the object walks (+1 and -1
// alternate), parts that `strike` swing forward on an attack, and the part that `holds` carries
// the hand item at its far end. The colour "body" is the object's own colour, one per template.
// A look's "name" may be a list: an item's template (its pickup) and the item's own name.
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Math.h"

namespace gh {

class SceneObject;

struct BoxPart {
    Vec3 size{1, 1, 1};
    Vec3 at{0, 0, 0};
    Vec3 joint{0, 0, 0};
    Vec3 colour{1, 1, 1};
    bool bodyColour = false;
    float walk = 0;
    bool strikes = false;
    bool holds = false;
};

struct Look {
    std::vector<BoxPart> parts;
    bool spins = false;  // pickups turn slowly where they lie
};

class LookBook {
public:
    // The looks of a content folder; null with `error` naming the entry when the file is bad.
    static std::shared_ptr<LookBook> Load(const std::string& folder, std::string& error);
    // From an already parsed file, for tests.
    static std::shared_ptr<LookBook> Parse(const nlohmann::json& doc, std::string& error);

    // The template's look, else the object's name's, else its tag's; null when it has none.
    const Look* Find(const SceneObject& object) const;
    const Look* ByName(const std::string& name) const;
    // What a hand object without a look of its own shows.
    const Look& handItem() const { return handItem_; }

private:
    std::deque<Look> looks_;  // stays put while the maps point into it
    std::unordered_map<std::string, const Look*> byName_, byTag_;
    Look handItem_;
};

}  // namespace gh
