// The creatures' settings file: the shipped one, and bad files refused with the entry named.
#include <gtest/gtest.h>

#include <fstream>

#include "creatures/CreatureContent.h"
#include "tests/support/TempDir.h"

namespace gh::test {
namespace {

// Loads creature settings from a folder and checks either the settings or the error text that
// comes back in their place. The shipped content must load and keep rules that hold for each
// creature in it, while the broken samples are written to a temporary folder one at a time and
// must be refused. Load reports failure by an empty result and fills the error string passed to
// it.
TEST(CreatureContentTest, TheShippedCreaturesHaveHeadZonesThatHitHarder) {
    std::string error;
    auto content = CreatureContent::Load(GH_CONTENT_DIR, error);
    ASSERT_TRUE(content) << error;
    ASSERT_FALSE(content->creatures().empty());
    for (const CreatureSettings& c : content->creatures()) {
        SCOPED_TRACE(c.templateName);
        // Only the creatures that steer themselves leave the walkable ground.
        bool steers = c.species == "NetworkPiranha" || c.species == "NetworkParrot";
        // The flag must be the exact opposite of steering: set for a walker, clear for the piranha
        // and the parrot.
        EXPECT_NE(c.usesNavMesh, steers);
        bool head = false;
        // One zone that is both named "Head" and multiplies by more than 1 is enough; other zones
        // can't undo it.
        for (const HitZoneSettings& z : c.hitZones) head |= z.name == "Head" && z.damageMultiplier > 1;
        EXPECT_TRUE(head);
    }
}

TEST(CreatureContentTest, AMalformedEntryIsRefusedWithItsNumberAndTheReason) {
    // Entries are counted from 0, as the first reason shows. The last sample is wrong as a whole,
    // an object where the list belongs, so its reason names no entry.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"creatures": [{"species": "NetworkPig"}]})", "creature 0: needs a \"template\" name"},
        {R"({"creatures": [{"template": "Pig", "species": "NetworkDragon"}]})",
         "unknown species \"NetworkDragon\""},
        {R"({"creatures": [{"template": "Pig", "species": "NetworkPig", "settings": {"maxHealth": 1.5}}]})",
         "\"maxHealth\" must be a whole number"},
        {R"({"creatures": [{"template": "Pig", "species": "NetworkPig", "settings": {"updateInterval": 0}}]})",
         "\"updateInterval\" must be above 0"},
        {R"({"creatures": [{"template": "Pig", "species": "NetworkPig", "hitZones": [{"name": "Head"}]}]})",
         "needs a \"center\""},
        {R"({"creatures": [{"template": "S", "species": "NetworkSkeleton", "settings": {"meleeWeapons": ["Bone", 3]}}]})",
         "\"meleeWeapons\" must be a list of item names"},
        {R"({"creatures": [{"template": "Pig", "species": "NetworkPig", "spawner": 3}]})",
         "\"spawner\" must be a text"},
        {R"({"creatures": [{"template": "Pig", "species": "NetworkPig", "spawnBiomes": "beach"}]})",
         "\"spawnBiomes\" must be a list of biome names"},
        {R"({"creatures": {}})", "expected an object with a list \"creatures\""},
    };
    for (auto [text, reason] : cases) {
        SCOPED_TRACE(text);
        TempDir dir;
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before Load reads it.
        std::ofstream(dir.File(CreatureContent::kFileName)) << text;
        std::string error;
        EXPECT_FALSE(CreatureContent::Load(dir.path(), error));
        // The reason only has to occur somewhere in the message, which may carry more text around
        // it.
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace gh::test
