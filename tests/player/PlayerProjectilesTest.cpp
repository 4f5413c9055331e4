// The server's judgement of a player's shots: honest ones fly, the rest are refused with at most
// one warning a second and change nothing.
#include <gtest/gtest.h>

#include "combat/BombExploder.h"
#include "combat/NetworkArrow.h"
#include "combat/NetworkItem.h"
#include "platform/engine/Input.h"
#include "platform/net/MemoryNetwork.h"
#include "platform/voxel/LocalInventory.h"
#include "tests/combat/ProjectileFixture.h"

namespace gh::test {
namespace {

// Sends arrow and bomb commands directly from client 0's player, then counts the projectiles on
// the server and the refusals in its log. The fixture hovers the player at a known spot with a bow
// in hand, so that each claim can be written as an offset from its feet. Cases first wait for more
// than a second and clear the log, because a warning held back by the limit would look like a
// missing one. The lag test works the other way round: it plays with real button presses over a
// slow link and expects no refusal at all.
class PlayerProjectilesTest : public ProjectileFixture {
protected:
    // Feet position of the hovering player, from which the offsets in the cases are measured.
    Vec3 hover;

    void SetUp() override {
        ProjectileFixture::SetUp();
        hover = Sky();
        Hover(hover);
        Hold("Bow");
    }
    // Names the item to the server directly, without the inventory, and steps a few frames so that
    // the next shot is judged with the new item in hand.
    void Hold(const char* item) {
        {
            RuntimeScope scope(game.client(0));
            game.Own(0)->CmdSetHandItem(int32_t(ItemKind::Model), item);
        }
        game.Step(3);
    }
    // Several shots side by side, 0.1 apart, so the arrows never meet each other.
    void SpawnArrow(const Vec3& pos, const Quat& rot, const char* item, int times = 1) {
        {
            RuntimeScope scope(game.client(0));
            // All the commands are sent before any frame is stepped, so they reach the server as
            // one burst, which the rate test depends on.
            for (int i = 0; i < times; ++i)
                game.Own(0)->CmdSpawnArrow(pos + Vec3(0.1f * float(i), 0, 0), rot, item);
        }
        game.Step(2);
    }
    // A line counts only if it is a warning that holds both the command's name and "refused", so
    // unrelated warnings do not disturb the numbers.
    int Warnings(const char* command = "CmdSpawnArrow") {
        int n = 0;
        for (const LogLine& l : game.server().log().Recent())
            n += l.level == LogLevel::Warning && l.text.find(command) != std::string::npos &&
                 l.text.find("refused") != std::string::npos;
        return n;
    }
};

TEST_F(PlayerProjectilesTest, ArrowClaimsTheServerCannotVouchForAreRefused) {
    struct Case {
        const char* name;
        Vec3 offset;  // from the hovering player's feet
        // A length other than 1 is accepted as long as there is a direction in it: Quat(3, 0, 0,
        // 0) is the identity three times too long and must fly with length 1. Length 0 gives no
        // direction and is refused.
        Quat rotation;
        const char* item;
        const char* hold;
        // Also settles the warnings: a shot that flies must log none, a refused one exactly one.
        bool flies;
    };
    const Quat ahead = math::Identity();
    const Case cases[] = {
        {"from the hand", {0.3f, 1.4f, 0.4f}, ahead, "Bow", "Bow", true},
        {"unnormalised rotation", {0.3f, 1.4f, 0.4f}, Quat(3, 0, 0, 0), "Bow", "Bow", true},
        {"beyond reach", {0, 1.4f, 8}, ahead, "Bow", "Bow", false},
        {"rotation of no length", {0.3f, 1.4f, 0.4f}, Quat(0, 0, 0, 0), "Bow", "Bow", false},
        {"unknown item", {0.3f, 1.4f, 0.4f}, ahead, "Slingshot", "Bow", false},
        {"no bow in hand", {0.3f, 1.4f, 0.4f}, ahead, "Bow", "Sword_Curved", false},
    };
    for (const Case& c : cases) {
        Hold(c.hold);
        game.StepSeconds(1.1f);  // a fresh second for the warning
        game.server().log().ClearRecent();
        // Arrows from earlier cases may still exist, so the check is on the difference and not on
        // the total.
        const size_t before = Count<NetworkArrow>(game.server());
        SpawnArrow(hover + c.offset, c.rotation, c.item);
        EXPECT_EQ(Count<NetworkArrow>(game.server()), before + (c.flies ? 1 : 0)) << c.name;
        EXPECT_EQ(Warnings(), c.flies ? 0 : 1) << c.name;
        if (c.flies) {
            RuntimeScope scope(game.server());
            // The newest arrow is taken to be the last in the list, as an arrow from an earlier
            // case may come before it.
            NetworkArrow* arrow = game.server().scene().FindComponents<NetworkArrow>(true).back();
            EXPECT_NEAR(glm::length(arrow->transform().rotation()), 1, 1e-4f) << c.name;
            EXPECT_EQ(game.OnServer(0)->lastUsedItemName.get(), "Bow");
        }
    }
}

TEST_F(PlayerProjectilesTest, AtMostTenArrowsASecondWithOneWarning) {
    game.StepSeconds(2);
    game.server().log().ClearRecent();
    const size_t before = Count<NetworkArrow>(game.server());
    // The 25 arrows lie 0.1 apart from -1.2 to +1.2 around the player, so all of them start near
    // it and only the rate can be the reason for a refusal. Ten fly, and the other fifteen share
    // one warning.
    SpawnArrow(hover + Vec3(-1.2f, 1.4f, 0.4f), math::Identity(), "Bow", 25);
    EXPECT_EQ(Count<NetworkArrow>(game.server()), before + 10);
    EXPECT_EQ(Warnings(), 1);
    game.StepSeconds(1);
    // Counted afresh, because the number of arrows may have changed during the second that passed.
    const size_t later = Count<NetworkArrow>(game.server());
    SpawnArrow(hover + Vec3(0.3f, 1.4f, 0.4f), math::Identity(), "Bow");
    EXPECT_EQ(Count<NetworkArrow>(game.server()), later + 1);
}

TEST_F(PlayerProjectilesTest, BombThrowsTheServerCannotVouchForAreRefused) {
    struct Case {
        const char* name;
        Vec3 offset;  // from the hovering player's feet
        // Only the direction matters, not its length: the accepted throw has length 3 and still
        // leaves at speed 15. A zero vector has no direction and is refused.
        Vec3 direction;
        ItemKind kind;
        const char* item;
        bool thrown;
    };
    const Case cases[] = {
        {"from the hand", {0.3f, 1.4f, 0.5f}, {0, 0, 3}, ItemKind::Model, "Bomb", true},
        {"beyond reach", {0, 1.4f, 9}, {0, 0, 1}, ItemKind::Model, "Bomb", false},
        {"direction of no length", {0.3f, 1.4f, 0.5f}, {0, 0, 0}, ItemKind::Model, "Bomb", false},
        {"unknown item", {0.3f, 1.4f, 0.5f}, {0, 0, 1}, ItemKind::Model, "Grenade", false},
        {"wrong kind", {0.3f, 1.4f, 0.5f}, {0, 0, 1}, ItemKind::Voxel, "Bomb", false},
    };
    for (const Case& c : cases) {
        game.StepSeconds(1.1f);
        game.server().log().ClearRecent();
        const size_t before = Count<BombExploder>(game.server());
        {
            RuntimeScope scope(game.client(0));
            // The kind is sent as a plain number beside the name, and both must fit: "Bomb" sent
            // as a voxel is refused although the name is known.
            game.Own(0)->CmdThrowBomb(hover + c.offset, c.direction, int32_t(c.kind), c.item);
        }
        game.Step(2);
        EXPECT_EQ(Count<BombExploder>(game.server()), before + (c.thrown ? 1 : 0)) << c.name;
        EXPECT_EQ(Warnings("CmdThrowBomb"), c.thrown ? 0 : 1) << c.name;
        if (c.thrown) {
            RuntimeScope scope(game.server());
            BombExploder* bomb = game.server().scene().FindComponents<BombExploder>(true).back();
            EXPECT_NEAR(glm::length(bomb->object().GetComponent<NetworkItem>()->initialVelocity), 15, 1e-4f)
                << c.name;
            EXPECT_EQ(game.OnServer(0)->lastUsedItemName.get(), "Bomb");
        }
    }
}

TEST(ProjectileLagTest, HonestShotsAndThrowsOverASlowLinkAreNeverRefused) {
    PlayerCluster game{1};
    // The delay is 0.12 s plus up to 0.06 s, so 120 to 180 ms. It is set before joining, so the
    // join runs over the slow link as well.
    game.net().network().link = MemoryLinkSettings{0.12f, 0.06f, 0};  // 150 ms, give or take 30
    ASSERT_TRUE(game.JoinAll(3000));
    game.StepSeconds(2);
    {
        RuntimeScope scope(game.client(0));
        NetworkPlayer* p = game.Own(0);
        p->fpController->flying = true;
        p->fpController->MoveTo(p->transform().position() + Vec3(0, 30, 0));
    }
    game.StepSeconds(1);
    game.server().log().ClearRecent();
    // The highest number seen at one time, since projectiles can be gone again by the end. Without
    // them the test would also pass if nothing had ever been fired.
    int arrows = 0, bombs = 0;
    for (const char* weapon : {"Bow", "Bomb"}) {
        {
            RuntimeScope scope(game.client(0));
            LocalInventory* inventory = game.Own(0)->localInventory;
            const auto& items = inventory->GetPlayerItems();
            // Selecting through the inventory sends the hand change over the slow link too, and
            // the attacks begin without waiting for it.
            for (size_t k = 0; k < items.size(); ++k)
                if (items[k].item->name == weapon) inventory->SetSelectedItemIndex(int(k));
        }
        // Strafing to and fro at flying speed while pressing attack.
        for (int second = 0; second < 12; ++second) {
            // Seconds 0 and 1 go one way, 2 and 3 the other, so twelve seconds make three full
            // rounds and the player stays near where it began.
            game.client(0).input().SetAxis("Horizontal", second % 4 < 2 ? 1.0f : -1.0f);
            // Down for one frame and up for the next makes 30 presses in 60 frames, far more than
            // the ten arrows a second the server accepts, so the owner's side has to hold back the
            // surplus itself.
            for (int frame = 0; frame < 60; frame += 2) {
                game.client(0).input().Press("Button1");
                game.Step(1);
                game.client(0).input().Release("Button1");
                game.Step(1);
                RuntimeScope scope(game.server());
                arrows =
                    std::max(arrows, int(game.server().scene().FindComponents<NetworkArrow>(true).size()));
                bombs = std::max(bombs, int(game.server().scene().FindComponents<BombExploder>(true).size()));
            }
        }
    }
    game.client(0).input().SetAxis("Horizontal", 0);
    // Lets the last shots, up to 180 ms under way, arrive and be judged before the log is read.
    game.StepSeconds(1);
    EXPECT_GT(arrows, 0);
    EXPECT_GT(bombs, 0);
    EXPECT_FALSE(game.server().log().Contains(LogLevel::Warning, "refused"));
}

}  // namespace
}  // namespace gh::test
