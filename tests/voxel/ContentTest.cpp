// The game content: what the game relies on is there, and broken files name the file and entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/voxel/Content.h"
#include "tests/support/TempDir.h"
#include "tests/voxel/VoxelFixture.h"

namespace gh {
namespace {

// ASSERT guards the lookups whose result is dereferenced later, EXPECT the plain existence checks,
// so one run lists all the missing names of a group instead of stopping at the first.
TEST(Content, HoldsWhatTheGameRelies) {
    auto c = test::SourceContent();
    ASSERT_TRUE(c);
    for (const char* name : {"JungleTopGrass",
                             "JungleTopGrassVine",
                             "JungleTop",
                             "JungleTop1",
                             "JungleDirt",
                             "VoxelRainforestDirt",
                             "VoxelForestTop",
                             "VoxelForestDirt",
                             "VoxelGrasslandTop",
                             "VoxelGrasslandDirt",
                             "VoxelBeachDirt",
                             "VoxelDesertDirt",
                             "VoxelBareTop",
                             "VoxelBareDirt",
                             "MountainTop",
                             "MountainTop1",
                             "MountainTop2",
                             "MountainDirt",
                             "MountainTopTwig",
                             "MountainTopPlant",
                             "MountainTopVines1",
                             "MountainTopVines3",
                             "MountainTopPrebbless",
                             "MountainTopFlowers1",
                             "Water",
                             "Sand",
                             "Stone",
                             "Wood",
                             "SacredStone",
                             "SacredTotem"})
        EXPECT_TRUE(c->GetVoxelType(name)) << name;
    EXPECT_TRUE(c->GetVoxelType("Water")->isWater());
    // Light has to get through these types, hence a bound on opacity rather than one exact value.
    // The ASSERT comes first because the next line reads through the pointer.
    for (const char* light : {"Leaves", "Grass", "TallGrass", "Fern", "FlowerRed"}) {
        ASSERT_TRUE(c->GetVoxelType(light)) << light;
        EXPECT_LT(c->GetVoxelType(light)->opacity, 5) << light;
    }
    EXPECT_TRUE(c->GetVoxelType("Grass")->isVegetation());
    EXPECT_FALSE(c->GetVoxelType("Grass")->solid);

    const ItemDef* tnt = c->GetItem("TNT");
    ASSERT_TRUE(tnt);
    EXPECT_EQ(tnt->kind, ItemKind::Voxel);
    // Pointers are compared, not names: the item must refer to the very type object that the
    // lookup by name returns.
    EXPECT_EQ(tnt->voxelType, c->GetVoxelType("TNT"));
    ASSERT_TRUE(c->GetItem("HandVoxel"));
    // Pairs of an item's name and the text its "weaponType" property must hold. The two are equal
    // in all ten rows today, but they are checked as separate values.
    const std::pair<const char*, const char*> weapons[] = {{"Pistol", "Pistol"},
                                                           {"Musket", "Musket"},
                                                           {"Musket_Blade", "Musket_Blade"},
                                                           {"Bow", "Bow"},
                                                           {"Arrow", "Arrow"},
                                                           {"Bone", "Bone"},
                                                           {"Fork", "Fork"},
                                                           {"Sword_Curved", "Sword_Curved"},
                                                           {"Sword_Straight", "Sword_Straight"},
                                                           {"Bomb", "Bomb"}};
    for (auto [item, type] : weapons) {
        const ItemDef* w = c->GetItem(item);
        ASSERT_TRUE(w) << item;
        EXPECT_EQ(w->GetPropertyText("weaponType"), type);
        EXPECT_GT(w->GetPropertyFloat("hitDelay"), 0) << item;
        EXPECT_GT(w->GetPropertyInt("hitDamage"), 0) << item;
    }
    EXPECT_GT(c->GetItem("Pistol")->GetPropertyFloat("hitRange"), 10);
    const ItemDef* bomb = c->GetItem("Bomb");
    EXPECT_EQ(bomb->GetPropertyInt("hitDamage"), 100);
    EXPECT_EQ(bomb->GetPropertyInt("hitDamageRadius"), 5);
    EXPECT_FLOAT_EQ(bomb->GetPropertyFloat("explosionDelay"), 4);
    EXPECT_GT(c->GetItem("HealthPotion")->GetPropertyInt("healthPoints"), 0);
    EXPECT_TRUE(c->GetItem("Meat"));

    // Every voxel type has its item, and the catalogue holds 219 items besides "TNT": the
    // player's stock puts TNT last, at the index the TNT button selects.
    for (size_t id = 1; id <= c->voxelTypeCount(); ++id) {
        // Ids run from 1 up to and including the count, so the loop starts at 1 and ends with <=.
        // With three types it visits 1, 2 and 3.
        const VoxelType* t = c->GetVoxelType(uint16_t(id));
        ASSERT_TRUE(t->item) << t->name;
        EXPECT_EQ(t->item->kind, ItemKind::Voxel);
        // This closes the circle from type to item and back to the same type object, so an item
        // shared by two types would fail for one of them.
        EXPECT_EQ(t->item->voxelType, t);
    }
    int others = 0;
    // TNT is skipped by name, so the count holds wherever it stands in the catalogue; its position
    // is not checked here. Adding or removing any other item in the content means changing the 219
    // as well.
    for (const ItemDef* item : c->catalogue()) others += item->name != "TNT" ? 1 : 0;
    EXPECT_EQ(others, 219);
    for (const char* biome : {"jungle", "beach", "mountain", "forest", "grassland", "desert", "bare"})
        EXPECT_TRUE(c->GetBiome(biome)) << biome;
}

// Each case copies the content folder, spoils one piece of text in one file, and expects loading
// to fail with an error that contains all of the case's mentions. Working on a copy leaves the
// source content as it is.
TEST(Content, ErrorsNameTheFileAndTheEntry) {
    struct Case {
        const char* file;
        // Literal text, not a pattern: spaces and quotes must match the file exactly. The first
        // occurrence is the one replaced, so the entry expected in the error is the one where that
        // text appears first.
        std::string from, to;
        // Substrings of the error, in any order. Quotes written inside a mention are part of what
        // must be found.
        std::vector<std::string> mentions;
    };
    // The cases cover different kinds of mistake: an unknown word, a name used twice (Sand renamed
    // to Stone gives two Stones), a reference that does not fit, a value of the wrong type, and
    // broken syntax. For the last one no entry can be named, so the file name is enough.
    const Case cases[] = {
        {"voxels.json",
         "\"renderType\": \"water\"",
         "\"renderType\": \"lava\"",
         {"voxels.json", "\"Water\"", "lava"}},
        {"voxels.json", "\"name\": \"Sand\"", "\"name\": \"Stone\"", {"voxels.json", "\"Stone\"", "twice"}},
        {"voxels.json",
         "\"promotesTo\": \"OakPlanks\"",
         "\"promotesTo\": \"Keep\"",
         {"voxels.json", "OakSlab", "Keep"}},
        {"items.json", "\"kind\": \"General\"", "\"kind\": \"Spoon\"", {"items.json", "\"Meat\"", "Spoon"}},
        {"items.json", "\"hitDamage\": 35", "\"hitDamage\": [35]", {"items.json", "\"Pistol\"", "hitDamage"}},
        {"biomes.json",
         "\"dirt\": \"JungleDirt\"",
         "\"dirt\": \"Mud2\"",
         {"biomes.json", "\"jungle\"", "Mud2"}},
        {"terrain.json",
         "\"operation\": \"IslandShape\"",
         "\"operation\": \"Volcano\"",
         {"terrain.json", "step 2", "Volcano"}},
        {"terrain.json", "{", "[", {"terrain.json"}},
    };
    for (const Case& c : cases) {
        // Made anew for every case, so the damage done by one case is not there in the next.
        test::TempDir dir;
        // The copy is flat, by file name alone. copy_file does not take directories, so this
        // relies on the content folder holding plain files.
        for (auto& e : std::filesystem::directory_iterator(GH_CONTENT_DIR))
            std::filesystem::copy_file(e.path(), dir.File(e.path().filename().string()));
        std::ifstream in(dir.File(c.file));
        // The extra parentheses around the first iterator are needed: without them the line would
        // declare a function named text instead of reading the file.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        size_t at = text.find(c.from);
        // When the content is reworded so that the text to replace is gone, the test stops here
        // and shows that text. Otherwise replace would be called with npos and throw.
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, c.from.size(), c.to);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before Load reads it. Opening it this way also empties the old contents first.
        std::ofstream(dir.File(c.file)) << text;
        std::string error;
        EXPECT_FALSE(Content::Load(dir.path(), error));
        for (const auto& m : c.mentions)
            EXPECT_NE(error.find(m), std::string::npos) << error << " lacks " << m;
    }
    std::string error;
    // A folder that does not exist must also end in an error, not a crash, and the message still
    // has to name a file that was looked for.
    EXPECT_FALSE(Content::Load("/nonexistent-folder", error));
    EXPECT_NE(error.find("voxels.json"), std::string::npos);
}

}  // namespace
}  // namespace gh
