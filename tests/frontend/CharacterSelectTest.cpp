// The character carousel: wrapping choices, the ring's turn, phrases, the template's numbers, and
// the chosen number reaching the server.
#include <gtest/gtest.h>

#include <memory>

#include "frontend/CharacterSelect.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Button.h"
#include "platform/engine/Input.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/engine/Text.h"
#include "platform/engine/Transform.h"
#include "tests/world/GameCluster.h"

namespace gh::test {
namespace {

// Opens the character carousel in a simulated game through its menu button, then drives it by its
// choice methods and the arrow key. The chosen number is read from
// CharacterSelect::selectedCharacter inside the client's RuntimeScope and changes at once, while
// the ring's angle catches up as frames are stepped. The last test makes its choice before joining
// and then looks at the player on the server, so the number has to travel with the join.
GameClusterOptions WithMenus() {
    GameClusterOptions o;
    o.menus = true;
    return o;
}

// Opens the carousel as the main panel's "CHARACTER" button does.
CharacterSelect* OpenCarousel(GameCluster& game, Runtime& rt) {
    // The menus get frames to start in before their button is looked up and pressed.
    game.Step(2);
    {
        RuntimeScope scope(rt);
        rt.scene().Find("MenuCanvas/MainPanel/Character")->GetComponent<Button>()->Press();
    }
    game.Step(1);
    return GameCluster::Find<CharacterSelect>(rt);
}

struct Carousel {
    // Declaration order matters: rt comes from game, and select is found by opening the carousel
    // with both.
    GameCluster game{WithMenus()};
    Runtime& rt = game.client(0);
    CharacterSelect* select = OpenCarousel(game, rt);
    float RingYaw() const { return select->charactersRoot->angles().y; }
};

TEST(CharacterSelectTest, ChoicesWrapAndTheRingTurnsADegreeAFrame) {
    Carousel c;
    RuntimeScope scope(c.rt);
    ASSERT_NE(c.select, nullptr);
    EXPECT_EQ(c.select->thisAnimators.size(), 4u);
    c.select->PreviousCharacter();
    EXPECT_EQ(CharacterSelect::selectedCharacter.get(), 3);
    // The wrap from 0 to 3 is one 40 degree step like the others, not a turn back past the choices
    // between.
    EXPECT_EQ(c.select->degrees, 40);
    // degrees is the target and is set at once; the ring follows by one degree a frame, so 39
    // frames leave it one short.
    for (int frame = 0; frame < 39; ++frame) c.rt.Step(1.0f / 60);
    EXPECT_NEAR(c.RingYaw(), 39, 0.05);
    c.rt.Step(1.0f / 60);
    EXPECT_NEAR(c.RingYaw(), 40, 0.05);
    c.select->NextCharacter();
    EXPECT_EQ(CharacterSelect::selectedCharacter.get(), 0);
    EXPECT_EQ(c.select->degrees, 0);
    // The arrow keys do the same.
    c.rt.input().Press("Right");
    c.rt.Step(1.0f / 60);
    EXPECT_EQ(CharacterSelect::selectedCharacter.get(), 1);
}

TEST(CharacterSelectTest, NavyCharactersSpeakNavyPhrasesAndPiratesPirates) {
    Carousel c;
    RuntimeScope scope(c.rt);
    // With one clip in each list the picked phrase cannot vary, so the clip's name tells which
    // list was used.
    c.select->navyPhrases = {std::make_shared<AudioClip>(AudioClip{"aye-aye", 1})};
    c.select->piratePhrases = {std::make_shared<AudioClip>(AudioClip{"arr", 1})};
    AudioSource& voice = *c.select->thisAudioSource.get();
    // A known start, so that the two steps below land on 1, a navy character, and 2, a pirate.
    CharacterSelect::selectedCharacter = 0;
    c.select->NextCharacter();  // 1
    EXPECT_EQ(voice.history().back().clip, "aye-aye");
    c.select->NextCharacter();  // 2
    EXPECT_EQ(voice.history().back().clip, "arr");
    c.select->piratePhrases.clear();
    c.select->buttonClick = std::make_shared<AudioClip>(AudioClip{"click", 0.1f});
    // Character 2 is still chosen and its list is now empty, so the button click is played
    // instead.
    c.select->PlaySoundEffect();
    EXPECT_EQ(voice.history().back().clip, "click");
}

TEST(CharacterSelectTest, TheChosenTemplatesNumbersShowAndTheNumberReachesTheServer) {
    GameCluster game(WithMenus());
    Runtime& client = game.client(0);
    CharacterSelect* select = OpenCarousel(game, client);
    {
        RuntimeScope scope(client);
        // Two steps from 0 choose number 2, the number that the template name at the end must
        // carry.
        CharacterSelect::selectedCharacter = 0;
        select->NextCharacter();
        select->NextCharacter();
        EXPECT_EQ(select->maxHealthDisplay->text, "100");
        EXPECT_EQ(select->walkSpeedDisplay->text, "5");
        EXPECT_FALSE(select->meleeDamageDisplay->text.empty());
    }
    ASSERT_TRUE(game.JoinAll());
    // Read from the server's runtime, not the client's, so the choice must have crossed the
    // connection to show up here.
    std::vector<NetworkPlayer*> players = GameCluster::Players(game.server());
    ASSERT_EQ(players.size(), 1u);
    ASSERT_NE(players[0]->object().sourceTemplate(), nullptr);
    EXPECT_EQ(players[0]->object().sourceTemplate()->name, "Player2");
}

}  // namespace
}  // namespace gh::test
