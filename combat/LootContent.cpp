/*
 * Turns the loot file of a content folder into checked tables and later resolves their rows to
 * item definitions. Load passes the rows of a table through ReadRow and gives up on the whole file
 * at the first fault, so a caller gets complete tables or null. Rows keep item names until Table
 * looks them up in the content it is handed, so one loaded set can serve different contents.
 */
#include "combat/LootContent.h"

#include <nlohmann/json.hpp>

#include "platform/engine/Log.h"
#include "platform/voxel/Content.h"
#include "world/ContentFile.h"

namespace gh {

namespace {
using json = nlohmann::json;

// Stops at the first fault: the comma expression stores the reason in why and then yields false.
// The row may be partly filled by then, so the caller must drop it.
bool ReadRow(const json& r, LootContent::Row& row, std::string& why) {
    if (!r.is_object()) return why = "a row must be an object", false;
    if (!r.contains("item") || !r["item"].is_string() || r["item"].get<std::string>().empty())
        return why = "a row needs the name of its \"item\"", false;
    row.item = r["item"].get<std::string>();
    if (!r.contains("probability") || !r["probability"].is_number())
        return why = "row \"" + row.item + "\" needs a \"probability\" 0..1", false;
    row.probability = r["probability"].get<float>();
    // The negated form also refuses a NaN, which fails both comparisons; 0 and 1 themselves pass.
    if (!(row.probability >= 0 && row.probability <= 1))
        return why = "the probability of \"" + row.item + "\" lies outside 0..1", false;
    for (auto [key, field] :
         {std::pair{"minAmount", &row.minAmount}, std::pair{"maxAmount", &row.maxAmount}}) {
        if (!r.contains(key) || !r[key].is_number_integer())
            return why = "row \"" + row.item + "\" needs a whole \"" + key + "\"", false;
        *field = r[key].get<int>();
    }
    // Equal amounts are allowed: 3 and 3 fix the quantity at 3, while 4 and 2 are refused.
    if (row.minAmount < 0 || row.maxAmount < row.minAmount)
        return why = "the amounts of \"" + row.item + "\" must satisfy 0 <= minAmount <= maxAmount", false;
    return true;
}
}  // namespace

std::shared_ptr<LootContent> LootContent::Load(const std::string& folder, std::string& error) {
    const std::string path = folder + "/" + kFileName;
    json list;
    if (!ReadContentList(path, "lootTables", list, error)) return nullptr;
    auto content = std::make_shared<LootContent>();
    for (size_t i = 0; i < list.size(); ++i) {
        const json& t = list[i];
        std::string why;
        std::string name = t.is_object() ? t.value("name", std::string()) : std::string();
        std::vector<Row> rows;
        // An entry that is not an object was given an empty name above, so it is reported here
        // too.
        if (name.empty())
            why = "a table needs a \"name\"";
        else if (content->tables_.count(name))
            why = "the name \"" + name + "\" is used twice";
        else if (!t.contains("rows") || !t["rows"].is_array())
            why = "table \"" + name + "\" needs a list \"rows\"";
        else
            for (const json& r : t["rows"]) {
                Row row;
                // A failed row has filled why, which the check after the loop turns into the
                // error.
                if (!ReadRow(r, row, why)) break;
                rows.push_back(std::move(row));
            }
        if (!why.empty()) {
            // The index counts from 0, so the second entry of the list is reported as table 1.
            error = path + ": table " + std::to_string(i) + ": " + why;
            return nullptr;
        }
        content->tables_[name] = std::move(rows);
    }
    return content;
}

std::shared_ptr<LootContent> LootContent::ForFolder(const std::string& folder) {
    return LoadOncePerFolder<LootContent>(folder, "the loot tables");
}

std::vector<Loot> LootContent::Table(const std::string& name, const Content& content) const {
    std::vector<Loot> out;
    auto it = tables_.find(name);
    if (it == tables_.end()) return out;
    for (const Row& row : it->second) {
        const ItemDef* item = content.GetItem(row.item);
        if (!item) {
            LogWarning("loot table \"" + name + "\" names the unknown item \"" + row.item + "\"");
            continue;
        }
        // The result holds the bare pointer from GetItem, so it is usable only while that
        // definition lives.
        out.push_back(Loot{item, row.probability, row.minAmount, row.maxAmount});
    }
    return out;
}

}  // namespace gh
