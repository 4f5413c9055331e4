// The creature base in a server and a client: start-up on walkable ground, the tick, the
// state-change rule, damage, death, sinking and removal everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "combat/NetworkItem.h"
#include "creatures/NetworkMob.h"
#include "creatures/NetworkPig.h"
#include "platform/engine/Animator.h"
#include "platform/engine/PhysicsBody.h"
#include "platform/engine/SphereCollider.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/AnimatorSync.h"
#include "platform/net/NetObject.h"
#include "platform/net/TransformSync.h"
#include "platform/voxel/ItemDef.h"
#include "platform/voxel/NavAgent.h"
#include "tests/creatures/CreatureSpawn.h"
#include "world/NetworkDamageTaker.h"

namespace gh::test {
namespace {

// A species that only counts: its set-up and its ticks, and the state each tick saw.
class CountingMob : public NetworkMob {
public:
    int inits = 0;
    std::vector<MobState> ticks;

protected:
    void InitMob() override { ++inits; }
    void ManageState() override { ticks.push_back(mobState); }
};

void BuildCountingMob(SceneObject& o, bool walks) {
    o.AddComponent<NetObject>();
    o.AddComponent<TransformSync>();
    Animator& animator = o.AddComponent<Animator>();
    animator.AddParameter("Speed", AnimatorParameterType::Float);
    for (const char* trigger : {"Hit", "Death"})
        animator.AddParameter(trigger, AnimatorParameterType::Trigger);
    o.AddComponent<AnimatorSync>();
    CountingMob& mob = o.AddComponent<CountingMob>();
    mob.usesNavMesh = walks;
    mob.maxHealth = 40;
    mob.meat = o.runtime().templates().Find("Meat");
    SceneObject& zone = o.scene().CreateObject("Body", &o);
    zone.AddComponent<SphereCollider>().radius = 0.5f;
    zone.AddComponent<NetworkDamageTaker>();
}

class NetworkMobTest : public ::testing::Test {
protected:
    GameCluster game{1};

    void SetUp() override {
        for (Runtime* rt : {&game.server(), &game.client(0)}) {
            rt->templates().Register("Meat", [](SceneObject& o) { o.AddComponent<NetObject>(); });
            rt->templates().Register("Walker", [](SceneObject& o) { BuildCountingMob(o, true); });
            rt->templates().Register("Floater", [](SceneObject& o) { BuildCountingMob(o, false); });
        }
        ASSERT_TRUE(game.JoinAll());
    }

    CountingMob* Spawn(const std::string& name) { return SpawnOnGround<CountingMob>(game, name); }
    CountingMob* OnClient() { return GameCluster::Find<CountingMob>(game.client(0)); }
    WorldState& World() { return *GameCluster::World(game.server()); }
    NetworkPlayer* Player() { return GameCluster::Players(game.server()).front(); }
    size_t Registered() {
        size_t n = 0;
        for (const LivingRef& m : World().networkMobs) n += m ? 1 : 0;
        return n;
    }
};

TEST_F(NetworkMobTest, ServerCopyWaitsForWalkableGroundThenTicksWhileClientCopiesStayOff) {
    CountingMob* mob = Spawn("Walker");
    ASSERT_TRUE(game.StepUntil([&] { return OnClient() != nullptr; }, 6));  // within a round
    CountingMob* copy = OnClient();
    EXPECT_EQ(Registered(), 1u);
    EXPECT_FALSE(mob->isReady);
    EXPECT_EQ(mob->healthValue(), 40);
    game.StepSeconds(0.8f);
    EXPECT_FALSE(mob->isReady);  // at least one second of waiting, even on ready ground
    ASSERT_TRUE(game.StepUntil([&] { return mob->isReady; }, 600));
    EXPECT_TRUE(mob->agent);
    game.StepSeconds(3.2f);
    EXPECT_GE(mob->ticks.size(), 3u);
    EXPECT_LE(mob->ticks.size(), 4u);

    EXPECT_EQ(copy->inits, 1);  // the species' set-up runs on the client too
    EXPECT_FALSE(copy->enabled());
    EXPECT_TRUE(copy->ticks.empty());
    EXPECT_EQ(copy->healthValue(), 40);
    EXPECT_FALSE(copy->agent);
}

TEST_F(NetworkMobTest, AHitDuringStartUpKillsAtOnceAndTheBodySinksBeforeItLeavesEveryPeer) {
    CountingMob* mob = Spawn("Walker");
    game.Step(2);
    ASSERT_FALSE(mob->isReady);
    {
        RuntimeScope scope(game.server());
        World().CharacterGetDamage(mob->object().FindInChildren<NetworkDamageTaker>(), Player(), 1);
    }
    EXPECT_FALSE(mob->isAlive());
    EXPECT_EQ(mob->healthValue(), 0);
    EXPECT_FALSE(mob->thisRigidBody->kinematic);  // it falls
    SceneObject* meat = game.server().scene().Find("Meat");
    ASSERT_TRUE(meat);  // where the creature fell
    EXPECT_LT(glm::distance(meat->transform().position(), mob->transform().position()), 0.01f);
    game.Step(3);
    EXPECT_EQ(OnClient()->healthValue(), 0);
    EXPECT_TRUE(game.client(0).scene().Find("Meat"));  // a pickup every client sees

    ObjectHandle body(&mob->object());
    game.StepSeconds(9.5f);
    ASSERT_TRUE(body.get());
    EXPECT_EQ(Registered(), 1u);  // dead, still registered while it lies there
    float lying = mob->transform().position().y;
    game.StepSeconds(0.5f);
    game.Step(50);
    ASSERT_TRUE(body.get());
    EXPECT_LT(mob->transform().position().y, lying - 0.3f);  // sinking, about a unit a second
    EXPECT_TRUE(mob->thisRigidBody->kinematic);
    game.Step(60);
    EXPECT_FALSE(body.get());
    EXPECT_EQ(Registered(), 0u);
    game.Step(3);
    EXPECT_FALSE(OnClient());
}

TEST_F(NetworkMobTest, ADeathLeavesTheMeatAndRollsTheLootUntilARowCannotDrop) {
    NetworkPig* pig = SpawnOnGround<NetworkPig>(game, "Pig");
    ASSERT_TRUE(game.StepUntil([&] { return pig->isReady; }, 600));
    ItemDef nothing;  // an item with no pickup of its own
    nothing.name = "Nothing";
    {
        RuntimeScope scope(game.server());
        VoxelWorld* w = VoxelWorld::instance();
        pig->loot = {Loot{w->FindItem("Bone"), 1, 2, 2},
                     Loot{w->FindItem("Fork"), 0, 1, 1},
                     Loot{w->FindItem("Fork"), 1, 0, 0},
                     Loot{w->FindItem("Arrow"), 1, 3, 3},
                     Loot{&nothing, 1, 1, 1},
                     Loot{w->FindItem("Fork"), 1, 1, 1}};
        World().CharacterGetDamage(pig->object().FindInChildren<NetworkDamageTaker>(), Player(), 1000);
    }
    EXPECT_FALSE(pig->isAlive());
    const Vec3 diedAt = pig->transform().position();  // the body falls and may slide from there
    game.Step(3);
    RuntimeScope scope(game.server());
    std::map<std::string, float> dropped;
    for (NetworkItem* p : game.server().scene().FindComponents<NetworkItem>(true)) {
        dropped[p->itemDef->name] += p->quantity.get();
        Vec3 d = p->transform().position() - diedAt;
        if (p->itemDef->name == "Meat")
            EXPECT_LT(glm::length(d), 0.5f);
        else
            EXPECT_NEAR(glm::length(Vec2(d.x, d.z)), 2, 0.3f);  // on the circle around it
    }
    // Meat from the content, both rows that came up, nothing from the rows of chance or amount 0,
    // and nothing after the row that cannot drop.
    EXPECT_EQ(dropped, (std::map<std::string, float>{{"Meat", 1}, {"Bone", 2}, {"Arrow", 3}}));
    EXPECT_EQ(game.client(0).scene().FindComponents<NetworkItem>(true).size(), 3u);
}

TEST_F(NetworkMobTest, HitsRetargetEveryTimeWhileTheStateChangesAtMostOnceASecond) {
    CountingMob* mob = Spawn("Floater");
    CountingMob* other = Spawn("Floater");
    game.Step(2);
    ASSERT_TRUE(mob->isReady);
    game.StepSeconds(1);  // past the first second of the game clock's throttle
    RuntimeScope scope(game.server());
    size_t ticks = mob->ticks.size();
    mob->ReceiveDamage(5, Player());
    EXPECT_EQ(mob->mobState, MobState::EngagingPlayerMelee);
    EXPECT_TRUE(mob->target == Player());
    EXPECT_FLOAT_EQ(mob->thisAnimator->GetFloat("Speed"), 1);
    ASSERT_EQ(mob->ticks.size(), ticks + 1);  // the new state acts at once
    EXPECT_EQ(mob->ticks.back(), MobState::EngagingPlayerMelee);

    mob->ReceiveDamage(5, other);
    EXPECT_TRUE(mob->target == other);
    mob->SwitchState(MobState::ReturnToStartPosition);
    EXPECT_EQ(mob->mobState, MobState::EngagingPlayerMelee);  // refused within the second
    game.StepSeconds(1.05f);
    mob->SwitchState(MobState::ReturnToStartPosition);
    EXPECT_EQ(mob->mobState, MobState::ReturnToStartPosition);
    EXPECT_FLOAT_EQ(mob->thisAnimator->GetFloat("Speed"), 0.5f);
    EXPECT_EQ(mob->healthValue(), 30);

    game.server().scene().Destroy(&other->object());
    EXPECT_FALSE(mob->targetIsValid());  // the target left: a weak link reads as absent
}

TEST_F(NetworkMobTest, NegativeDamageRaisesHealthPastTheMaximumWhileTheBarStaysFull) {
    CountingMob* mob = Spawn("Floater");
    game.Step(2);
    RuntimeScope scope(game.server());
    mob->ReceiveDamage(-15, nullptr);
    EXPECT_EQ(mob->healthValue(), 55);
    EXPECT_FLOAT_EQ(mob->GetHealthPercentage(), 1);
    mob->ReceiveDamage(50, nullptr);
    EXPECT_FLOAT_EQ(mob->GetHealthPercentage(), 5.0f / 40);
}

TEST_F(NetworkMobTest, ADeadCreatureStopsTickingAndIgnoresFurtherHits) {
    CountingMob* mob = Spawn("Floater");
    game.Step(2);
    ASSERT_TRUE(mob->isReady);
    {
        RuntimeScope scope(game.server());
        mob->ReceiveDamage(100, nullptr);
        mob->ReceiveDamage(-100, nullptr);
    }
    EXPECT_EQ(mob->healthValue(), -60);  // no clamping, and the dead take nothing more
    game.StepSeconds(1.5f);
    size_t ticks = mob->ticks.size();
    EXPECT_FALSE(mob->IsCallPending("DoSomething"));
    game.StepSeconds(2);
    EXPECT_EQ(mob->ticks.size(), ticks);
}

TEST_F(NetworkMobTest, MoveToWalksTheAgentOverTheGroundAndDoesNothingWithoutOne) {
    CountingMob* walker = Spawn("Walker");
    CountingMob* floater = Spawn("Floater");
    ASSERT_TRUE(game.StepUntil([&] { return walker->isReady; }, 600));
    RuntimeScope scope(game.server());
    Vec3 start = walker->transform().position();
    Vec3 goal = start + Vec3(3, 0, 0);
    walker->MoveTo(goal);
    EXPECT_TRUE(walker->agent->moving());
    Vec3 floaterStart = floater->transform().position();
    floater->MoveTo(goal);
    game.StepSeconds(3);
    Vec3 reached = walker->transform().position();
    // The ground decides how far it gets; it walks the whole path the agent found.
    ASSERT_FALSE(walker->agent->path().empty());
    EXPECT_LT(glm::distance(reached, walker->agent->path().back()), 0.2f);
    EXPECT_GT(reached.x - start.x, 0.9f);
    EXPECT_EQ(floater->transform().position(), floaterStart);
}

TEST(NetworkMobOnADedicatedServer, AWalkerFarFromEveryPlayerStillGetsGroundToStandOn) {
    GameCluster game(1);
    for (Runtime* rt : {&game.server(), &game.client(0)})
        rt->templates().Register("Walker", [](SceneObject& o) { BuildCountingMob(o, true); });
    {
        RuntimeScope scope(game.server());
        WorldState::isDedicatedServer = true;  // draws only the chunks its anchors ask for
        game.server().settings().SetFloat("Gullhaven_IslandSize", 2);
    }
    ASSERT_TRUE(game.JoinAll());
    CountingMob* mob = nullptr;
    {
        RuntimeScope scope(game.server());
        VoxelWorld* voxels = GameCluster::Voxels(game.server());
        Vec3 far = voxels->ToVoxel(GameCluster::Players(game.server()).front()->transform().position());
        // From the beach towards the middle of the island: land, far beyond the player's chunks.
        Vec2 inward = -glm::normalize(Vec2(far.x, far.z)) * 110.0f;
        far += Vec3(inward.x, 0, inward.y);
        far.y = voxels->GetTerrainHeight(far);
        ASSERT_GT(far.y, float(voxels->waterLevel()));
        SceneObject* o = game.server().templates().Spawn("Walker", voxels->ToScene(far));
        NetworkManager::Instance()->Spawn(o);
        mob = o->GetComponent<CountingMob>();
    }
    EXPECT_TRUE(game.StepUntil([&] { return mob->isReady; }, 600));
}

TEST(NetworkMobTickPhase, CreaturesMadeOneAfterAnotherTickInDifferentFramesOfTheInterval) {
    // 500 creatures over the 60 frames of a one-second interval: no frame takes more than two
    // above its even share, where a random phase would pile up twice as many in some frame.
    constexpr int kCreatures = 500, kFrames = 60;
    for (uint64_t first : {uint64_t(1), uint64_t(1000)}) {
        std::vector<int> perFrame(kFrames, 0);
        for (uint64_t id = first; id < first + kCreatures; ++id) {
            const float phase = NetworkMob::TickPhase(id);
            ASSERT_GE(phase, 0.0f);
            ASSERT_LT(phase, 1.0f);
            EXPECT_EQ(phase, NetworkMob::TickPhase(id));
            ++perFrame[size_t(phase * kFrames)];
        }
        EXPECT_LE(*std::max_element(perFrame.begin(), perFrame.end()), kCreatures / kFrames + 2);
    }
}

}  // namespace
}  // namespace gh::test
