// Transform and animator replication over the in-memory transport, with latency, jitter and loss.
#include <gtest/gtest.h>

#include "platform/engine/Animator.h"
#include "platform/engine/Transform.h"
#include "platform/net/NetworkAnimator.h"
#include "platform/net/NetworkTransform.h"
#include "tests/net/NetTestTypes.h"
#include "tests/support/net/NetCluster.h"

namespace gh::test {
namespace {

void RegisterStreamTemplates(Runtime& rt) {
    // A creature: the server moves and animates it.
    rt.templates().Register("Mob", [](SceneObject& o) {
        o.AddComponent<NetworkIdentity>();
        o.AddComponent<NetworkTransform>();
        auto& anim = o.AddComponent<Animator>();
        anim.AddParameter("Speed", AnimatorParameterType::Float);
        anim.AddParameter("Weapon", AnimatorParameterType::Int);
        anim.AddParameter("Swimming", AnimatorParameterType::Bool);
        anim.AddParameter("Attack", AnimatorParameterType::Trigger);
        o.AddComponent<NetworkAnimator>();
    });
    // A player: the owner moves it, turns its spine and drives its animator.
    rt.templates().Register("Player", [](SceneObject& o) {
        o.AddComponent<NetworkIdentity>();
        o.AddComponent<NetworkTransform>().clientAuthority = true;
        SceneObject& spine = o.scene().CreateObject("Spine", &o);
        o.AddComponent<NetworkChildTransform>().target = &spine.transform();
        auto& anim = o.AddComponent<Animator>();
        anim.AddParameter("Speed", AnimatorParameterType::Float);
        anim.AddParameter("Jump", AnimatorParameterType::Trigger);
        o.AddComponent<NetworkAnimator>().clientAuthority = true;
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
    SceneObject* SpawnOnServer(const char* name, NetworkConnection* owner) {
        RuntimeScope scope(cluster.server());
        SceneObject* o = cluster.server().templates().Instantiate(name);
        EXPECT_TRUE(owner ? server.AddPlayerForConnection(*owner, o) : server.Spawn(o));
        return o;
    }
};

TEST_P(StreamFixture, ServerMovedObjectArrivesWhereItStoppedAndTrailsSmoothly) {
    SceneObject* mob = SpawnOnServer("Mob", nullptr);
    ASSERT_TRUE(cluster.StepUntil([&] { return Find<NetworkTransform>(cluster.client(0)) != nullptr; }));
    Transform& copy = Find<NetworkTransform>(cluster.client(0))->transform();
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
    EXPECT_NEAR(Find<NetworkTransform>(cluster.client(1))->transform().position().x, 2.0f, 1e-3f);
}

TEST_P(StreamFixture, OwnerMovesItsPlayerAndSpineThroughTheServer) {
    SpawnOnServer("Player", server.byClient[0]);
    ASSERT_TRUE(cluster.StepUntil([&] {
        return Find<NetworkChildTransform>(cluster.client(0)) &&
               Find<NetworkChildTransform>(cluster.client(1));
    }));
    auto* mine = Find<NetworkTransform>(cluster.client(0));
    auto* spine = Find<NetworkChildTransform>(cluster.client(0));
    ASSERT_TRUE(mine->isAuthoritativeHere());
    {
        RuntimeScope scope(cluster.client(0));
        mine->transform().SetPosition(Vec3(0, 0, 5));
        spine->target->SetLocalRotation(math::Euler(30, 0, 0));
    }
    cluster.Step(120);
    for (Runtime* rt : {&cluster.server(), &cluster.client(1)}) {
        auto* other = Find<NetworkTransform>(*rt);
        EXPECT_NEAR(other->transform().position().z, 5.0f, 1e-3f);
        EXPECT_LT(
            math::Angle(Find<NetworkChildTransform>(*rt)->target->localRotation(), math::Euler(30, 0, 0)),
            0.1f);
    }
    // A copy that does not own it cannot move it.
    {
        RuntimeScope scope(cluster.client(1));
        Find<NetworkTransform>(cluster.client(1))->transform().SetPosition(Vec3(9, 9, 9));
    }
    cluster.Step(30);
    EXPECT_NEAR(Find<NetworkTransform>(cluster.server())->transform().position().z, 5.0f, 1e-3f);
}

TEST_P(StreamFixture, AnimatorParametersAndTriggersReachEveryCopyAndLateJoiners) {
    SceneObject* mob = SpawnOnServer("Mob", nullptr);
    ASSERT_TRUE(cluster.StepUntil([&] { return Find<NetworkAnimator>(cluster.client(1)) != nullptr; }));
    {
        RuntimeScope scope(cluster.server());
        mob->GetComponent<Animator>()->SetFloat("Speed", 0.5f);
        mob->GetComponent<Animator>()->SetInteger("Weapon", 3);
        mob->GetComponent<Animator>()->SetBool("Swimming", true);
        mob->GetComponent<NetworkAnimator>()->SetTrigger("Attack");
    }
    cluster.Step(60);
    Animator* copy = Find<Animator>(cluster.client(1));
    EXPECT_FLOAT_EQ(copy->GetFloat("Speed"), 0.5f);
    EXPECT_EQ(copy->GetInteger("Weapon"), 3);
    EXPECT_TRUE(copy->GetBool("Swimming"));
    EXPECT_TRUE(
        copy->GetBool(Animator::StringToHash("Attack")));  // the trigger is set, no transition used it

    int late = cluster.AddClient();
    ASSERT_TRUE(cluster.StartClient(late));
    ASSERT_TRUE(cluster.StepUntil([&] { return Find<Animator>(cluster.client(late)) != nullptr; }));
    EXPECT_EQ(Find<Animator>(cluster.client(late))->GetInteger("Weapon"), 3);

    // A client copy may not drive a server-driven animator.
    {
        RuntimeScope scope(cluster.client(1));
        Find<NetworkAnimator>(cluster.client(1))->SetTrigger("Attack");
    }
    EXPECT_TRUE(cluster.client(1).log().Contains(LogLevel::Warning, "SetTrigger"));
}

TEST_P(StreamFixture, OwnerDrivesItsPlayersAnimator) {
    SpawnOnServer("Player", server.byClient[0]);
    ASSERT_TRUE(cluster.StepUntil([&] { return Find<NetworkAnimator>(cluster.client(1)) != nullptr; }));
    {
        RuntimeScope scope(cluster.client(0));
        Find<Animator>(cluster.client(0))->SetFloat("Speed", 0.75f);
        Find<NetworkAnimator>(cluster.client(0))->SetTrigger("Jump");
    }
    cluster.Step(60);
    for (Runtime* rt : {&cluster.server(), &cluster.client(1)}) {
        EXPECT_FLOAT_EQ(Find<Animator>(*rt)->GetFloat("Speed"), 0.75f);
        EXPECT_TRUE(Find<Animator>(*rt)->GetBool(Animator::StringToHash("Jump")));
    }
}

INSTANTIATE_TEST_SUITE_P(Links, StreamFixture,
                         ::testing::Values(MemoryLinkSettings{}, MemoryLinkSettings{0.05f, 0.03f, 0.3f}),
                         [](const auto& info) {
                             return info.param.loss > 0 ? "LatencyJitterLoss" : "Perfect";
                         });

}  // namespace
}  // namespace gh::test
