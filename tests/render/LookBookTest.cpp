// The looks file: the game's own file reads whole, a look is found by template, name or tag, and
// a bad entry is refused naming it.
#include "platform/render/LookBook.h"

#include <gtest/gtest.h>

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/TemplateRegistry.h"
#include "tests/support/QuietOptions.h"

namespace gh {
namespace {

TEST(LookBookTest, TheGamesLooksReadAndAreFoundByTemplateNameOrTag) {
    std::string error;
    std::shared_ptr<LookBook> book = LookBook::Load(GH_CONTENT_DIR, error);
    ASSERT_TRUE(book) << error;
    // Find and Spawn need live objects, so the test runs a whole runtime; the scope comes after it
    // and so ends before it.
    Runtime rt(test::QuietOptions("looks"));
    RuntimeScope scope(rt);
    // The registered builder adds nothing to the object, so the look can't come from anything it
    // builds.
    rt.templates().Register("Crab", [](SceneObject&) {});
    SceneObject* crab = rt.templates().Spawn("Crab");
    ASSERT_TRUE(crab);
    const Look* look = book->Find(*crab);
    ASSERT_TRUE(look);
    // Both lookups return the same pointer, so they lead to one shared entry and not to two equal
    // copies.
    EXPECT_EQ(look, book->ByName("Crab"));
    SceneObject& player = rt.scene().CreateObject("Character 2");
    // The tag differs from the object's name, "Character 2", so a look found here comes by the
    // tag.
    player.SetTag("Player");
    const Look* figure = book->Find(player);
    ASSERT_TRUE(figure);
    EXPECT_EQ(
        std::count_if(figure->parts.begin(), figure->parts.end(), [](const BoxPart& p) { return p.holds; }),
        1)
        << "one hand holds the hand item";
    // An object that matches no look gets null, not a fallback figure.
    EXPECT_FALSE(book->Find(rt.scene().CreateObject("Rock")));
    // An item's look serves its template (a pickup) and its name (a hand object made without one).
    EXPECT_TRUE(book->ByName("Items/Pistol"));
    // Pointers are compared, and two nulls would be equal too; the check before this one rules
    // that out.
    EXPECT_EQ(book->ByName("Items/Pistol"), book->Find(rt.scene().CreateObject("Pistol")));
}

TEST(LookBookTest, ABadEntryIsRefusedNamingIt) {
    // A valid hand item without the outer braces, so each case below can join it to its own looks
    // and fail by the looks alone.
    const std::string hand = R"("handItem": {"parts": [{"size": [1, 1, 1]}]})";
    struct Case {
        // The JSON text of the looks list, and a piece of the error that must name the entry and
        // what is wrong with it.
        std::string looks, mentions;
    };
    // The parts come first: a zero side, two numbers for three, a colour above 1, words for
    // numbers, no parts. Then the naming: none, two kinds at once, a number among names, an empty
    // list. Last, a name used twice, where the error must give Box, the repeated one, and not
    // Crate.
    const Case cases[] = {
        {R"([{"name": "Box", "parts": [{"size": [1, 0, 1]}]}])", "Box: \"size\""},
        {R"([{"name": "Box", "parts": [{"size": [1, 1]}]}])", "Box: \"size\""},
        {R"([{"name": "Box", "parts": [{"size": [1, 1, 1], "colour": [2, 0, 0]}]}])", "Box: \"colour\""},
        {R"([{"name": "Box", "parts": [{"size": [1, 1, 1], "colour": "red"}]}])", "Box: \"colour\""},
        {R"([{"name": "Box", "parts": [{"size": [1, 1, 1], "at": "up"}]}])", "Box: \"at\""},
        {R"([{"name": "Box", "parts": []}])", "Box: wants a list"},
        {R"([{"parts": [{"size": [1, 1, 1]}]}])", "names templates"},
        {R"([{"name": "Box", "tag": "Box", "parts": [{"size": [1, 1, 1]}]}])", "names templates"},
        {R"([{"name": ["Box", 3], "parts": [{"size": [1, 1, 1]}]}])", "names templates"},
        {R"([{"name": [], "parts": [{"size": [1, 1, 1]}]}])", "names templates"},
        {R"([{"name": "Box", "parts": [{"size": [1, 1, 1]}]}, {"name": ["Crate", "Box"], "parts": [{"size": [1, 1, 1]}]}])",
         "Box has two looks"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so a message left by an earlier one can't satisfy the
        // check.
        std::string error;
        const nlohmann::json doc = nlohmann::json::parse("{" + hand + R"(, "looks": )" + c.looks + "}");
        EXPECT_FALSE(LookBook::Parse(doc, error)) << c.looks;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(LookBook::Parse(nlohmann::json::parse(R"({"looks": []})"), error)) << "no hand item";
    // The same empty list passes once the hand item is there, so the refusal above was for the
    // hand item.
    EXPECT_TRUE(LookBook::Parse(nlohmann::json::parse("{" + hand + R"(, "looks": []})"), error)) << error;
}

}  // namespace
}  // namespace gh
