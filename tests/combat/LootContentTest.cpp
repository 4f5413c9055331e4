// Loot tables as data: the shipped tables name items the content knows, and a malformed file is
// refused with the file and the table named.
#include <gtest/gtest.h>

#include <fstream>

#include "combat/LootContent.h"
#include "platform/engine/Log.h"
#include "tests/support/SourceContent.h"
#include "tests/support/TempDir.h"

namespace gh::test {
namespace {

// Checks loot tables at the two points where they can go wrong. Loading refuses a file whose
// structure or numbers are bad, returning null and an error text. Resolving a table against the
// content comes later, in Table(), and there an unknown item costs only its own row and leaves a
// warning in the log. The tests therefore clear the recent log just before the Table() calls they
// judge.
TEST(LootContentTest, TheShippedTablesNameOnlyKnownItems) {
    std::shared_ptr<Content> content = SourceContent();
    std::shared_ptr<LootContent> loot = LootContent::ForFolder(content->folder());
    ASSERT_TRUE(loot);
    Log::Current().ClearRecent();
    for (const char* table : {"Chest", "Skeleton", "Cannibal", "Pig", "Crab"}) {
        ASSERT_TRUE(loot->HasTable(table)) << table;
        EXPECT_FALSE(loot->Table(table, *content).empty()) << table;
    }
    // A table with one unknown item among good ones would still not be empty, so the log is what
    // shows it. One check after the loop covers all five tables.
    EXPECT_FALSE(Log::Current().Contains(LogLevel::Warning, "unknown item"));
}

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
// before Load reads it.
std::shared_ptr<LootContent> LoadText(const TempDir& dir, const std::string& text, std::string& error) {
    std::ofstream(dir.File(LootContent::kFileName)) << text;
    return LootContent::Load(dir.path(), error);
}

TEST(LootContentTest, AMalformedFileIsRefusedNamingWhatIsWrong) {
    const std::string row = R"({"item": "Bone", "probability": 0.5, "minAmount": 1, "maxAmount": 2})";
    struct Case {
        std::string text;
        const char* error;
    };
    for (
        const Case& c : std::vector<Case>{
            {"[]", "expected an object"},
            {R"({"lootTables": [{"rows": []}]})", "needs a \"name\""},
            {R"({"lootTables": [{"name": "A", "rows": []}, {"name": "A", "rows": []}]})", "used twice"},
            {R"({"lootTables": [{"name": "A"}]})", "needs a list \"rows\""},
            {R"({"lootTables": [{"name": "A", "rows": [{"probability": 1, "minAmount": 1, "maxAmount": 1}]}]})",
             "needs the name"},
            {R"({"lootTables": [{"name": "A", "rows": [{"item": "Bone", "probability": 1.5, "minAmount": 1,
                 "maxAmount": 1}]}]})",
             "outside 0..1"},
            {R"({"lootTables": [{"name": "A", "rows": [{"item": "Bone", "probability": 1, "minAmount": 1.5,
                 "maxAmount": 2}]}]})",
             "whole \"minAmount\""},
            {R"({"lootTables": [{"name": "A", "rows": [{"item": "Bone", "probability": 1, "minAmount": 3,
                 "maxAmount": 2}]}]})",
             "minAmount <= maxAmount"},
        }) {
        SCOPED_TRACE(c.text);
        // A new folder for each case, so that none can read the file of the case before.
        TempDir dir;
        std::string error;
        EXPECT_FALSE(LoadText(dir, c.text, error));
        EXPECT_NE(error.find(LootContent::kFileName), std::string::npos) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // A row naming an item the world does not know is left out of the table, with a warning.
    TempDir dir;
    std::string error;
    // Two rows go in: the valid Bone row and one for "Spoon". The file is well formed, so loading
    // must succeed.
    auto loot = LoadText(dir,
                         R"({"lootTables": [{"name": "A", "rows": [)" + row +
                             R"(, {"item": "Spoon", "probability": 1, "minAmount": 1, "maxAmount": 1}]}]})",
                         error);
    ASSERT_TRUE(loot) << error;
    Log::Current().ClearRecent();
    const std::vector<Loot> rows = loot->Table("A", *SourceContent());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].minAmount, 1);
    EXPECT_EQ(rows[0].maxAmount, 2);
    EXPECT_TRUE(Log::Current().Contains(LogLevel::Warning, "\"Spoon\""));
    // Asking for a table the file lacks gives an empty list, not a failure.
    EXPECT_TRUE(loot->Table("B", *SourceContent()).empty());
}

}  // namespace
}  // namespace gh::test
