// Transform and animator replication over the in-memory transport, with latency, jitter and loss.
#include <gtest/gtest.h>

#include "platform/engine/Animator.h"
#include "platform/engine/Transform.h"
#include "platform/net/AnimatorSync.h"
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

INSTANTIATE_TEST_SUITE_P(Links, StreamFixture,
                         ::testing::Values(MemoryLinkSettings{}, MemoryLinkSettings{0.05f, 0.03f, 0.3f}),
                         [](const auto& info) {
                             return info.param.loss > 0 ? "LatencyJitterLoss" : "Perfect";
                         });

}  // namespace
}  // namespace gh::test
