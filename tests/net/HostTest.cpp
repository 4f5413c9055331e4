// A host is one runtime: the server's object is also its own client's copy.
#include <gtest/gtest.h>

#include "tests/net/NetTestTypes.h"
#include "tests/support/net/NetCluster.h"

namespace gh::test {
namespace {

// Its hook writes the field again, which must not re-enter the hook.
class Counter : public NetComponent {
public:
    // OnValue is called with the old and the new value when the field changes.
    Replicated<int32_t> value{this, 0, &Counter::OnValue};
    std::vector<std::pair<int32_t, int32_t>> changes;

private:
    void OnValue(int32_t previous, int32_t next) {
        changes.emplace_back(previous, next);
        // Runs while the hook is still handling the change: setting -1 records {5, -1}, then this
        // write stores 0 and adds no further pair.
        if (next < 0) value = 0;
    }
};

struct HostFixture : ::testing::Test {
    NetCluster cluster{[] {
        ClusterOptions o;
        o.clients = 1;
        o.setup = [](Runtime& rt, int index) -> NetworkManager& {
            // Registered in every runtime the cluster sets up, because the remote client builds
            // its own Counter when the server's is spawned.
            rt.templates().Register("Counter", [](SceneObject& obj) {
                obj.AddComponent<NetObject>();
                obj.AddComponent<Counter>();
            });
            return MakeManager(rt, index, "secret");
        };
        return o;
    }()};
    // Declared after the cluster because members are initialised in declaration order and this one
    // reads it. The cast holds because MakeManager returns a TestManager.
    TestManager& host = static_cast<TestManager&>(cluster.serverManager());

    void SetUp() override {
        ASSERT_TRUE(cluster.StartServer(true));
        ASSERT_TRUE(cluster.ConnectAll());
        // The host's own client has to be ready as well as the remote one, since the tests make a
        // player for its connection.
        ASSERT_TRUE(cluster.StepUntil([&] { return host.client().isReady() && host.byClient[0]; }));
    }
    // Makes the new object the player of the host's local connection, so one object has the
    // server's and the owner's part. Works only while the host runs, as it dereferences that
    // connection.
    SceneObject* SpawnOwnedByHost(const char* templateName) {
        RuntimeScope scope(cluster.server());
        SceneObject* o = cluster.server().templates().Spawn(templateName);
        EXPECT_TRUE(host.AssignPlayer(*host.server().localConnection(), o));
        return o;
    }
};

TEST_F(HostFixture, HostsOwnClientPassesTheSameJoiningFlow) {
    EXPECT_EQ(host.mode(), NetRole::Host);
    EXPECT_EQ(host.serverConnects, 2);  // its own client and the remote one
    EXPECT_NE(host.server().localConnection(), nullptr);
    // Stays at one because the remote client reports to the manager of its own runtime.
    EXPECT_EQ(host.clientConnects, 1);
    EXPECT_EQ(static_cast<PasswordAuthenticator*>(host.authenticator())->responses, 1);
}

TEST_F(HostFixture, OneObjectIsServerCopyAndOwnerCopyAtOnce) {
    SceneObject* o = SpawnOwnedByHost("Crate");
    Crate* crate = o->GetComponent<Crate>();
    ASSERT_TRUE(cluster.StepUntil([&] { return crate->isClient() && FindCrate(cluster.client(0)); }));
    // A second Crate here would mean the host's client had built a copy of its own.
    EXPECT_EQ(cluster.server().scene().FindComponents<Crate>().size(), 1u);
    EXPECT_TRUE(crate->isServer());
    EXPECT_TRUE(crate->isOwnPlayer());
    EXPECT_TRUE(crate->isOwnerCopy());
    EXPECT_EQ(crate->startedClient, 1);
    EXPECT_EQ(crate->startedServer, 1);

    // Broadcast and targeted calls addressed to the host's client run on this same object.
    {
        RuntimeScope scope(cluster.server());
        crate->RpcShout("all");
        crate->RpcSay("not the owner");
        crate->TargetPing(*host.server().localConnection(), 3);
        crate->CmdHit(10);  // the host's player commands its own server copy
    }
    // The remote copy hears both the broadcast and the call that leaves out the owner, so two
    // entries show that both were sent.
    ASSERT_TRUE(cluster.StepUntil([&] { return FindCrate(cluster.client(0))->said.size() == 2; }));
    // Gives a wrong second delivery on the host time to show up before the exact comparisons.
    cluster.Step(3);
    EXPECT_EQ(crate->said, std::vector<std::string>{"all"});
    EXPECT_EQ(crate->pings, std::vector<int32_t>{3});
    // The crate starts at 100, so 90 means that the command ran exactly once.
    EXPECT_EQ(crate->health.get(), 90);
    EXPECT_EQ(crate->lastCaller, host.server().localConnection()->connectionId());
}

TEST_F(HostFixture, HooksRunAtOnceWhenTheServerSetsAndNeverReenter) {
    SceneObject* o = SpawnOwnedByHost("Counter");
    Counter* counter = o->GetComponent<Counter>();
    {
        RuntimeScope scope(cluster.server());
        counter->value = 5;
        // Checked before any step, so the hook must have run inside the assignment itself.
        EXPECT_EQ(counter->changes, (std::vector<std::pair<int32_t, int32_t>>{{0, 5}}));
        counter->value = -1;  // the hook puts it back to 0 without running again
    }
    EXPECT_EQ(counter->changes, (std::vector<std::pair<int32_t, int32_t>>{{0, 5}, {5, -1}}));
    EXPECT_EQ(counter->value.get(), 0);
    Counter* remote = nullptr;
    ASSERT_TRUE(cluster.StepUntil([&] {
        RuntimeScope scope(cluster.client(0));
        remote = cluster.client(0).scene().FindComponent<Counter>();
        return remote != nullptr;
    }));
    // No step ran between the writes, so the client sees only the final 0 and never the 5 or the
    // -1.
    EXPECT_EQ(remote->value.get(), 0);
    EXPECT_TRUE(remote->changes.empty());  // it arrived equal to what the copy held
}

TEST_F(HostFixture, StoppingTheHostEndsTheRemoteClient) {
    SpawnOwnedByHost("Crate");
    ASSERT_TRUE(cluster.StepUntil([&] { return FindCrate(cluster.client(0)) != nullptr; }));
    {
        RuntimeScope scope(cluster.server());
        host.StopHost();
    }
    // The host's mode and its crate are checked without a step, as both go within StopHost; the
    // remote client has to hear of it over the network, hence the wait below.
    EXPECT_EQ(host.mode(), NetRole::None);
    EXPECT_EQ(FindCrate(cluster.server()), nullptr);
    ASSERT_TRUE(cluster.StepUntil([&] { return !cluster.clientManager(0).client().active(); }));
    EXPECT_EQ(FindCrate(cluster.client(0)), nullptr);
}

}  // namespace
}  // namespace gh::test
