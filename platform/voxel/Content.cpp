#include "platform/voxel/Content.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

namespace gh {

using nlohmann::json;

namespace {

std::mutex defaultMutex;
std::shared_ptr<Content> defaultContent;

// Reads one JSON file; every failure names the file, and the entry once one is being read.
class Reader {
public:
    Reader(const std::string& folder, std::string file, std::string& error)
        : file_(std::move(file)), path_(folder + "/" + file_), error_(error) {}

    bool Open(json& root) {
        std::ifstream in(path_, std::ios::binary);
        if (!in) return Fail("cannot be read");
        std::stringstream ss;
        ss << in.rdbuf();
        root = json::parse(ss.str(), nullptr, false);
        if (root.is_discarded()) return Fail("is not valid JSON");
        if (!root.is_object()) return Fail("must hold a JSON object");
        return true;
    }
    bool List(const json& root, const char* key, const json*& out) {
        auto it = root.find(key);
        if (it == root.end() || !it->is_array()) return Fail(std::string("needs the list \"") + key + "\"");
        out = &*it;
        return true;
    }
    void Entry(size_t index, const json& e) {
        entry_ = "entry " + std::to_string(index);
        if (e.is_object())
            if (auto it = e.find("name"); it != e.end() && it->is_string())
                entry_ += " (\"" + it->get<std::string>() + "\")";
    }
    void Entry(std::string name) { entry_ = std::move(name); }
    bool Fail(const std::string& what) {
        error_ = file_ + (entry_.empty() ? "" : ": " + entry_) + ": " + what;
        return false;
    }

    bool Text(const json& o, const char* key, std::string& out, bool required = false) {
        auto it = o.find(key);
        if (it == o.end()) return !required || Fail(std::string("needs \"") + key + "\"");
        if (!it->is_string()) return Fail(std::string("\"") + key + "\" must be text");
        out = it->get<std::string>();
        if (required && out.empty()) return Fail(std::string("\"") + key + "\" must not be empty");
        return true;
    }
    bool Int(const json& o, const char* key, int& out, int lo, int hi) {
        auto it = o.find(key);
        if (it == o.end()) return true;
        if (!it->is_number_integer()) return Fail(std::string("\"") + key + "\" must be a whole number");
        long long v = it->get<long long>();
        if (v < lo || v > hi)
            return Fail(std::string("\"") + key + "\" must lie in " + std::to_string(lo) + ".." +
                        std::to_string(hi));
        out = int(v);
        return true;
    }
    bool Float(const json& o, const char* key, float& out) {
        auto it = o.find(key);
        if (it == o.end()) return true;
        if (!it->is_number()) return Fail(std::string("\"") + key + "\" must be a number");
        out = it->get<float>();
        return true;
    }
    bool Bool(const json& o, const char* key, bool& out) {
        auto it = o.find(key);
        if (it == o.end()) return true;
        if (!it->is_boolean()) return Fail(std::string("\"") + key + "\" must be true or false");
        out = it->get<bool>();
        return true;
    }

private:
    std::string file_, path_;
    std::string& error_;
    std::string entry_;
};

bool RenderTypeFromText(const std::string& s, RenderType& out) {
    static const std::pair<const char*, RenderType> table[] = {{"opaque", RenderType::Opaque},
                                                               {"transparent", RenderType::Transparent},
                                                               {"cutout", RenderType::Cutout},
                                                               {"water", RenderType::Water},
                                                               {"cross", RenderType::Cross}};
    for (auto& [name, type] : table)
        if (s == name) {
            out = type;
            return true;
        }
    return false;
}

}  // namespace

void Content::SetDefault(std::shared_ptr<Content> content) {
    std::lock_guard lock(defaultMutex);
    defaultContent = std::move(content);
}

std::shared_ptr<Content> Content::Default() {
    std::lock_guard lock(defaultMutex);
    return defaultContent;
}

std::string Content::FindFolder(const std::string& executablePath, std::string& looked) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exe = fs::absolute(executablePath, ec).parent_path();
    std::vector<fs::path> candidates{exe / "content", exe.parent_path() / "share" / "gullhaven"};
    if (const char* env = std::getenv("GULLHAVEN_CONTENT_DIR"); env && *env) candidates.emplace_back(env);
    looked.clear();
    for (const fs::path& candidate : candidates) {
        if (fs::is_regular_file(candidate / "voxels.json", ec)) return candidate.lexically_normal().string();
        looked += (looked.empty() ? "" : ", ") + candidate.lexically_normal().string();
    }
    if (candidates.size() == 2) looked += " and $GULLHAVEN_CONTENT_DIR (not set)";
    return {};
}

VoxelType* Content::GetVoxelType(std::string_view name) const {
    auto it = voxelByName_.find(std::string(name));
    return it == voxelByName_.end() ? nullptr : it->second;
}

const ItemDef* Content::GetItem(std::string_view name) const {
    auto it = itemByName_.find(std::string(name));
    return it == itemByName_.end() ? nullptr : it->second;
}

const Biome* Content::GetBiome(std::string_view name) const {
    for (auto& b : biomes_)
        if (b->name == name) return b.get();
    return nullptr;
}

std::shared_ptr<Content> Content::Load(const std::string& folder, std::string& error) {
    auto content = std::shared_ptr<Content>(new Content());
    if (!content->ReadVoxels(folder, error) || !content->ReadItems(folder, error) ||
        !content->ReadBiomes(folder, error) || !content->ReadTerrain(folder, error))
        return nullptr;
    content->folder_ = folder;
    return content;
}

namespace {

// Reads "properties" of an item into its typed maps.
bool ReadProperties(Reader& r, const json& e, ItemDef& item) {
    auto it = e.find("properties");
    if (it == e.end()) return true;
    if (!it->is_object()) return r.Fail("\"properties\" must be an object");
    for (auto& [key, value] : it->items()) {
        if (value.is_number_integer()) {
            item.intProperties[key] = value.get<int>();
            item.floatProperties[key] = float(value.get<int>());
        } else if (value.is_number()) {
            item.floatProperties[key] = value.get<float>();
        } else if (value.is_string()) {
            item.textProperties[key] = value.get<std::string>();
        } else {
            return r.Fail("property \"" + key + "\" must be a number or text");
        }
    }
    return true;
}

bool ReadTint(Reader& r, const json& e, Vec4& tint) {
    auto it = e.find("tint");
    if (it == e.end()) return true;
    if (!it->is_array() || it->size() != 3) return r.Fail("\"tint\" must be three numbers 0..255");
    for (int i = 0; i < 3; ++i) {
        const json& c = (*it)[i];
        if (!c.is_number_integer() || c.get<int>() < 0 || c.get<int>() > 255)
            return r.Fail("\"tint\" must be three numbers 0..255");
        tint[i] = float(c.get<int>()) / 255.0f;
    }
    return true;
}

}  // namespace

bool Content::ReadVoxels(const std::string& folder, std::string& error) {
    Reader r(folder, "voxels.json", error);
    json root;
    const json* list = nullptr;
    if (!r.Open(root) || !r.List(root, "voxelTypes", list)) return false;
    if (list->size() > 0xFFFE) return r.Fail("holds more voxel types than fit in 16 bits");
    // References to other types and items are resolved once all are known.
    std::vector<std::pair<VoxelType*, std::string>> promotes, drops;
    for (size_t i = 0; i < list->size(); ++i) {
        const json& e = (*list)[i];
        r.Entry(i, e);
        if (!e.is_object()) return r.Fail("must be an object");
        auto t = std::make_unique<VoxelType>();
        t->id = uint16_t(i + 1);
        std::string render = "opaque", promote, drop;
        if (!r.Text(e, "name", t->name, true) || !r.Text(e, "title", t->title) ||
            !r.Text(e, "renderType", render) || !r.Int(e, "opacity", t->opacity, 0, 15) ||
            !r.Bool(e, "solid", t->solid) || !r.Text(e, "promotesTo", promote) ||
            !r.Bool(e, "placeFacingPlayer", t->placeFacingPlayer) ||
            !r.Bool(e, "textureRotation", t->textureRotation) || !ReadTint(r, e, t->tint) ||
            !r.Text(e, "buildSound", t->buildSound) || !r.Text(e, "breakSound", t->breakSound) ||
            !r.Text(e, "icon", t->icon) || !r.Bool(e, "collectable", t->collectable) ||
            !r.Int(e, "resistancePoints", t->resistancePoints, 0, 65535) || !r.Text(e, "dropItem", drop))
            return false;
        if (!RenderTypeFromText(render, t->renderType))
            return r.Fail("unknown renderType \"" + render + "\"");
        if (t->title.empty()) t->title = t->name;
        if (auto b = e.find("biomes"); b != e.end()) {
            if (!b->is_array()) return r.Fail("\"biomes\" must be a list of names");
            for (auto& n : *b) {
                if (!n.is_string()) return r.Fail("\"biomes\" must be a list of names");
                t->biomes.push_back(n.get<std::string>());
            }
        }
        if (voxelByName_.count(t->name)) return r.Fail("the name is used twice");
        if (!promote.empty()) promotes.emplace_back(t.get(), promote);
        if (!drop.empty()) drops.emplace_back(t.get(), drop);
        voxelByName_[t->name] = t.get();
        // Every voxel type has its item, of the same name.
        auto item = std::make_unique<ItemDef>();
        item->name = t->name;
        item->kind = ItemKind::Voxel;
        item->title = t->title;
        item->icon = t->icon;
        item->pickupSound = t->buildSound;
        item->useSound = t->buildSound;
        item->voxelType = t.get();
        t->item = item.get();
        itemByName_[item->name] = item.get();
        catalogue_.push_back(item.get());
        items_.push_back(std::move(item));
        voxelTypes_.push_back(std::move(t));
    }
    for (auto& [t, name] : promotes) {
        r.Entry("\"" + t->name + "\"");
        t->promotesTo = GetVoxelType(name);
        if (!t->promotesTo) return r.Fail("promotesTo names the unknown voxel type \"" + name + "\"");
    }
    pendingDrops_ = std::move(drops);
    return true;
}

bool Content::ReadItems(const std::string& folder, std::string& error) {
    Reader r(folder, "items.json", error);
    json root;
    const json* list = nullptr;
    if (!r.Open(root) || !r.List(root, "items", list)) return false;
    for (size_t i = 0; i < list->size(); ++i) {
        const json& e = (*list)[i];
        r.Entry(i, e);
        if (!e.is_object()) return r.Fail("must be an object");
        auto item = std::make_unique<ItemDef>();
        std::string kind = "General";
        if (!r.Text(e, "name", item->name, true) || !r.Text(e, "kind", kind) ||
            !r.Text(e, "title", item->title) || !r.Text(e, "icon", item->icon) ||
            !r.Text(e, "template", item->worldTemplate) || !r.Text(e, "useSound", item->useSound) ||
            !r.Text(e, "pickupSound", item->pickupSound) || !ReadProperties(r, e, *item))
            return false;
        if (kind == "Torch")
            item->kind = ItemKind::Torch;
        else if (kind == "Model")
            item->kind = ItemKind::Model;
        else if (kind == "General")
            item->kind = ItemKind::General;
        else
            return r.Fail("unknown kind \"" + kind +
                          "\" (Torch, Model or General; voxel items come from voxels.json)");
        if (item->title.empty()) item->title = item->name;
        if (itemByName_.count(item->name))
            return r.Fail("the name is used twice (voxel types have items of their own name)");
        itemByName_[item->name] = item.get();
        catalogue_.push_back(item.get());
        items_.push_back(std::move(item));
    }
    Reader voxels(folder, "voxels.json", error);
    for (auto& [t, name] : pendingDrops_) {
        voxels.Entry("\"" + t->name + "\"");
        t->dropItem = GetItem(name);
        if (!t->dropItem) return voxels.Fail("dropItem names the unknown item \"" + name + "\"");
    }
    pendingDrops_.clear();
    return true;
}

bool Content::ReadBiomes(const std::string& folder, std::string& error) {
    Reader r(folder, "biomes.json", error);
    json root;
    const json* list = nullptr;
    if (!r.Open(root) || !r.List(root, "biomes", list)) return false;
    auto voxel = [&](const json& o, const char* key, const VoxelType*& out, bool required) {
        std::string name;
        if (!r.Text(o, key, name, required)) return false;
        if (name.empty()) return true;
        out = GetVoxelType(name);
        return out || r.Fail(std::string("\"") + key + "\" names the unknown voxel type \"" + name + "\"");
    };
    for (size_t i = 0; i < list->size(); ++i) {
        const json& e = (*list)[i];
        r.Entry(i, e);
        if (!e.is_object()) return r.Fail("must be an object");
        auto b = std::make_unique<Biome>();
        b->index = int(i);
        if (!r.Text(e, "name", b->name, true) || !voxel(e, "dirt", b->dirt, true) ||
            !r.Int(e, "dirtDepth", b->dirtDepth, 0, 32))
            return false;
        if (GetBiome(b->name)) return r.Fail("the name is used twice");
        auto top = e.find("top");
        if (top == e.end() || !top->is_array() || top->empty()) return r.Fail("needs the list \"top\"");
        for (auto& g : *top) {
            Biome::Ground ground;
            if (!g.is_object() || !voxel(g, "voxel", ground.voxel, true) ||
                !r.Float(g, "weight", ground.weight))
                return g.is_object() ? false : r.Fail("\"top\" entries must be objects");
            if (ground.weight <= 0) return r.Fail("\"top\" weights must be above 0");
            b->top.push_back(ground);
        }
        if (auto t = e.find("trees"); t != e.end()) {
            std::string shape = "round";
            if (!t->is_object() || !r.Float(*t, "density", b->treeDensity) ||
                !voxel(*t, "wood", b->treeWood, true) || !voxel(*t, "leaves", b->treeLeaves, false) ||
                !r.Int(*t, "minHeight", b->treeMinHeight, 1, 12) ||
                !r.Int(*t, "maxHeight", b->treeMaxHeight, 1, 12) || !r.Text(*t, "shape", shape))
                return t->is_object() ? false : r.Fail("\"trees\" must be an object");
            if (b->treeMaxHeight < b->treeMinHeight) return r.Fail("\"trees\" maxHeight is below minHeight");
            if (shape == "round")
                b->treeShape = Biome::TreeShape::Round;
            else if (shape == "palm")
                b->treeShape = Biome::TreeShape::Palm;
            else if (shape == "cone")
                b->treeShape = Biome::TreeShape::Cone;
            else if (shape == "column")
                b->treeShape = Biome::TreeShape::Column;
            else
                return r.Fail("unknown tree shape \"" + shape + "\"");
        }
        if (auto p = e.find("plants"); p != e.end()) {
            if (!p->is_array()) return r.Fail("\"plants\" must be a list");
            for (auto& pe : *p) {
                Biome::Plant plant;
                if (!pe.is_object() || !voxel(pe, "voxel", plant.voxel, true) ||
                    !r.Float(pe, "density", plant.density))
                    return pe.is_object() ? false : r.Fail("\"plants\" entries must be objects");
                b->plants.push_back(plant);
            }
        }
        biomes_.push_back(std::move(b));
    }
    return true;
}

bool Content::ReadTerrain(const std::string& folder, std::string& error) {
    Reader r(folder, "terrain.json", error);
    json root;
    const json* steps = nullptr;
    const json* bands = nullptr;
    if (!r.Open(root)) return false;
    TerrainSettings& t = terrain_;
    int seed = 1;
    std::string stone = "Stone", water = "Water", bedrock = "Bedrock", beach = "beach", mountain = "mountain";
    if (!r.Int(root, "seed", seed, 0, 0x7FFFFFFF) || !r.Int(root, "waterLevel", t.waterLevel, -1000, 1000) ||
        !r.Int(root, "seaFloor", t.seaFloor, -1000, 1000) ||
        !r.Int(root, "beachHeight", t.beachHeight, 0, 100) ||
        !r.Int(root, "mountainHeight", t.mountainHeight, 0, 1000) ||
        !r.Float(root, "moistureScale", t.moistureScale) || !r.Int(root, "treeCell", t.treeCell, 2, 16) ||
        !r.Text(root, "stone", stone) || !r.Text(root, "water", water) || !r.Text(root, "bedrock", bedrock) ||
        !r.Text(root, "beachBiome", beach) || !r.Text(root, "mountainBiome", mountain) ||
        !r.List(root, "steps", steps) || !r.List(root, "moisture", bands))
        return false;
    t.seed = uint32_t(seed);
    t.stone = GetVoxelType(stone);
    t.water = GetVoxelType(water);
    t.bedrock = GetVoxelType(bedrock);
    t.beach = GetBiome(beach);
    t.mountain = GetBiome(mountain);
    if (!t.stone || !t.water || !t.bedrock)
        return r.Fail("stone, water or bedrock names an unknown voxel type");
    if (!t.water->isWater()) return r.Fail("the water voxel type must have the water render type");
    if (!t.beach || !t.mountain) return r.Fail("beachBiome or mountainBiome names an unknown biome");
    for (size_t i = 0; i < steps->size(); ++i) {
        const json& e = (*steps)[i];
        r.Entry("step " + std::to_string(i));
        if (!e.is_object()) return r.Fail("must be an object");
        TerrainStep s;
        std::string op;
        int stepSeed = 0;
        if (!r.Text(e, "operation", op, true) || !r.Float(e, "param", s.param) ||
            !r.Float(e, "param2", s.param2) || !r.Int(e, "octaves", s.octaves, 1, 8) ||
            !r.Int(e, "seed", stepSeed, 0, 0x7FFFFFFF))
            return false;
        s.seed = uint32_t(stepSeed);
        if (op == "Constant")
            s.operation = TerrainOperation::Constant;
        else if (op == "Noise")
            s.operation = TerrainOperation::Noise;
        else if (op == "Mountains")
            s.operation = TerrainOperation::Mountains;
        else if (op == "IslandShape")
            s.operation = TerrainOperation::IslandShape;
        else
            return r.Fail("unknown operation \"" + op + "\"");
        t.steps.push_back(s);
    }
    for (size_t i = 0; i < bands->size(); ++i) {
        const json& e = (*bands)[i];
        r.Entry("moisture band " + std::to_string(i));
        std::string name;
        float above = -2;
        if (!e.is_object()) return r.Fail("must be an object");
        if (!r.Text(e, "biome", name, true) || !r.Float(e, "above", above)) return false;
        const Biome* b = GetBiome(name);
        if (!b) return r.Fail("names the unknown biome \"" + name + "\"");
        t.moistureBands.emplace_back(b, above);
    }
    if (t.moistureBands.empty()) return r.Fail("needs at least one moisture band");
    return true;
}

}  // namespace gh
