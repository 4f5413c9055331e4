// Transform and animator replication over the in-memory transport, with latency, jitter and loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>
#include <vector>

#include "platform/engine/Animator.h"
#include "platform/engine/Transform.h"
#include "platform/net/AnimatorSync.h"
#include "platform/net/PacketCodec.h"
#include "platform/net/TransformSync.h"
#include "tests/net/NetTestTypes.h"
#include "tests/support/net/NetCluster.h"

namespace gh::test {
namespace {

void RegisterStreamTemplates(Runtime& rt) {
    // A creature: the server moves and animates it.
    rt.templates().Register("Mob", [](SceneObject& o) {
        o.AddComponent<NetObject>();
        o.AddComponent<TransformSync>();
        auto& anim = o.AddComponent<Animator>();
        anim.AddParameter("Speed", AnimatorParameterType::Float);
        anim.AddParameter("Weapon", AnimatorParameterType::Int);
        anim.AddParameter("Swimming", AnimatorParameterType::Bool);
        anim.AddParameter("Attack", AnimatorParameterType::Trigger);
        o.AddComponent<AnimatorSync>();
    });
    // A player: the owner moves it, turns its spine and drives its animator.
    rt.templates().Register("Player", [](SceneObject& o) {
        o.AddComponent<NetObject>();
        o.AddComponent<TransformSync>().fromOwner = true;
        SceneObject& spine = o.scene().CreateObject("Spine", &o);
        o.AddComponent<ChildTransformSync>().target = &spine.transform();
        auto& anim = o.AddComponent<Animator>();
        anim.AddParameter("Speed", AnimatorParameterType::Float);
        anim.AddParameter("Jump", AnimatorParameterType::Trigger);
        o.AddComponent<AnimatorSync>().fromOwner = true;
    });
}

ClusterOptions Options(MemoryLinkSettings link) {
    ClusterOptions o;
    o.clients = 2;
    o.link = link;
    o.setup = [](Runtime& rt, int index) -> NetworkManager& {
        RegisterStreamTemplates(rt);
        return MakeManager(rt, index, "secret");
    };
    return o;
}

// What a message with a payload of that size takes in a ready client's batch, its header included.
size_t MessageSize(uint16_t id, size_t payload) {
    std::vector<uint8_t> batch{PacketCodec::kCompactHeaders};
    return PacketCodec::AppendMessage(batch, id, Bytes(payload));
}

template <class T>
T* Find(Runtime& rt) {
    RuntimeScope scope(rt);
    return rt.scene().FindComponent<T>();
}

struct StreamFixture : ::testing::TestWithParam<MemoryLinkSettings> {
    NetCluster cluster{Options(GetParam())};
    TestManager& server = static_cast<TestManager&>(cluster.serverManager());
    void SetUp() override {
        ASSERT_TRUE(cluster.ConnectAll());
        ASSERT_TRUE(cluster.StepUntil([&] { return server.byClient[0] && server.byClient[1]; }));
    }
    SceneObject* SpawnOnServer(const char* name, Connection* owner) {
        RuntimeScope scope(cluster.server());
        SceneObject* o = cluster.server().templates().Spawn(name);
        EXPECT_TRUE(owner ? server.AssignPlayer(*owner, o) : server.Spawn(o));
        return o;
    }
};

TEST_P(StreamFixture, ServerMovedObjectArrivesWhereItStoppedAndTrailsSmoothly) {
    SceneObject* mob = SpawnOnServer("Mob", nullptr);
    ASSERT_TRUE(cluster.StepUntil([&] { return Find<TransformSync>(cluster.client(0)) != nullptr; }));
    Transform& copy = Find<TransformSync>(cluster.client(0))->transform();
    float lastX = copy.position().x;
    bool backwards = false;
    for (int f = 0; f < 60; ++f) {  // 2 units a second along +x for a second
        {
            RuntimeScope scope(cluster.server());
            mob->transform().SetPosition(Vec3(2.0f * float(f + 1) / 60.0f, 0, 0));
        }
        cluster.Step();
        backwards |= copy.position().x < lastX - 1e-4f;
        lastX = copy.position().x;
    }
    EXPECT_FALSE(backwards);
    EXPECT_LT(copy.position().x, 2.0f);  // it shows the past
    cluster.Step(120);
    EXPECT_NEAR(copy.position().x, 2.0f, 1e-3f);
    EXPECT_NEAR(Find<TransformSync>(cluster.client(1))->transform().position().x, 2.0f, 1e-3f);
}

TEST_P(StreamFixture, OwnerMovesItsPlayerAndSpineThroughTheServer) {
    SpawnOnServer("Player", server.byClient[0]);
    ASSERT_TRUE(cluster.StepUntil([&] {
        return Find<ChildTransformSync>(cluster.client(0)) && Find<ChildTransformSync>(cluster.client(1));
    }));
    auto* mine = Find<TransformSync>(cluster.client(0));
    auto* spine = Find<ChildTransformSync>(cluster.client(0));
    ASSERT_TRUE(mine->isSource());
    {
        RuntimeScope scope(cluster.client(0));
        mine->transform().SetPosition(Vec3(0, 0, 5));
        spine->target->SetLocalRotation(math::Euler(30, 0, 0));
    }
    cluster.Step(120);
    for (Runtime* rt : {&cluster.server(), &cluster.client(1)}) {
        auto* other = Find<TransformSync>(*rt);
        EXPECT_NEAR(other->transform().position().z, 5.0f, 1e-3f);
        EXPECT_LT(math::Angle(Find<ChildTransformSync>(*rt)->target->localRotation(), math::Euler(30, 0, 0)),
                  0.1f);
    }
    // A copy that does not own it cannot move it.
    {
        RuntimeScope scope(cluster.client(1));
        Find<TransformSync>(cluster.client(1))->transform().SetPosition(Vec3(9, 9, 9));
    }
    cluster.Step(30);
    EXPECT_NEAR(Find<TransformSync>(cluster.server())->transform().position().z, 5.0f, 1e-3f);
}

TEST_P(StreamFixture, AnimatorParametersAndTriggersReachEveryCopyAndLateJoiners) {
    SceneObject* mob = SpawnOnServer("Mob", nullptr);
    ASSERT_TRUE(cluster.StepUntil([&] { return Find<AnimatorSync>(cluster.client(1)) != nullptr; }));
    {
        RuntimeScope scope(cluster.server());
        mob->GetComponent<Animator>()->SetFloat("Speed", 0.5f);
        mob->GetComponent<Animator>()->SetInt("Weapon", 3);
        mob->GetComponent<Animator>()->SetBool("Swimming", true);
        mob->GetComponent<AnimatorSync>()->SetTrigger("Attack");
    }
    cluster.Step(60);
    Animator* copy = Find<Animator>(cluster.client(1));
    EXPECT_FLOAT_EQ(copy->GetFloat("Speed"), 0.5f);
    EXPECT_EQ(copy->GetInt("Weapon"), 3);
    EXPECT_TRUE(copy->GetBool("Swimming"));
    EXPECT_TRUE(copy->GetBool(Animator::ParamId("Attack")));  // the trigger is set, no transition used it

    int late = cluster.AddClient();
    ASSERT_TRUE(cluster.StartClient(late));
    ASSERT_TRUE(cluster.StepUntil([&] { return Find<Animator>(cluster.client(late)) != nullptr; }));
    EXPECT_EQ(Find<Animator>(cluster.client(late))->GetInt("Weapon"), 3);

    // A client copy may not drive a server-driven animator.
    {
        RuntimeScope scope(cluster.client(1));
        Find<AnimatorSync>(cluster.client(1))->SetTrigger("Attack");
    }
    EXPECT_TRUE(cluster.client(1).log().Contains(LogLevel::Warning, "SetTrigger"));
}

TEST_P(StreamFixture, OwnerDrivesItsPlayersAnimator) {
    SpawnOnServer("Player", server.byClient[0]);
    ASSERT_TRUE(cluster.StepUntil([&] { return Find<AnimatorSync>(cluster.client(1)) != nullptr; }));
    {
        RuntimeScope scope(cluster.client(0));
        Find<Animator>(cluster.client(0))->SetFloat("Speed", 0.75f);
        Find<AnimatorSync>(cluster.client(0))->SetTrigger("Jump");
    }
    cluster.Step(60);
    for (Runtime* rt : {&cluster.server(), &cluster.client(1)}) {
        EXPECT_FLOAT_EQ(Find<Animator>(*rt)->GetFloat("Speed"), 0.75f);
        EXPECT_TRUE(Find<Animator>(*rt)->GetBool(Animator::ParamId("Jump")));
    }
}

// Players far apart on a perfect link: what reaches each client, by distance.
struct ViewFixture : ::testing::Test {
    NetCluster cluster{Options(MemoryLinkSettings{})};
    TestManager& server = static_cast<TestManager&>(cluster.serverManager());
    SceneObject* players[2] = {};
    void SetUp() override {
        ASSERT_TRUE(cluster.ConnectAll());
        ASSERT_TRUE(cluster.StepUntil([&] { return server.byClient[0] && server.byClient[1]; }));
        RuntimeScope scope(cluster.server());
        for (int i = 0; i < 2; ++i) {
            players[i] = cluster.server().templates().Spawn("Player");
            ASSERT_TRUE(server.AssignPlayer(*server.byClient[i], players[i]));
        }
    }
    uint64_t Received(int client) {
        return cluster.clientManager(client).client().connection()->bytesReceived();
    }
    // The client's own copy of its player.
    Transform& OwnPlayer(int client) {
        RuntimeScope scope(cluster.client(client));
        for (TransformSync* t : cluster.client(client).scene().FindComponents<TransformSync>())
            if (t->isSource() && !t->target) return t->transform();
        ADD_FAILURE() << "no own player";
        return players[0]->transform();
    }
    SceneObject* SpawnMob() {
        RuntimeScope scope(cluster.server());
        SceneObject* mob = cluster.server().templates().Spawn("Mob");
        EXPECT_TRUE(server.Spawn(mob));
        return mob;
    }
    // The client's copy of the mob's animator, once it has one.
    Animator* MobAnimator(int client) {
        for (Animator* a : cluster.client(client).scene().FindComponents<Animator>())
            if (a->object().name().starts_with("Mob")) return a;
        return nullptr;
    }
    void MoveOwnPlayer(int client, const Vec3& p) {
        Transform& t = OwnPlayer(client);
        RuntimeScope scope(cluster.client(client));
        t.SetPosition(p);
    }
};

TEST_F(ViewFixture, AFarClientGetsAMovingObjectOnceASecondAndFullRateWhenItComesNear) {
    cluster.Step(30);
    MoveOwnPlayer(1, Vec3(500, 0, 0));  // client 1 stands far beyond the view distance
    cluster.Step(30);
    SceneObject* mob;
    {
        RuntimeScope scope(cluster.server());
        mob = cluster.server().templates().Spawn("Mob");
        ASSERT_TRUE(server.Spawn(mob));
    }
    cluster.Step(30);
    auto walk = [&](int frames) {
        for (int f = 0; f < frames; ++f) {
            {
                RuntimeScope scope(cluster.server());
                mob->transform().SetPosition(mob->transform().position() + Vec3(0.05f, 0, 0));
            }
            cluster.Step();
        }
    };
    uint64_t near0 = Received(0), far0 = Received(1);
    walk(180);  // three seconds
    const uint64_t nearBytes = Received(0) - near0, farBytes = Received(1) - far0;
    EXPECT_GT(farBytes, 0u);
    EXPECT_LT(farBytes * 8, nearBytes);  // about 3 snapshots against 45

    // Client 1 walks up to it: the current state comes at once, then the full rate.
    MoveOwnPlayer(1, mob->transform().position() + Vec3(10, 0, 0));
    walk(12);
    Transform* copy = nullptr;
    for (TransformSync* t : cluster.client(1).scene().FindComponents<TransformSync>())
        if (t->object().name().starts_with("Mob")) copy = &t->transform();
    ASSERT_NE(copy, nullptr);
    EXPECT_NEAR(copy->position().x, mob->transform().position().x, 0.05f * 12);
    far0 = Received(1);
    near0 = Received(0);
    walk(60);
    EXPECT_GT(Received(1) - far0, (Received(0) - near0) / 2);
}

// Objects spawned together keep to one schedule each, but the far client's states of them spread
// over the second: a crowd far away never lands in the same few frames.
TEST_F(ViewFixture, FarStatesOfACrowdSpreadOverTheSecondAndEachComesOnceASecond) {
    cluster.Step(30);
    MoveOwnPlayer(1, Vec3(500, 0, 0));
    cluster.Step(30);
    constexpr int kMobs = 20;
    std::vector<SceneObject*> mobs;
    for (int i = 0; i < kMobs; ++i) mobs.push_back(SpawnMob());
    cluster.Step(30);
    std::vector<TransformSync*> copies(kMobs, nullptr);
    for (TransformSync* t : cluster.client(1).scene().FindComponents<TransformSync>())
        for (int k = 0; k < kMobs; ++k)
            if (t->networkId() == mobs[size_t(k)]->GetComponent<NetObject>()->networkId())
                copies[size_t(k)] = t;
    for (TransformSync* copy : copies) {
        ASSERT_NE(copy, nullptr);
        copy->interpolationDelay = -1;  // it shows the newest state it has
    }
    std::vector<Vec3> shown(kMobs);
    std::vector<int> updates(kMobs, 0);
    int framesWithUpdates = 0;
    for (int f = 0; f < 180; ++f) {  // three seconds, every mob walking
        {
            RuntimeScope scope(cluster.server());
            for (SceneObject* mob : mobs)
                mob->transform().SetPosition(mob->transform().position() + Vec3(0.05f, 0, 0));
        }
        cluster.Step();
        bool any = false;
        for (int k = 0; k < kMobs; ++k) {
            const Vec3 now = copies[size_t(k)]->transform().position();
            if (f > 0 && now != shown[size_t(k)]) ++updates[size_t(k)], any = true;
            shown[size_t(k)] = now;
        }
        framesWithUpdates += any;
    }
    for (int k = 0; k < kMobs; ++k) {
        EXPECT_GE(updates[size_t(k)], 2) << "mob " << k;
        EXPECT_LE(updates[size_t(k)], 4) << "mob " << k;
    }
    EXPECT_GE(framesWithUpdates, 20);  // all at once would be 3 or 4
}

// A far copy takes coarse differences: it never lies more than a sixteenth of a unit from a state
// the server had, and it ends exactly where the object came to rest; so for an object that keeps
// facing one way and for a walker that turns as it walks.
TEST_F(ViewFixture, AFarCopyStaysWithinASixteenthOfTheServersStatesAndEndsOnItsRest) {
    cluster.Step(30);
    MoveOwnPlayer(1, Vec3(500, 0, 0));
    cluster.Step(30);
    SceneObject* mobs[2] = {SpawnMob(), SpawnMob()};
    cluster.Step(30);
    TransformSync* copies[2] = {};
    for (TransformSync* t : cluster.client(1).scene().FindComponents<TransformSync>())
        for (int k = 0; k < 2; ++k)
            if (t->networkId() == mobs[k]->GetComponent<NetObject>()->networkId()) copies[k] = t;
    ASSERT_NE(copies[0], nullptr);
    ASSERT_NE(copies[1], nullptr);
    for (TransformSync* copy : copies) copy->interpolationDelay = -1;  // it shows the newest state it has
    std::vector<Vec3> had[2];
    for (int f = 0; f < 300; ++f) {  // a curve, so that straight predictions miss
        const float a = 0.02f * float(f);
        const Vec3 p(10 * std::cos(a), 0.5f * std::sin(0.05f * float(f)), 10 * std::sin(a));
        {
            RuntimeScope scope(cluster.server());
            mobs[0]->transform().SetPosition(p);
            // The walker faces its way round: its yaw falls as the curve turns from +x to +z.
            mobs[1]->transform().SetPosition(p + Vec3(0, 0, 30));
            mobs[1]->transform().SetRotation(math::Euler(0, -glm::degrees(a), 0));
        }
        had[0].push_back(p);
        had[1].push_back(p + Vec3(0, 0, 30));
        cluster.Step();
        for (int k = 0; k < 2; ++k) {
            const Vec3 shown = copies[k]->transform().position();
            if (shown == Vec3(0, 0, 0)) continue;  // nothing yet
            float nearest = 1e9f;
            for (const Vec3& h : had[k]) nearest = std::min(nearest, glm::length(h - shown));
            // Half a coarse step an axis.
            ASSERT_LT(nearest, 1 / 16.0f * 1.8f + 1 / 128.0f) << "mob " << k << ", frame " << f;
        }
    }
    cluster.Step(60);
    for (int k = 0; k < 2; ++k)
        EXPECT_LT(glm::length(copies[k]->transform().position() - mobs[k]->transform().position()),
                  1 / 128.0f);
}

TEST_F(ViewFixture, AFarClientGetsAnimatorParametersWithinASecondButNoTriggers) {
    cluster.Step(30);
    MoveOwnPlayer(1, Vec3(500, 0, 0));
    cluster.Step(30);
    SceneObject* mob = SpawnMob();
    auto copy = [&](int client) { return MobAnimator(client); };
    ASSERT_TRUE(cluster.StepUntil([&] { return copy(0) && copy(1); }));
    {
        RuntimeScope scope(cluster.server());
        mob->GetComponent<Animator>()->SetFloat("Speed", 0.5f);
        mob->GetComponent<AnimatorSync>()->SetTrigger("Attack");
    }
    cluster.Step(9);  // just over the send interval
    EXPECT_FLOAT_EQ(copy(0)->GetFloat("Speed"), 0.5f);
    EXPECT_TRUE(copy(0)->GetBool(Animator::ParamId("Attack")));
    cluster.Step(60);
    EXPECT_FLOAT_EQ(copy(1)->GetFloat("Speed"), 0.5f);
    EXPECT_FALSE(copy(1)->GetBool(Animator::ParamId("Attack")));
}

TEST_F(ViewFixture, OnlyChangedAnimatorParametersTravelAsStreamsAndALateJoinerGetsThemAll) {
    SceneObject* mob = SpawnMob();
    auto copy = [&](int client) { return MobAnimator(client); };
    ASSERT_TRUE(cluster.StepUntil([&] { return copy(0) && copy(1); }));
    Animator& animator = *mob->GetComponent<Animator>();
    auto set = [&](auto&& change) {
        RuntimeScope scope(cluster.server());
        change();
    };
    set([&] {
        animator.SetFloat("Speed", 0.5f);
        animator.SetInt("Weapon", 3);
        animator.SetBool("Swimming", true);
    });
    cluster.Step(12);
    EXPECT_EQ(copy(0)->GetInt("Weapon"), 3);

    // One parameter changes: the message to each client carries it alone, and no replicated state.
    const Connection::MessageBytes before = server.byClient[0]->bytesByMessage();
    set([&] { animator.SetInt("Weapon", 4); });
    set([&] { animator.SetInt("Weapon", 4); });  // the same value again is no change
    cluster.Step(12);
    const Connection::MessageBytes after = server.byClient[0]->bytesByMessage();
    NetWriter one;
    const AnimatorSync::Value weapon{Animator::ParamId("Weapon"), 1, 4};
    AnimatorSync::WriteValues(one, std::span(&weapon, 1));
    EXPECT_EQ(after[wire::kStream] - before[wire::kStream],
              MessageSize(wire::kStream, 4 + 1 + 1 + one.size()));
    EXPECT_EQ(after[wire::kState], before[wire::kState]);
    for (int client : {0, 1}) {
        EXPECT_EQ(copy(client)->GetInt("Weapon"), 4);
        EXPECT_FLOAT_EQ(copy(client)->GetFloat("Speed"), 0.5f);
        EXPECT_TRUE(copy(client)->GetBool("Swimming"));
    }

    int late = cluster.AddClient();
    ASSERT_TRUE(cluster.StartClient(late));
    ASSERT_TRUE(cluster.StepUntil([&] { return copy(late) != nullptr; }));
    EXPECT_FLOAT_EQ(copy(late)->GetFloat("Speed"), 0.5f);
    EXPECT_EQ(copy(late)->GetInt("Weapon"), 4);
    EXPECT_TRUE(copy(late)->GetBool("Swimming"));
}

TEST(AnimatorValuesTest, ValuesComeBackAndMalformedOnesAreRefused) {
    using Value = AnimatorSync::Value;
    const std::vector<Value> values{{Animator::ParamId("Speed"), 0, std::bit_cast<uint32_t>(0.5f)},
                                    {Animator::ParamId("Weapon"), 1, uint32_t(-2)},
                                    {Animator::ParamId("Swimming"), 2, 1}};
    NetWriter w;
    AnimatorSync::WriteValues(w, values);
    std::vector<Value> back;
    NetReader r(w.data());
    ASSERT_TRUE(AnimatorSync::ReadValues(r, back));
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(back, values);

    const Bytes good(w.data().begin(), w.data().end());
    Bytes truncated = good, badKind = good, badBool = good, bigCount = good;
    truncated.pop_back();
    badKind[2 + 4] = 7;                // the first value's kind
    badBool.back() = 2;                // a bool is 0 or 1
    bigCount[0] = bigCount[1] = 0xFF;  // more values than the bytes can hold
    for (const Bytes& bad : {truncated, badKind, badBool, bigCount}) {
        NetReader br(bad);
        EXPECT_FALSE(AnimatorSync::ReadValues(br, back));
    }
}

TEST_F(ViewFixture, AnObjectThatDoesNotMoveSendsNothing) {
    SceneObject* mob;
    {
        RuntimeScope scope(cluster.server());
        mob = cluster.server().templates().Spawn("Mob");
        ASSERT_TRUE(server.Spawn(mob));
    }
    // A rotation whose float dot product with itself rounds below 1.
    const Quat captured(0.13851501f, 0.779629767f, 0.323883742f, 0.517774522f);
    auto hold = [&](int frames) {
        for (int f = 0; f < frames; ++f) {
            {
                RuntimeScope scope(cluster.server());
                mob->transform().SetPosition(Vec3(3, 1, 2));
                mob->transform().SetRotation(captured);
            }
            cluster.Step();
        }
    };
    hold(60);  // it moved there, then came to rest
    const uint64_t before[2] = {Received(0), Received(1)};
    hold(120);
    EXPECT_EQ(Received(0), before[0]);
    EXPECT_EQ(Received(1), before[1]);
}

TEST_F(ViewFixture, CopiesFollowObjectsThatMoveAgainAfterResting) {
    SceneObject* mob = SpawnMob();
    auto mobCopy = [&](int client) -> Transform* {
        for (TransformSync* t : cluster.client(client).scene().FindComponents<TransformSync>())
            if (t->object().name().starts_with("Mob")) return &t->transform();
        return nullptr;
    };
    ASSERT_TRUE(cluster.StepUntil([&] { return mobCopy(0) && mobCopy(1); }));
    auto serverMoves = [&](Transform& t, const Vec3& to) {
        RuntimeScope scope(cluster.server());
        t.SetPosition(to);
    };
    for (float x : {1.0f, 4.0f}) {
        serverMoves(mob->transform(), Vec3(x, 0, 0));
        cluster.Step(120);  // there, at rest, and a while after
        for (int client : {0, 1}) EXPECT_NEAR(mobCopy(client)->position().x, x, 1e-3f) << x;
    }
    // The owner's player, and the server's copy of it, which follows the owner's stream alone.
    for (float z : {5.0f, 9.0f}) {
        MoveOwnPlayer(0, Vec3(0, 0, z));
        cluster.Step(120);
        EXPECT_NEAR(players[0]->transform().position().z, z, 1e-3f) << z;
    }
    serverMoves(players[0]->transform(), Vec3(7, 7, 7));
    cluster.Step(2);
    EXPECT_NEAR(players[0]->transform().position().z, 9.0f, 1e-3f);
}

TEST_F(ViewFixture, EachClientGetsAllMovingObjectsInOneFrameAtTheFullRateOnFramesOfItsOwn) {
    constexpr int kMobs = 12;
    std::vector<SceneObject*> mobs;
    {
        RuntimeScope scope(cluster.server());
        for (int i = 0; i < kMobs; ++i) {
            mobs.push_back(cluster.server().templates().Spawn("Mob"));
            ASSERT_TRUE(server.Spawn(mobs.back()));
        }
    }
    cluster.Step(30);
    // One round: the message header, the round's number, the acknowledged round and the server's
    // clock, then each mob's head byte, id step and position (16 bits an axis; no rotation, no
    // age: the server takes it every frame); once acknowledged a byte with the id step and what
    // changed, and the one axis that did; from then on that byte only: the prediction from the
    // step before is right. The first entry's step is its id.
    const NetworkId first = mobs.front()->GetComponent<NetObject>()->networkId();
    const size_t header = 2 + 1 + 2, firstStep = first <= 8 ? 0 : NetWriter::VarintSize(first);
    const size_t whole = MessageSize(wire::kTransformRound, header + kMobs * (1 + 1 + 6)),
                 difference = MessageSize(wire::kTransformRound, header + firstStep + kMobs * (1 + 1)),
                 predicted = MessageSize(wire::kTransformRound, header + firstStep + kMobs);
    uint64_t total[2] = {}, sharedFrames = 0;
    for (int f = -6; f < 60; ++f) {  // they start moving together; then one second
        {
            RuntimeScope scope(cluster.server());
            for (SceneObject* m : mobs)
                m->transform().SetPosition(m->transform().position() + Vec3(0.0625f, 0, 0));
        }
        uint64_t before[2];
        for (int c = 0; c < 2; ++c) before[c] = server.byClient[c]->bytesByMessage()[wire::kTransformRound];
        cluster.Step();
        if (f < 0) continue;
        int served = 0;
        for (int c = 0; c < 2; ++c) {
            const uint64_t bytes = server.byClient[c]->bytesByMessage()[wire::kTransformRound] - before[c];
            EXPECT_TRUE(bytes == 0 || bytes == whole || bytes == difference || bytes == predicted)
                << "frame " << f << ", client " << c << ": " << bytes;
            total[c] += bytes > 0 ? kMobs : 0;
            served += bytes > 0;
        }
        sharedFrames += served == 2;
    }
    for (int c = 0; c < 2; ++c) EXPECT_NEAR(double(total[c]), kMobs * 20, kMobs) << "client " << c;
    EXPECT_EQ(sharedFrames, 0u);  // the two clients' rounds fall on different frames
}

TEST_F(ViewFixture, ABurstOfSnapshotsFromOneClientReachesTheOthersAsTheLatestOnly) {
    cluster.Step(30);
    Transform& own = OwnPlayer(0);
    TransformSync* sync = nullptr;
    {
        RuntimeScope scope(cluster.client(0));
        sync = own.object().GetComponent<TransformSync>();
    }
    ASSERT_NE(sync, nullptr);
    const uint64_t before = Received(1);
    // About 1.5 KB of snapshots in one frame, each a little further on.
    NetWriter one;
    int burst = 0;
    for (size_t bytes = 0; bytes < 1500; bytes += one.data().size(), ++burst) {
        one = NetWriter();
        one.Write(uint32_t(sync->networkId()));
        one.Write(uint8_t(sync->componentIndex()));
        TransformSync::WriteOwnerSnapshot(one, 1000.0 + burst * 0.001, Vec3(float(burst), 0, 0),
                                          math::Identity(), false);
        cluster.clientManager(0).client().SendStream(one, Channel::Unreliable);
    }
    cluster.Step(10);
    const uint64_t relayed = Received(1) - before;
    EXPECT_GT(relayed, 0u);
    EXPECT_LE(relayed, 3 * one.data().size() + 32) << burst << " snapshots sent";

    // A sustained flood is cut to the client's share a second.
    for (int k = 0; k < 1000; ++k) cluster.clientManager(0).client().SendStream(one, Channel::Unreliable);
    cluster.Step(2);
    EXPECT_TRUE(cluster.server().log().Contains(LogLevel::Warning, "dropped stream messages"));
}

INSTANTIATE_TEST_SUITE_P(Links, StreamFixture,
                         ::testing::Values(MemoryLinkSettings{}, MemoryLinkSettings{0.05f, 0.03f, 0.3f}),
                         [](const auto& info) {
                             return info.param.loss > 0 ? "LatencyJitterLoss" : "Perfect";
                         });

}  // namespace
}  // namespace gh::test
