// Bot scripts: what a script says, the mistakes refused with their line, and a scripted bot
// driving its player through input on a client whose pivot differs from the server's.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "app/BotScript.h"
#include "app/ScriptedBot.h"
#include "combat/NetworkItem.h"
#include "combat/Pickups.h"
#include "creatures/NetworkPig.h"
#include "platform/engine/Log.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/NetworkManager.h"
#include "platform/voxel/FirstPersonController.h"
#include "platform/voxel/LocalInventory.h"
#include "tests/world/PlayerCluster.h"

namespace gh::test {
namespace {

using Kind = BotCommand::Kind;

// Parses a script the test takes to be valid. A refusal fails the test with the parser's own
// message but does not stop it, so the caller still gets whatever was read.
BotScript Parsed(const std::string& text) {
    std::istringstream in(text);
    BotScript s;
    std::string error;
    EXPECT_TRUE(BotScript::Parse(in, s, error)) << error;
    return s;
}

// The indexes below count commands, not lines: the comment and the blank line at the top yield
// none, so "wait 1.5" is c[0] and the four hunts at the end are c[28] to c[31].
TEST(BotScriptTest, ReadsEveryCommandSkippingCommentsAndBlankLines) {
    BotScript s = Parsed(
        "# a walk\n\nwait 1.5\nlook 90 -10  # right, a little down\nlookat 1 2 3\nlookat Player2\n"
        "walk 1 -0.5 2\ngoto 10 -4\ngoto Player1 5\njump\nsprint on\nselect Pistol\nselect 3\nunselect\n"
        "attack\nbuild 2\nfly\ndrop\nthrow\nuse\nchat hello # all\nrespawn\nsnapshot\r\ntnt\n"
        "screenshot shots/beach.png # after the walk\n"
        "lookat creature\nlookat creature NetworkPig\ngoto creature NetworkCrab 12 4.5\ngoto creature 5\n"
        "probe 1 -2 3.5\nhunt\nhunt NetworkPig\nhunt NetworkCrab 20\nhunt 15\n");
    const auto& c = s.commands();
    ASSERT_EQ(c.size(), 32u);
    // The four hunts cover each mix of optional arguments: none, a species, a species with a time,
    // and a time alone. A lone number such as 15 must be read as seconds and leave the species
    // empty.
    for (size_t i = 28; i < 32; ++i) EXPECT_EQ(c[i].kind, Kind::Hunt);
    EXPECT_EQ(c[28].text, "");
    EXPECT_FLOAT_EQ(c[28].seconds, BotScript::kHuntDefaultSeconds);
    EXPECT_EQ(c[29].text, "NetworkPig");
    EXPECT_EQ(c[30].text, "NetworkCrab");
    EXPECT_FLOAT_EQ(c[30].seconds, 20);
    EXPECT_EQ(c[31].text, "");
    EXPECT_FLOAT_EQ(c[31].seconds, 15);
    EXPECT_EQ(c[25].kind, Kind::GotoCreature);
    EXPECT_EQ(c[25].text, "NetworkCrab");
    // "goto creature NetworkCrab 12 4.5" gives the time and then the arrival distance. "goto
    // creature 5" names neither species nor distance, so its text stays empty and its distance is
    // the default.
    EXPECT_FLOAT_EQ(c[25].seconds, 12);
    EXPECT_FLOAT_EQ(c[25].c, 4.5f);
    EXPECT_FLOAT_EQ(c[26].c, BotScript::kArriveDistance);
    EXPECT_EQ(c[26].text, "");
    EXPECT_FLOAT_EQ(c[26].seconds, 5);
    EXPECT_EQ(c[21].kind, Kind::Tnt);
    EXPECT_EQ(c[22].kind, Kind::Screenshot);
    // The remark after the path is cut off, unlike the one in the chat line.
    EXPECT_EQ(c[22].text, "shots/beach.png");
    EXPECT_EQ(c[23].kind, Kind::LookAtCreature);
    EXPECT_EQ(c[23].text, "");
    EXPECT_EQ(c[24].kind, Kind::LookAtCreature);
    EXPECT_EQ(c[24].text, "NetworkPig");
    EXPECT_EQ(c[27].kind, Kind::Probe);
    EXPECT_FLOAT_EQ(c[27].c, 3.5f);
    EXPECT_EQ(c[0].kind, Kind::Wait);
    EXPECT_EQ(c[0].line, 3);
    EXPECT_FLOAT_EQ(c[0].seconds, 1.5f);
    EXPECT_EQ(c[1].kind, Kind::Look);
    EXPECT_FLOAT_EQ(c[1].b, -10);
    EXPECT_EQ(c[2].kind, Kind::LookAtPoint);
    EXPECT_EQ(c[3].kind, Kind::LookAtPlayer);
    EXPECT_EQ(c[3].text, "Player2");
    EXPECT_FLOAT_EQ(c[4].b, -0.5f);
    EXPECT_EQ(c[5].kind, Kind::GotoPoint);
    // Both numbers of "goto 10 -4" are coordinates, which leaves the time at its default; after a
    // player's name, as in c[6], the one number is the time.
    EXPECT_FLOAT_EQ(c[5].seconds, BotScript::kGotoDefaultSeconds);
    EXPECT_EQ(c[6].kind, Kind::GotoPlayer);
    EXPECT_FLOAT_EQ(c[6].seconds, 5);
    EXPECT_TRUE(c[8].on);
    EXPECT_EQ(c[9].text, "Pistol");
    // A number after select goes into index, while a name such as Pistol goes into text.
    EXPECT_EQ(c[10].index, 3);
    EXPECT_FLOAT_EQ(c[13].seconds, 2);
    EXPECT_EQ(c[17].kind, Kind::Use);
    EXPECT_EQ(c[18].text, "hello # all");  // a chat line keeps its whole text
    // This command's line ends in a carriage return and a newline, and the carriage return must
    // not spoil the word.
    EXPECT_EQ(c[20].kind, Kind::Snapshot);
}

TEST(BotScriptTest, AMistakeIsRefusedWithItsLine) {
    // The entries cover unknown words, missing and surplus arguments, words where numbers belong,
    // and numbers that are out of range or not finite. Some differ only slightly from accepted
    // lines: walk takes 1 and -0.5 in the test above but refuses 2 here, and a creature goto takes
    // a distance of 4.5 but not 99.
    for (const char* bad : {"dance",
                            "wait",
                            "wait -1",
                            "wait x",
                            "wait 1e9",
                            "look 10",
                            "look 0 95",
                            "walk 2 0 1",
                            "walk 1 0",
                            "goto 1",
                            "sprint maybe",
                            "select -2",
                            "jump now",
                            "chat",
                            "attack 1 2",
                            "lookat 1 2",
                            "wait nan",
                            "screenshot",
                            "screenshot a.png b.png",
                            "lookat creature NetworkPig 2",
                            "goto creature NetworkPig 2 3 4",
                            "goto creature NetworkPig 2 99",
                            "probe 1 2",
                            "hunt NetworkPig 2 3",
                            "hunt NetworkPig soon",
                            "hunt -1",
                            "hunt 1 2"}) {
        std::istringstream in(std::string("wait 1\n# fine\n") + bad + "\n");
        BotScript s;
        std::string error;
        EXPECT_FALSE(BotScript::Parse(in, s, error)) << bad;
        // A search from the back that may start no later than 0 can match only at the very
        // beginning, so this checks the prefix of the message.
        EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << bad << ": " << error;
    }
}

// Holds a joined session of two clients. Each test drives client 0 with a bot and uses client 1 as
// the other player or as an observer. The helpers call BeforeFrame ahead of each step, so the bot
// has acted before the frame that is to carry it out.
class ScriptedBotTest : public ::testing::Test {
protected:
    PlayerCluster game{2};
    void SetUp() override {
        ASSERT_TRUE(game.JoinAll());
        game.StepSeconds(1.5f);  // the ground is ready and the controllers run
    }
    // Steps the whole time at 60 frames to the second, even when the script ends early: 2 seconds
    // are 120 frames.
    void Run(ScriptedBot& bot, float seconds) {
        for (int f = 0; f < int(seconds * 60); ++f) {
            bot.BeforeFrame();
            game.Step(1);
        }
    }
    // Returns as soon as the script is done or when the time is up. The two look the same from
    // here, so callers check scriptDone themselves.
    void RunToEnd(ScriptedBot& bot, float mostSeconds) {
        for (int f = 0; f < int(mostSeconds * 60) && !bot.scriptDone(); ++f) {
            bot.BeforeFrame();
            game.Step(1);
        }
    }
    // The other player stands a few steps from the first, on whatever ground is there.
    std::string MoveOtherNearby() {
        // Copied out of the first client's scope, because the move below has to run under the
        // second client's runtime.
        Vec3 start;
        {
            RuntimeScope scope(game.client(0));
            start = game.Own(0)->transform().position();
        }
        std::string name;
        {
            RuntimeScope scope(game.client(1));
            name = game.Own(1)->playerName.get();
            // The offset of 6 and 4 is about 7.2 units over the ground, and the 2 units of height
            // keep the player from being set into rising terrain; it comes down during the second
            // stepped below.
            game.Own(1)->fpController->MoveTo(start + Vec3(6, 2, 4));
        }
        game.StepSeconds(1);
        return name;
    }
};

TEST_F(ScriptedBotTest, LooksWalksAndSelectsThroughItsPlayersInput) {
    // One snapshot before the walk and one after it let the test measure the walk alone. The short
    // wait gives the selection time to take effect before the second.
    BotScript script = Parsed("look 90 20\nsnapshot\nwalk 1 0 1\nselect Pistol\nwait 0.2\nsnapshot\n");
    ScriptedBot bot(game.client(0), &script);
    Run(bot, 2);
    ASSERT_TRUE(bot.scriptDone());
    nlohmann::json shots = bot.Snapshots();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_NEAR(shots[0]["yaw"].get<float>(), 90, 0.5f);
    {
        RuntimeScope scope(game.client(0));
        Vec3 f = game.Own(0)->cam->transform().forward();
        // The forward vector has length 1, so the arcsine of its height is the pitch in radians,
        // and the factor turns it into degrees: a height of 0.342 gives 20.
        EXPECT_NEAR(std::asin(f.y) * 57.29578f, 20, 0.5f);  // pitch up is positive
    }
    // Snapshots hold a position as an array of three numbers; this turns it back into a vector.
    auto at = [](const nlohmann::json& s) {
        return Vec3(s["position"][0].get<float>(), s["position"][1].get<float>(),
                    s["position"][2].get<float>());
    };
    Vec3 moved = at(shots[1]) - at(shots[0]);
    EXPECT_GT(moved.x, 2);  // yaw 90 faces +x
    EXPECT_LT(std::fabs(moved.z), 0.5f);
    EXPECT_EQ(shots[1]["handItem"]["name"], "Pistol");
    EXPECT_EQ(shots[1]["handItem"]["kind"], "Model");
    EXPECT_EQ(shots[1]["scriptLine"], 6);
    EXPECT_EQ(shots[1]["health"], 100);
    EXPECT_EQ(shots[1]["score"], 0);
    // The starting stacks are not listed; entries appear only for what has changed since, and
    // selecting the pistol uses nothing up.
    EXPECT_TRUE(shots[1]["inventory"].empty());
    // The other client sees the move and the pistol.
    game.Step(20);
    // A bot without a script, never given a frame here, serves only to read the second client's
    // report.
    ScriptedBot watcher(game.client(1), nullptr);
    nlohmann::json seen = watcher.Fields()["players"];
    // Two players are in the game and one is listed, so the report leaves out the observer's own.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["name"], game.Own(0)->playerName.get());
    EXPECT_EQ(seen[0]["handItem"]["name"], "Pistol");
    EXPECT_NEAR(seen[0]["position"][0].get<float>(), at(shots[1]).x, 0.5f);
}

TEST_F(ScriptedBotTest, ChatReachesTheOtherBotsReport) {
    BotScript script = Parsed("chat ahoy there\nchat /time\nwait 0.2\n");
    ScriptedBot talker(game.client(0), &script);
    Run(talker, 1);
    ScriptedBot listener(game.client(1), nullptr);
    // The whole list is compared, so this also shows that "/time" did not reach the other player
    // as chat.
    EXPECT_EQ(listener.Fields()["chat"],
              nlohmann::json::array({game.Own(0)->playerName.get() + ": ahoy there"}));
    EXPECT_TRUE(talker.Fields()["chat"].empty());  // not echoed to its sender
}

TEST_F(ScriptedBotTest, GoesToAPlayerAndLooksAtItsHead) {
    const std::string other = MoveOtherNearby();
    // The goto has 20 seconds and the run below 25, which leaves time for the look and the
    // snapshot.
    BotScript script = Parsed("goto " + other + " 20\nlookat " + other + "\nwait 0.1\nsnapshot\n");
    ScriptedBot bot(game.client(0), &script);
    RunToEnd(bot, 25);
    ASSERT_TRUE(bot.scriptDone());
    RuntimeScope scope(game.client(0));
    Vec3 me = game.Own(0)->transform().position();
    Vec3 them = game.CopyOf(game.client(0), 1)->transform().position();
    // Only the flat distance counts, since the two may stand on ground of different height.
    EXPECT_LT(glm::length(Vec3(me.x - them.x, 0, me.z - them.z)), 2.5f);
    Transform& eye = game.Own(0)->cam->transform();
    Vec3 toHead =
        glm::normalize(game.CopyOf(game.client(0), 1)->cameraAnchor->transform().position() - eye.position());
    // For unit vectors a product above 0.999 means that the view is less than about 2.6 degrees
    // off the head.
    EXPECT_GT(glm::dot(eye.forward(), toHead), 0.999f);
}

TEST_F(ScriptedBotTest, RightOverThePlayerItGoesToItStepsDownFirst) {
    // A pillar five voxels high beside the other player, and the bot on top of it.
    const std::string other = MoveOtherNearby();
    Vec3 pillarTop;
    {
        RuntimeScope scope(game.server());
        VoxelWorld* w = PlayerCluster::Voxels(game.server());
        const Vec3 ground = w->ToVoxel(game.OnServer(1)->transform().position());
        // The centre of the voxel column one step along x from the other player: ground.x 10.3
        // gives floor(11.3) + 0.5 = 11.5.
        Vec3 column(std::floor(ground.x + 1) + 0.5f, 0, std::floor(ground.z) + 0.5f);
        // Half a voxel above the terrain height is the centre of the first block, and the loop
        // stacks the other four on it.
        column.y = w->GetTerrainHeight(column) + 0.5f;
        for (int h = 0; h < 5; ++h)
            ASSERT_TRUE(w->PlaceVoxel(column + Vec3(0, float(h), 0), w->content().GetVoxelType("Stone")));
        // The fifth block's centre is 4 above the first, so 4.5 is its top face, where the bot is
        // to stand.
        pillarTop = w->ToScene(column + Vec3(0, 4.5f, 0));
    }
    game.StepSeconds(1);
    {
        RuntimeScope scope(game.client(0));
        // Set slightly above the top face, so that the player does not start inside the stone.
        game.Own(0)->fpController->MoveTo(pillarTop + Vec3(0, 0.1f, 0));
    }
    game.StepSeconds(1);
    BotScript script = Parsed("goto " + other + " 20\n");
    ScriptedBot bot(game.client(0), &script);
    RunToEnd(bot, 25);
    ASSERT_TRUE(bot.scriptDone());
    RuntimeScope scope(game.client(0));
    const Vec3 me = game.Own(0)->transform().position();
    const Vec3 them = game.CopyOf(game.client(0), 1)->transform().position();
    // On top of the pillar the bot is already close in flat distance, so that check alone could
    // pass without any movement. The heights have to show that it came down.
    EXPECT_LT(me.y, pillarTop.y - 2) << "still on the pillar";
    EXPECT_LT(std::abs(me.y - them.y), BotScript::kAboveTarget);
    EXPECT_LT(glm::length(Vec3(me.x - them.x, 0, me.z - them.z)), 2.5f);
}

TEST_F(ScriptedBotTest, DropsThrowsAndDrinksThroughItsPlayersInventory) {
    {
        RuntimeScope scope(game.server());
        // Low enough for a whole potion to count: 40 + 50 = 90 stays under the full 100, so a
        // second drink would show too.
        game.OnServer(0)->health = 40;
    }
    // The second use comes when the bones have just been dropped and no potion is in the hand. It
    // must change nothing and only leave the warning checked below.
    BotScript script =
        Parsed("select HealthPotion\nuse\nselect Meat\nthrow\nselect Bone\ndrop\nuse\nwait 0.2\n");
    ScriptedBot bot(game.client(0), &script);
    RunToEnd(bot, 2);
    ASSERT_TRUE(bot.scriptDone());
    {
        RuntimeScope scope(game.server());
        EXPECT_EQ(game.OnServer(0)->health.get(), 90);  // one potion of 50
        std::map<std::string, float> lying;
        for (NetworkItem* p : game.server().scene().FindComponents<NetworkItem>(true))
            lying[p->itemDef->name] = p->quantity.get();
        // Drop lays down the whole stack as one pickup, while throw parts with a single piece.
        EXPECT_EQ(lying, (std::map<std::string, float>{{"Bone", PlayerItems::kStackSize}, {"Meat", 1}}));
    }
    EXPECT_TRUE(game.client(0).log().Contains(LogLevel::Warning, "no potion in the hand"));
    // Stays in force to the end of the test, because VoxelWorld::instance() below has to give this
    // client's world.
    RuntimeScope scope(game.client(0));
    LocalInventory& inventory = *game.Own(0)->localInventory;
    VoxelWorld* w = VoxelWorld::instance();
    EXPECT_EQ(inventory.GetItemQuantity(w->FindItem("Bone")), 0);
    EXPECT_EQ(inventory.GetItemQuantity(w->FindItem("Meat")), PlayerItems::kStackSize - 1);
    EXPECT_EQ(inventory.GetItemQuantity(w->FindItem("HealthPotion")), PlayerItems::kStackSize - 1);
    // The report counts the unlimited stacks from their start: one used, one collected (as a
    // pickup delivers it), none left.
    {
        // A nested scope: the server is current only inside this block, and the client is again
        // afterwards.
        RuntimeScope server(game.server());
        game.OnServer(0)->AddItem(1, ItemKind::Model, "Arrow");
    }
    // The arrow is added on the server and takes some frames to reach the client, so the test
    // waits until the stack has grown past its starting size.
    ASSERT_TRUE(game.StepUntil(
        [&] { return inventory.GetItemQuantity(w->FindItem("Arrow")) > PlayerItems::kStackSize; }, 60));
    EXPECT_EQ(bot.Fields()["inventory"],
              nlohmann::json({{"Arrow", 1}, {"Bone", 0}, {"HealthPotion", -1}, {"Meat", -1}}));
}

TEST_F(ScriptedBotTest, ReportsTheCreaturesItShowsNearbyAndLooksAtTheNearestOfASpecies) {
    Vec3 me;
    {
        RuntimeScope scope(game.client(0));
        me = game.Own(0)->transform().position();
    }
    auto spawn = [&](const char* name, const Vec3& offset) {
        RuntimeScope scope(game.server());
        VoxelWorld* voxels = GameCluster::Voxels(game.server());
        // The offset is applied in the scene and the height is then replaced by the terrain's, so
        // each creature starts on the ground however the land rises there.
        Vec3 at = voxels->ToVoxel(me + offset);
        at.y = voxels->GetTerrainHeight(at);
        SceneObject* o = game.server().templates().Spawn(name, voxels->ToScene(at));
        NetworkManager::Instance()->Spawn(o);
    };
    spawn("Pig", Vec3(6, 0, 3));
    // The crab is about 3.6 units away and the nearer pig about 6.7. The pig is spawned first, so
    // a report in spawning order would fail the check for nearest first.
    spawn("Crab", Vec3(-3, 0, 2));
    spawn("Pig", Vec3(70, 0, 0));  // beyond the report's 60 units
    {
        RuntimeScope scope(game.server());
        // About 11.3 units off over the ground and so within the report's reach, unlike the bone
        // at 65.
        Pickups::Drop("Meat", me + Vec3(-8, 1, -8), math::Identity(), 2);
        Pickups::Drop("Bone", me + Vec3(0, 1, 65), math::Identity(), 1);  // too far
    }
    game.StepSeconds(0.5f);
    BotScript script = Parsed("lookat creature NetworkPig\nwait 0.1\n");
    ScriptedBot bot(game.client(0), &script);
    Run(bot, 0.5f);
    nlohmann::json seen = bot.Fields()["creatures"];
    // Two entries, not three: the far pig must be missing. The dumped report goes into the failure
    // message.
    ASSERT_EQ(seen.size(), 2u) << seen.dump(1);
    EXPECT_EQ(seen[0]["species"], "NetworkCrab");  // nearest first
    EXPECT_EQ(seen[0]["screenName"], "Crab");
    EXPECT_EQ(seen[0]["health"], 40);
    EXPECT_EQ(seen[0]["weapon"], "");
    EXPECT_EQ(seen[1]["species"], "NetworkPig");
    EXPECT_EQ(seen[1]["health"], 60);
    EXPECT_NE(seen[0]["id"], seen[1]["id"]);
    nlohmann::json lying = bot.Fields()["pickups"];
    ASSERT_EQ(lying.size(), 1u) << lying.dump(1);
    EXPECT_EQ(lying[0]["item"], "Meat");
    EXPECT_EQ(lying[0]["quantity"], 2);
    RuntimeScope scope(game.client(0));
    Vec3 pig(seen[1]["position"][0].get<float>(), seen[1]["position"][1].get<float>(),
             seen[1]["position"][2].get<float>());
    Transform& eye = game.Own(0)->cam->transform();
    // The heading is compared over the ground alone and the height of the aim only by its sign,
    // because the bot does not aim at the reported position itself.
    Vec3 toPig = pig - eye.position();
    Vec3 f = eye.forward();
    // Facing the pig, aimed a little above its feet.
    EXPECT_GT(glm::dot(glm::normalize(Vec2(f.x, f.z)), glm::normalize(Vec2(toPig.x, toPig.z))), 0.999f);
    EXPECT_LT(f.y, 0);
}

TEST_F(ScriptedBotTest, SwingsASwordAtTheCreatureItLooksAtUntilItDies) {
    NetworkPig* pig = nullptr;
    {
        RuntimeScope scope(game.server());
        VoxelWorld* voxels = GameCluster::Voxels(game.server());
        // About 2.7 units from the player, so the goto has only a short way to cover.
        Vec3 at = voxels->ToVoxel(game.OnServer(0)->transform().position() + Vec3(2.5f, 0, 1));
        at.y = voxels->GetTerrainHeight(at);
        SceneObject* o = game.server().templates().Spawn("Pig", voxels->ToScene(at));
        NetworkManager::Instance()->Spawn(o);
        pig = o->GetComponent<NetworkPig>();
        pig->huntBiome = nullptr;  // it has nowhere to run, so it stands where it is
    }
    // The pointer is the server's pig, whose health is the one checked at the end, so the script
    // waits until that pig is ready.
    ASSERT_TRUE(game.StepUntil([&] { return pig->isReady; }, 600));
    // Two blows with 1.2 seconds between them, and a fresh look before the second to correct the
    // aim. The last look is meant to fail: it accepts living creatures only, so its warning shows
    // that the client knows of the death too.
    BotScript script = Parsed(
        "select Sword_Straight\ngoto creature NetworkPig 5\nlookat creature NetworkPig\nattack\nwait 1.2\n"
        "lookat creature NetworkPig\nattack\nwait 0.5\nlookat creature NetworkPig\n");
    ScriptedBot bot(game.client(0), &script);
    Run(bot, 3);
    EXPECT_FALSE(pig->isAlive()) << pig->healthValue();
    EXPECT_TRUE(bot.scriptDone());
    EXPECT_TRUE(game.client(0).log().Contains(LogLevel::Warning, "no living creature NetworkPig"));
}

// A hunter judges its blows against the ground it shows, so here every peer shares one pivot.
class HuntingBotTest : public ::testing::Test {
protected:
    // Static, because it is called to build game while the fixture is still being constructed.
    static GameClusterOptions SamePivots() {
        GameClusterOptions o;
        o.clients = 1;
        return o;
    }
    PlayerCluster game{SamePivots()};
    void SetUp() override {
        ASSERT_TRUE(game.JoinAll());
        game.StepSeconds(1.5f);
    }
};

TEST_F(HuntingBotTest, HuntsAFleeingPigDownAndSeesItsMeatAndItsBodyGo) {
    NetworkPig* pig = nullptr;
    NetworkId id = 0;
    {
        RuntimeScope scope(game.server());
        VoxelWorld* voxels = GameCluster::Voxels(game.server());
        Vec3 at = voxels->ToVoxel(game.OnServer(0)->transform().position() + Vec3(9, 0, 5));
        at.y = voxels->GetTerrainHeight(at);
        SceneObject* o = game.server().templates().Spawn("Pig", voxels->ToScene(at));
        NetworkManager::Instance()->Spawn(o);
        pig = o->GetComponent<NetworkPig>();
        // It runs about the ground it stands on, whatever the biome there.
        pig->huntBiome = voxels->GetBiome(at);
        // Kept apart from the pointer, since the pig is destroyed before the test ends and must
        // not be read through pig after that.
        id = pig->networkId();
    }
    ASSERT_TRUE(game.StepUntil([&] { return pig->isReady; }, 600));
    Vec3 from;
    {
        // It has seen the hunter coming and is off already.
        RuntimeScope scope(game.server());
        from = pig->transform().position();
        const Vec3 hunter = game.OnServer(0)->transform().position();
        // How far its flight takes it straight away from the hunter.
        auto away = [&] {
            // The part of the flight that leads straight away from the hunter: the product of both
            // directions over the length of the first. With out (3, 4) and run (6, 8) it is (18 +
            // 32) / 5 = 10; a flight towards the hunter comes out negative.
            Vec3 out = from - hunter, run = pig->destination - from;
            return (out.x * run.x + out.z * run.z) / math::FlatLength(out);
        };
        pig->FindPlayer(30);
        // The destination is random, so it is drawn again until it leads at least 10 units away,
        // at most 50 times. The asserts after it keep an unlucky draw from looking like a failed
        // hunt.
        for (int i = 0; i < 50 && away() < 10; ++i) pig->FleeToRandomPosition();
        ASSERT_EQ(pig->mobState, MobState::Fleeing);
        ASSERT_GE(away(), 10);
    }
    // The snapshot comes straight after the hunt to catch the body still lying there. The wait of
    // 13 seconds then keeps the bot running until the body has sunk and the report can mark it as
    // removed.
    BotScript script = Parsed("select Sword_Straight\nhunt NetworkPig 40\nsnapshot\nwait 13\n");
    ScriptedBot bot(game.client(0), &script);
    // At most 60 seconds of frames: the hunt may take 40 and the wait takes 13, which leaves 7
    // over.
    for (int f = 0; f < 60 * 60 && !bot.scriptDone(); ++f) {
        bot.BeforeFrame();
        game.Step(1);
    }
    ASSERT_TRUE(bot.scriptDone());
    nlohmann::json hunts = bot.Fields()["hunts"];
    ASSERT_EQ(hunts.size(), 1u);
    const nlohmann::json& h = hunts[0];
    // The hunt is the script's second line; the record also names the creature it chased, so the
    // id must be the one spawned above.
    EXPECT_EQ(h["line"], 2);
    EXPECT_EQ(h["species"], "NetworkPig");
    EXPECT_EQ(h["id"], id);
    EXPECT_TRUE(h["dead"].get<bool>()) << h.dump();
    EXPECT_EQ(h["leftBehind"], nlohmann::json::array({"Meat"})) << h.dump();
    EXPECT_LT(h["seconds"].get<float>(), 40);
    const nlohmann::json& fell = h["position"];
    // More than 3 units over the ground from where the pig stood shows that it ran and was chased,
    // not struck on the spot.
    EXPECT_GT(std::hypot(fell[0].get<float>() - from.x, fell[2].get<float>() - from.z), 3) << h.dump();
    // Just after the kill the body still lies there; once sunk it is gone here and on the server.
    const nlohmann::json shown = bot.Snapshots()[0]["creatures"];
    bool shownDead = false;
    // Looks for the hunted pig by its id and with no health left, since a creature that was merely
    // nearby would prove nothing.
    for (const nlohmann::json& c : shown) shownDead |= c["id"] == id && c["health"].get<int>() <= 0;
    EXPECT_TRUE(shownDead) << shown.dump();
    EXPECT_TRUE(h["removed"].get<bool>());
    RuntimeScope scope(game.server());
    EXPECT_EQ(game.server().scene().FindComponents<NetworkPig>(true).size(), 0u);
}

TEST_F(HuntingBotTest, AHurtHunterDrinksAPotionAndHoldsItsSwordAgain) {
    {
        RuntimeScope scope(game.server());
        game.OnServer(0)->health = 30;
    }
    // The health was lowered on the server; this gives it time to reach the client, where the bot
    // runs.
    game.StepSeconds(0.2f);
    // No pig is spawned, so the hunt lasts its full second without a chase and the drink is all
    // that happens in it.
    BotScript script = Parsed("select Sword_Straight\nhunt NetworkPig 1\n");
    ScriptedBot bot(game.client(0), &script);
    // 90 frames are 1.5 seconds, half a second more than the hunt may take.
    for (int f = 0; f < 90 && !bot.scriptDone(); ++f) {
        bot.BeforeFrame();
        game.Step(1);
    }
    game.StepSeconds(0.2f);
    RuntimeScope scope(game.client(0));
    EXPECT_EQ(game.Own(0)->health.get(), 80);  // one potion of 50, once
    // The potion had to be taken in hand to be drunk, so this shows that the bot selected the
    // sword again afterwards.
    EXPECT_EQ(bot.Fields()["handItem"]["name"], "Sword_Straight");
    EXPECT_EQ(bot.Fields()["inventory"]["HealthPotion"], -1);
}

TEST_F(ScriptedBotTest, AHuntWithNothingToChaseEndsAtItsTimeWithAWarning) {
    BotScript script = Parsed("hunt NetworkPanther 1.5\n");
    ScriptedBot bot(game.client(0), &script);
    // Runs for half a second longer than the hunt's 1.5, so the script must have ended by its own
    // limit.
    Run(bot, 2);
    ASSERT_TRUE(bot.scriptDone());
    nlohmann::json h = bot.Fields()["hunts"];
    ASSERT_EQ(h.size(), 1u);
    EXPECT_FALSE(h[0]["dead"].get<bool>());
    // A hunt that never found a creature is still recorded, with 0 in place of an id.
    EXPECT_EQ(h[0]["id"], 0);
    EXPECT_TRUE(
        game.client(0).log().Contains(LogLevel::Warning, "no living creature NetworkPanther to hunt"));
}

}  // namespace
}  // namespace gh::test
