// Hits through hit zones, area damage, score, kill lines and the top-players table, with one
// server and clients whose voxel worlds all have different pivots.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/engine/Scene.h"
#include "platform/engine/SphereCollider.h"
#include "platform/engine/TemplateRegistry.h"
#include "tests/world/PlayerCluster.h"
#include "world/LoudSound.h"

namespace gh::test {
namespace {

// A creature as the routing sees it: health, score values and the noises it heard.
class TestCreature : public Component, public ILivingEntity {
public:
    // GetHealthPercentage divides by this starting value, so the two must change together.
    int health = 30;
    int noises = 0;
    int disengaged = 0;
    TestCreature() {
        RegisterMethod("NotifyLoudSound", [this](const MethodArg& a) {
            // The pointer form of any_cast gives null for another type instead of throwing, so
            // only a LoudSound payload is counted.
            if (std::any_cast<LoudSound>(&a)) ++noises;
        });
    }
    // Stops at zero, which isAlive reads as dead, however large the hit.
    void ReceiveDamage(int damage, ILivingEntity*) override { health = std::max(0, health - damage); }
    bool isAlive() const override { return health > 0; }
    float GetHealthPercentage() const override { return float(health) / 30; }
    Transform& GetTransform() override { return transform(); }
    void IncreaseScore(int) override {}
    void Disengage(ILivingEntity*) override { ++disengaged; }
    std::string GetScreenName() const override { return "Crab"; }
    // Hit and kill pay different amounts, so a score shows which of the two was credited.
    int GetScoreByHit() const override { return 10; }
    int GetScoreByKill() const override { return 100; }
};

// Joins two clients and keeps the server's own objects for both players. Tests act on these and
// then step the cluster when they want to see the result on a client.
class DamageRoutingTest : public ::testing::Test {
protected:
    PlayerCluster game{2};
    NetworkPlayer* a = nullptr;  // client 0's player on the server
    NetworkPlayer* b = nullptr;
    WorldState* world = nullptr;

    void SetUp() override {
        // A fatal failure here makes the test framework skip the test body, so the pointers below
        // are not used unset.
        ASSERT_TRUE(game.JoinAll());
        game.StepSeconds(1);
        a = game.OnServer(0);
        b = game.OnServer(1);
        ASSERT_TRUE(a && b);
        world = GameCluster::World(game.server());
    }
    std::vector<std::string> KillLines(int client) {
        std::vector<std::string> out;
        // Other console messages are left out, so tests can compare the whole list and notice a
        // duplicate line.
        for (const std::string& l : ConsoleLines(game.client(client)))
            if (l.find("was killed by") != std::string::npos) out.push_back(l);
        return out;
    }
};

TEST_F(DamageRoutingTest, ZoneMultiplierIsTruncatedAndAHitPaysTheTargetsScoreByHit) {
    RuntimeScope scope(game.server());
    NetworkDamageTaker* head = PlayerCluster::Zone(b, "Head");
    ASSERT_TRUE(head);
    ASSERT_FLOAT_EQ(head->damageMultiplier, 1.5f);
    int before = a->score.get();
    world->CharacterGetDamage(head, a, 7);  // 10.5 truncated to 10, half of it off the bar
    EXPECT_FLOAT_EQ(PlayerCluster::Health(b)->_can, 95);
    EXPECT_TRUE(b->isAlive());
    EXPECT_EQ(a->score.get(), before + b->GetScoreByHit());
    EXPECT_EQ(b->health.get(), 100);  // hits never lower the replicated health
    // Score changes reach the clients while the cluster steps; both the owner's player and the
    // other client's copy must follow.
    game.Step(5);
    EXPECT_EQ(game.Own(0)->score.get(), before + 20);
    EXPECT_EQ(game.CopyOf(game.client(1), 0)->score.get(), before + 20);
}

TEST_F(DamageRoutingTest, AreaDamageFallsOffLinearlyAndAnOwnBombHurtsAndPaysTheThrower) {
    RuntimeScope scope(game.server());
    const Vec3 centre(3, 30, -2);
    a->transform().SetPosition(centre);
    b->transform().SetPosition(centre + Vec3(5, 0, 0));
    int scoreA = a->score.get();
    world->AreaDamage(centre, 10, 100, a);
    // The first zone (the head, ×1.5) takes it; the bar loses half: 100 at the centre, 50 at half the radius.
    EXPECT_FLOAT_EQ(PlayerCluster::Health(a)->_can, 25);
    EXPECT_FLOAT_EQ(PlayerCluster::Health(b)->_can, 62.5f);
    EXPECT_EQ(a->score.get(), scoreA + 40);  // its own hit and b's

    b->transform().SetPosition(centre + Vec3(0, 0, 9.95f));  // 0.5 truncates to nothing
    // a still stands at the centre and is hit again, so the unchanged score below is a real case
    // of damage without credit.
    world->AreaDamage(centre, 10, 100, nullptr);
    EXPECT_FLOAT_EQ(PlayerCluster::Health(b)->_can, 62.5f);
    EXPECT_EQ(a->score.get(), scoreA + 40);  // a blast without a thrower credits nobody
}

TEST_F(DamageRoutingTest, KillingACreaturePaysItsScoreByKillAnnouncesNothingAndBlastsAlertIt) {
    RuntimeScope scope(game.server());
    SceneObject& crab = game.server().scene().CreateObject("Crab");
    TestCreature& creature = crab.AddComponent<TestCreature>();
    // The zone sits on a child object, so a hit has to find the creature on the parent.
    SceneObject& shell = game.server().scene().CreateObject("Shell", &crab);
    shell.AddComponent<SphereCollider>();
    NetworkDamageTaker& zone = shell.AddComponent<NetworkDamageTaker>();
    game.Step(1);
    world->RegisterMob(&creature);
    int before = a->score.get();
    world->CharacterGetDamage(&zone, a, 10);
    EXPECT_EQ(a->score.get(), before + 10);
    // 20 health is left after the first hit, so 25 kills. The total rises from 10 to 110: the
    // killing hit pays the kill score alone, not the hit score on top.
    world->CharacterGetDamage(&zone, a, 25);
    EXPECT_FALSE(creature.isAlive());
    EXPECT_EQ(a->score.get(), before + 110);
    world->CharacterGetDamage(&zone, a, 25);  // dead: absorbed
    EXPECT_EQ(a->score.get(), before + 110);
    // Gives a kill line time to arrive; without these frames an empty list would prove nothing.
    game.Step(5);
    EXPECT_TRUE(KillLines(0).empty());

    TestCreature& other = game.server().scene().CreateObject("Crab2").AddComponent<TestCreature>();
    world->RegisterMob(&other);
    world->NotifyShoot(Vec3(0), a);
    // The blast's radius is 5 and it lies 500 away, so hearing does not depend on the damage
    // radius. With the shot it makes two noises.
    world->AreaDamage(Vec3(500, 0, 0), 5, 10, a);  // far away: no damage, still heard
    EXPECT_EQ(other.noises, 2);
    EXPECT_EQ(creature.noises, 0);  // the dead hear nothing
    game.server().scene().Destroy(&crab);
    // The entry stays in the list after the object is destroyed, so code that walks the list must
    // test each one.
    EXPECT_FALSE(world->networkMobs.front());  // a destroyed creature reads as absent
}

TEST_F(DamageRoutingTest, ALethalHitPaysTheKillAndAnnouncesItOnceASecondHitGivesNothing) {
    {
        RuntimeScope scope(game.server());
        NetworkDamageTaker* body = PlayerCluster::Zone(b, "Body");
        int before = a->score.get();
        world->CharacterGetDamage(body, a, 250);
        EXPECT_FALSE(b->isAlive());
        // Killing a player pays 1000 in all, with no hit score added.
        EXPECT_EQ(a->score.get(), before + 1000);
        world->CharacterGetDamage(body, a, 250);
        EXPECT_EQ(a->score.get(), before + 1000);
    }
    game.Step(5);
    std::string line =
        "<color=yellow>" + b->playerName.get() + " was killed by " + a->playerName.get() + ".</color>";
    // Comparing with a one-element list also fails if the line arrives twice.
    for (int c = 0; c < 2; ++c) EXPECT_EQ(KillLines(c), std::vector<std::string>{line}) << c;
    // The victim's own screen shows the death; the top table marks it in red.
    EXPECT_TRUE(PlayerCluster::Health(game.Own(1))->isDead());
    // The search text ends at the colon, so the check does not depend on the victim's score.
    EXPECT_NE(game.Own(0)->topPlayers.get().find("<color=red>" + b->playerName.get() + ": "),
              std::string::npos);
}

TEST_F(DamageRoutingTest, ACreaturesKillIsAnnouncedAndEndsItsPursuitWithoutScore) {
    {
        RuntimeScope scope(game.server());
        TestCreature& crab = game.server().scene().CreateObject("Crab").AddComponent<TestCreature>();
        NetworkDamageTaker* legs = PlayerCluster::Zone(b, "Legs");
        world->MobDamagesPlayer(legs, &crab, 40);  // 30 off the bar: alive, nothing more
        // The zone turns 40 into 30 and half of that comes off the bar, which leaves 85.
        EXPECT_FLOAT_EQ(PlayerCluster::Health(b)->_can, 85);
        EXPECT_EQ(crab.disengaged, 0);
        int before = b->score.get();
        world->MobDamagesPlayer(legs, &crab, 400);
        EXPECT_FALSE(b->isAlive());
        EXPECT_EQ(crab.disengaged, 1);
        EXPECT_EQ(b->score.get(), before);
        world->MobDamagesPlayer(legs, &crab, 400);  // already dead: no second line
        // The creature is told to disengage by the killing hit alone; hits on a dead player do not
        // repeat it.
        EXPECT_EQ(crab.disengaged, 1);
    }
    game.Step(5);
    EXPECT_EQ(KillLines(0), std::vector<std::string>{"<color=yellow>" + b->playerName.get() +
                                                     " was killed by Crab.</color>"});
}

TEST_F(DamageRoutingTest, TopPlayersTableIsSortedByScoreAndNotResentWhenUnchanged) {
    RuntimeScope scope(game.server());
    a->score = 12;
    b->score = 3;
    world->RebuildTopPlayers();
    std::string expected =
        "<color=green>Top Players</color>\n" + a->playerName.get() + ": 12\n" + b->playerName.get() + ": 3\n";
    EXPECT_EQ(a->topPlayers.get(), expected);
    // Rebuilding sorts the world's own player list, not a copy, so its first entry is the leader.
    EXPECT_EQ(world->networkPlayers.front().get(), a);
    // A marker: any new send of the table would overwrite it, so finding it intact shows that
    // nothing was written.
    b->topPlayers = std::string("stale");
    world->RebuildTopPlayers();  // the same table: nobody is told again
    EXPECT_EQ(b->topPlayers.get(), "stale");
    b->score = 40;
    world->RebuildTopPlayers();
    EXPECT_EQ(world->networkPlayers.front().get(), b);
    // With a start position of 0, rfind can match only at the very beginning, so this tests that
    // the table starts with b's line.
    EXPECT_EQ(
        b->topPlayers.get().rfind("<color=green>Top Players</color>\n" + b->playerName.get() + ": 40\n", 0),
        0u);
}

TEST_F(DamageRoutingTest, PlayersWithEqualScoresKeepTheirPlaceSoTheTableDoesNotChange) {
    RuntimeScope scope(game.server());
    // Enough players for a sort to partition rather than insert.
    for (int i = 0; i < 40; ++i) {
        // These players have no client behind them, so the test puts them into the player list
        // itself.
        SceneObject* o = game.server().templates().Spawn("DefaultPlayer");
        ASSERT_TRUE(o);
        NetworkPlayer* p = o->GetComponent<NetworkPlayer>();
        p->playerName = "Extra" + std::to_string(i);
        // Only the scores 0, 1 and 2 occur, so long runs of players are tied. Their names differ,
        // and any swap within a run would change the table's text.
        p->score = i % 3;
        world->networkPlayers.push_back(p);
    }
    // The first rebuild settles the order; the second sorts a list already in order and must leave
    // ties where they are.
    world->RebuildTopPlayers();
    const std::string table = world->previousTopPlayers;
    b->topPlayers = std::string("stale");
    world->RebuildTopPlayers();
    EXPECT_EQ(world->previousTopPlayers, table);
    EXPECT_EQ(b->topPlayers.get(), "stale");  // nobody is told again
}

TEST(DamageRoutingSingleTest, OnePlayerMakesNoTable) {
    PlayerCluster game(1);
    ASSERT_TRUE(game.JoinAll());
    RuntimeScope scope(game.server());
    WorldState* world = GameCluster::World(game.server());
    // A marker that any rebuilt table would replace, so its survival shows that a single player
    // leaves the stored table alone.
    world->previousTopPlayers = "kept";
    world->RebuildTopPlayers();
    EXPECT_EQ(world->previousTopPlayers, "kept");
    EXPECT_EQ(game.OnServer(0)->topPlayers.get(), "");
}

TEST_F(DamageRoutingTest, AClientsCommandsReachOnlyItsOwnPlayer) {
    {
        RuntimeScope scope(game.server());
        // Neither value is what a respawn sets (score 0, health 100), so a command that got
        // through would show.
        a->score = 50;
        a->health = 40;
    }
    game.Step(5);
    {
        RuntimeScope scope(game.client(1));
        // Client 1's copy of client 0's player: commands sent through it must not take effect on
        // the server.
        NetworkPlayer* othersCopy = game.CopyOf(game.client(1), 0);
        othersCopy->CmdResetScore();
        othersCopy->CmdRespawn();
    }
    game.Step(5);
    EXPECT_EQ(a->score.get(), 50);
    EXPECT_EQ(a->health.get(), 40);
    {
        RuntimeScope scope(game.client(0));
        // The same command from the owning client does take effect, which shows that the refusal
        // above came from ownership and not from a command that does nothing.
        game.Own(0)->CmdRespawn();
    }
    game.Step(5);
    EXPECT_EQ(a->score.get(), 0);
    EXPECT_EQ(a->health.get(), 100);
}

}  // namespace
}  // namespace gh::test
