#pragma once
// The loot tables as data: named lists of rows (item name, probability, amounts) read from
// "loot.json" in the content folder. Rows name items; Table resolves them in a world's content.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "combat/Loot.h"

namespace gh {

class Content;

class LootContent {
public:
    static constexpr const char* kFileName = "loot.json";

    struct Row {
        std::string item;
        float probability = 0;
        int minAmount = 0, maxAmount = 0;
    };

    // Null with `error` naming the file and the entry when the file cannot be read.
    static std::shared_ptr<LootContent> Load(const std::string& folder, std::string& error);
    // The content folder's tables, read once per process; null (logged) when unreadable.
    static std::shared_ptr<LootContent> ForFolder(const std::string& folder);

    bool HasTable(const std::string& name) const { return tables_.count(name) != 0; }
    // The named table with its items found in `content`; a row whose item the content does not
    // know is left out with a warning. An unknown table is empty.
    std::vector<Loot> Table(const std::string& name, const Content& content) const;

private:
    std::map<std::string, std::vector<Row>> tables_;
};

}  // namespace gh
