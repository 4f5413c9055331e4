// Round entries on the wire, whole and as differences; what a client does with a round it cannot
// read; and differences over clean and lossy links, where no copy may ever show a state the
// server did not have.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/net/PacketCodec.h"
#include "platform/net/TransformRounds.h"
#include "platform/net/TransformSync.h"
#include "tests/net/NetTestTypes.h"
#include "tests/support/net/NetCluster.h"

namespace gh::test {
namespace {

using Entry = TransformRounds::Entry;

Entry Whole(NetworkId id, int stream, uint32_t ageMs, Vec3 p, Quat q) {
    Entry e;
    e.id = id, e.stream = stream, e.ageMs = ageMs;
    e.state = CompactTransform::Quantise(p, q);
    return e;
}

// A difference whose age is its base's, or of `ageMs`.
Entry Difference(NetworkId id, int stream, uint32_t baseBack, Vec3 from, Vec3 to, Quat q, int ageMs = -1,
                 bool coarse = false) {
    Entry e;
    e.id = id, e.stream = stream, e.delta = true, e.baseBack = baseBack, e.coarse = coarse;
    e.ageOfBase = ageMs < 0;
    e.ageMs = ageMs < 0 ? 0 : uint32_t(ageMs);
    EXPECT_TRUE(CompactTransform::Difference(CompactTransform::Quantise(from, q),
                                             CompactTransform::Quantise(to, q), e.change));
    return e;
}

TEST(TransformRoundsTest, EntriesComeBackWholeOrAsDifferences) {
    const Entry entries[] = {
        Whole(1, 0, 0, {1, 2, 3}, math::Identity()),
        Whole(1, 1, 37, {0, 0, 0}, math::Euler(0, 45, 0)),      // the object's second stream
        Whole(300, 3, 0, {-4, 5, 600}, math::Euler(30, 0, 0)),  // the stream that needs its own byte
        Whole(70000, 200, 60000, {1e6f, 0, 0}, math::Euler(10, 20, 30)),
        Difference(70001, 0, 0, {1, 2, 3}, {1.5f, 2, 3}, math::Euler(0, 10, 0)),  // the acknowledged base
        Difference(70001, 1, 17, {1, 2, 3}, {1, 2, -3}, math::Identity(), 0),     // a named base, age 0
        Difference(70002, 0, 300, {1, 2, 3}, {1, 2, 3}, math::Identity(), 250),   // nothing changed
        Difference(70010, 0, 0, {1, 2, 3}, {1, 2, 4}, math::Identity()),  // the furthest step in one byte
        Difference(70019, 0, 0, {1, 2, 3}, {1, 2, 4}, math::Identity()),  // one step further
        Difference(70020, 0, 0, {1, 2, 3}, {1, 2, 4}, math::Identity(), -1, true),  // in coarse steps
        Difference(70021, 1, 5, {1, 2, 3}, {1, 2, 4}, math::Identity(), -1, true),
    };
    NetWriter w;
    NetworkId previous = 0;
    for (const Entry& e : entries) TransformRounds::WriteEntry(w, previous, e);
    NetReader r(w.data());
    previous = 0;
    for (const Entry& e : entries) {
        Entry back;
        ASSERT_TRUE(TransformRounds::ReadEntry(r, previous, back));
        EXPECT_EQ(back.id, e.id);
        EXPECT_EQ(back.stream, e.stream);
        EXPECT_EQ(back.ageMs, e.ageMs);
        EXPECT_EQ(back.ageOfBase, e.ageOfBase);
        ASSERT_EQ(back.delta, e.delta);
        EXPECT_EQ(back.coarse, e.coarse);
        if (e.delta) {
            EXPECT_EQ(back.baseBack, e.baseBack);
            EXPECT_EQ(back.change.changes, e.change.changes);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(back.change.position[i], e.change.position[i]);
            EXPECT_EQ(back.change.rotation, e.change.rotation);
        } else {
            EXPECT_EQ(back.state, e.state);
        }
    }
    EXPECT_TRUE(r.atEnd());
}

TEST(TransformRoundsTest, EntriesNamingNoObjectOrNoBaseOrCutShortFail) {
    NetWriter whole;
    NetworkId previous = 0;
    TransformRounds::WriteEntry(whole, previous, Whole(5, 1, 20, {1, 2, 3}, math::Euler(10, 20, 30)));
    TransformRounds::WriteEntry(whole, previous, Difference(6, 1, 3, {1, 2, 3}, {9, 2, 3}, math::Identity()));
    const std::vector<uint8_t> bad[] = {
        {0x00, 0x00},                          // id 0
        {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F},  // an id past the largest, after id 5
        {0x82, 0x01, 0x00},                    // a difference naming neither base nor stream
        {0x80, 0x01, 0x00},                    // a whole state naming stream 0
        {0x40, 0x01, 0xE1, 0xD4, 0x03},        // an age past a minute
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        NetReader r(bad[i]);
        NetworkId before = i == 1 ? 5 : 0;
        Entry e;
        EXPECT_FALSE(TransformRounds::ReadEntry(r, before, e)) << i;
    }
    for (size_t n = 0; n < whole.size(); ++n) {
        NetReader r(whole.data().first(n));
        NetworkId before = 0;
        Entry e;
        const bool first = TransformRounds::ReadEntry(r, before, e);
        EXPECT_FALSE(first && TransformRounds::ReadEntry(r, before, e)) << n << " bytes";
    }
}

std::vector<uint8_t> Round(uint16_t number, uint32_t ackedBack, const std::vector<uint8_t>& entries) {
    NetWriter w;
    TransformRounds::WriteHeader(w, TransformRounds::Header{number, ackedBack, 1000});
    w.Append(entries.data(), entries.size());
    return std::vector<uint8_t>(w.data().begin(), w.data().end());
}

// A round the server could not have written closes the client's connection with a line in its
// log; the server and its other client go on.
TEST(TransformRoundsTest, AClientClosesOnARoundItCannotRead) {
    struct Case {
        const char* what;
        bool nameTheCrate;  // an entry for the crate's stream 0 comes first
        std::vector<uint8_t> round;
        const char* logged;
    };
    const Case cases[] = {
        {"a header cut short", false, {0x05, 0x00, 0x01}, "malformed transform round"},
        {"an entry cut short", false, Round(5, 0, {0x04, 0x05, 0x10}), "malformed transform round"},
        {"an object without a transform stream", true, Round(5, 0, {}), "does not stream"},
        {"a difference among states at rest", false, Round(0, 0, {0x19, 0x02}), "from no round"},
        {"a difference from the acknowledged round where none is", false, Round(5, 0, {0x19, 0x02}),
         "from no round"},
        {"a header acknowledging a round before the first", false, Round(5, 9, {}),
         "malformed transform round"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClusterOptions o;
        o.clients = 2;
        o.setup = [](Runtime& rt, int index) -> NetworkManager& { return MakeManager(rt, index, "secret"); };
        NetCluster cluster(o);
        ASSERT_TRUE(cluster.ConnectAll());
        SceneObject* crate = nullptr;
        {
            RuntimeScope scope(cluster.server());
            crate = cluster.server().templates().Spawn("Crate");
            ASSERT_TRUE(cluster.serverManager().Spawn(crate));
        }
        ASSERT_TRUE(cluster.StepUntil([&] { return FindCrate(cluster.client(0)) != nullptr; }));
        std::vector<uint8_t> round = c.round;
        if (c.nameTheCrate) {
            NetWriter w;
            NetworkId previous = 0;
            TransformRounds::WriteEntry(
                w, previous,
                Whole(crate->GetComponent<NetObject>()->networkId(), 0, 0, {1, 2, 3}, {1, 0, 0, 0}));
            round.insert(round.end(), w.data().begin(), w.data().end());
        }
        Connection* first = cluster.serverManager().server().connections().begin()->second.get();
        first->SendRaw(wire::kTransformRound, round);
        cluster.Step(3);
        EXPECT_TRUE(cluster.client(0).log().Contains(LogLevel::Error, c.logged));
        EXPECT_FALSE(cluster.clientManager(0).client().isConnected());
        EXPECT_TRUE(cluster.clientManager(1).client().isConnected());
    }
}

// A walker whose copies show the newest snapshot they have, so a test sees each one.
ClusterOptions WalkerOptions(MemoryLinkSettings link) {
    ClusterOptions o;
    o.clients = 2;
    o.link = link;
    o.setup = [](Runtime& rt, int index) -> NetworkManager& {
        rt.templates().Register("Walker", [](SceneObject& o) {
            o.AddComponent<NetObject>();
            o.AddComponent<TransformSync>().interpolationDelay = -1;
        });
        return MakeManager(rt, index, "secret");
    };
    return o;
}

std::vector<Transform*> Copies(Runtime& rt) {
    RuntimeScope scope(rt);
    std::vector<Transform*> out;
    for (TransformSync* t : rt.scene().FindComponents<TransformSync>()) out.push_back(&t->transform());
    return out;
}

// Every frame a step along x with y and z jumping about, so that a difference applied to any
// base but its own lands on a position the walker never had.
Vec3 Path(int frame, int walker) {
    return Vec3(0.05f * float(frame) + float(walker), 0.3f * float(frame % 5),
                0.2f * float((frame / 3) % 4) - 3);
}

TEST(TransformRoundsTest, OverALossyLinkCopiesShowOnlyStatesTheServerHadAndEndOnItsLast) {
    NetCluster cluster(WalkerOptions(MemoryLinkSettings{0.03f, 0.02f, 0.3f}));
    ASSERT_TRUE(cluster.ConnectAll());
    constexpr int kWalkers = 3;
    std::vector<SceneObject*> walkers;
    {
        RuntimeScope scope(cluster.server());
        for (int i = 0; i < kWalkers; ++i) {
            walkers.push_back(cluster.server().templates().Spawn("Walker"));
            ASSERT_TRUE(cluster.serverManager().Spawn(walkers.back()));
        }
    }
    cluster.Step(30);
    std::vector<Vec3> had;  // every position a walker had on the server
    for (int f = 0; f < 360; ++f) {
        if (f == 180) {  // a client joins halfway: it starts from whole states
            const int late = cluster.AddClient();
            ASSERT_TRUE(cluster.StartClient(late));
        }
        {
            RuntimeScope scope(cluster.server());
            for (int i = 0; i < kWalkers; ++i) {
                walkers[size_t(i)]->transform().SetPosition(Path(f, i));
                had.push_back(Path(f, i));
            }
        }
        cluster.Step();
        for (int c = 0; c < cluster.clientCount(); ++c)
            for (Transform* copy : Copies(cluster.client(c))) {
                const Vec3 p = copy->position();
                if (p == Vec3(0, 0, 0)) continue;  // not moved yet
                bool known = false;
                for (const Vec3& h : had) known |= glm::length(h - p) < 0.015f;
                ASSERT_TRUE(known) << "client " << c << " frame " << f << " shows " << p.x << ", " << p.y
                                   << ", " << p.z;
            }
    }
    cluster.Step(60);  // they stop: the last state goes whole and reliably
    for (int c = 0; c < cluster.clientCount(); ++c) {
        std::vector<Transform*> copies = Copies(cluster.client(c));
        ASSERT_EQ(copies.size(), size_t(kWalkers)) << "client " << c;
        for (Transform* copy : copies) {
            float nearest = 1e9f;
            for (SceneObject* w : walkers)
                nearest = std::min(nearest, glm::length(w->transform().position() - copy->position()));
            EXPECT_LT(nearest, 1 / 128.0f) << "client " << c;
        }
    }
}

// A stream that takes the place of an ended one among the server's streams starts from nothing the
// ended one's copies had: its first states go whole, so its copy follows at once.
TEST(TransformRoundsTest, AWalkerInAnEndedWalkersPlaceIsFollowedFromItsFirstRounds) {
    NetCluster cluster(WalkerOptions(MemoryLinkSettings{}));
    ASSERT_TRUE(cluster.ConnectAll());
    auto spawn = [&] {
        RuntimeScope scope(cluster.server());
        SceneObject* w = cluster.server().templates().Spawn("Walker");
        EXPECT_TRUE(cluster.serverManager().Spawn(w));
        return w;
    };
    auto walk = [&](SceneObject* w, int walker, int from, int to) {
        for (int f = from; f < to; ++f) {
            {
                RuntimeScope scope(cluster.server());
                w->transform().SetPosition(Path(f, walker));
            }
            cluster.Step();
        }
    };
    SceneObject* first = spawn();
    walk(first, 0, 0, 60);  // long enough for differences from acknowledged states
    {
        RuntimeScope scope(cluster.server());
        cluster.serverManager().Destroy(first);
    }
    cluster.Step(5);
    SceneObject* second = spawn();
    cluster.Step(5);
    walk(second, 7, 0, 12);
    std::vector<Transform*> copies = Copies(cluster.client(0));
    ASSERT_EQ(copies.size(), 1u);
    float nearest = 1e9f;
    for (int f = 6; f < 12; ++f) nearest = std::min(nearest, glm::length(Path(f, 7) - copies[0]->position()));
    EXPECT_LT(nearest, 0.015f);
}

// Once a client acknowledges rounds, each walker moving steadily costs one byte, its id step and
// that nothing changed: the prediction from its last motion is right; a client whose
// acknowledgements stop gets whole states again.
TEST(TransformRoundsTest, DifferencesFollowAcknowledgementsAndWholeStatesReturnWhenTheyStop) {
    NetCluster cluster(WalkerOptions(MemoryLinkSettings{}));
    cluster.clientManager(1).settings.roundAckInterval = 1e9;  // one acknowledgement, then silence
    ASSERT_TRUE(cluster.ConnectAll());
    constexpr int kWalkers = 12;
    std::vector<SceneObject*> walkers;
    {
        RuntimeScope scope(cluster.server());
        for (int i = 0; i < kWalkers; ++i) {
            walkers.push_back(cluster.server().templates().Spawn("Walker"));
            walkers.back()->transform().SetPosition(Vec3(float(i), 1, 2));
            ASSERT_TRUE(cluster.serverManager().Spawn(walkers.back()));
        }
    }
    cluster.Step(30);
    const auto& connections = cluster.serverManager().server().connections();
    ASSERT_EQ(connections.size(), 2u);
    Connection* byClient[2] = {connections.begin()->second.get(),
                               std::next(connections.begin())->second.get()};
    // A round's size in a ready client's batch: its message header, then the round's number, the
    // acknowledged round, the clock and the entries.
    auto roundSize = [](size_t entries) {
        std::vector<uint8_t> batch{PacketCodec::kCompactHeaders};
        return PacketCodec::AppendMessage(batch, wire::kTransformRound,
                                          std::vector<uint8_t>(2 + 1 + 2 + entries));
    };
    // The first entry's step is its id.
    const NetworkId first = walkers.front()->GetComponent<NetObject>()->networkId();
    const size_t firstStep = first <= 8 ? 0 : NetWriter::VarintSize(first);
    const size_t differences = roundSize(kWalkers + firstStep), whole = roundSize(kWalkers * (1 + 1 + 6));
    std::vector<size_t> rounds[2];
    for (int f = 0; f < 90; ++f) {
        {
            RuntimeScope scope(cluster.server());
            for (SceneObject* w : walkers)
                w->transform().SetPosition(w->transform().position() + Vec3(0.0625f, 0, 0));
        }
        uint64_t before[2];
        for (int c = 0; c < 2; ++c) before[c] = byClient[c]->bytesByMessage()[wire::kTransformRound];
        cluster.Step();
        for (int c = 0; c < 2; ++c)
            if (size_t bytes = byClient[c]->bytesByMessage()[wire::kTransformRound] - before[c];
                bytes && f >= 30)
                rounds[c].push_back(bytes);
    }
    ASSERT_GE(rounds[0].size(), 15u);
    ASSERT_GE(rounds[1].size(), 15u);
    for (size_t bytes : rounds[0]) EXPECT_EQ(bytes, differences);
    for (size_t bytes : rounds[1]) EXPECT_EQ(bytes, whole);
    // Both end where the walkers are.
    cluster.Step(30);
    for (int c = 0; c < 2; ++c)
        for (Transform* copy : Copies(cluster.client(c)))
            EXPECT_NEAR(copy->position().x, std::round(copy->position().x - 5.625f) + 5.625f, 1 / 128.0f);
}

// States at rest go once to each client and are not looked at again while every client holds them;
// a client that comes later still gets each, a child's (which its spawn does not carry) included,
// and a stream that moves again after its rest reaches every client and rests where the server's
// does.
TEST(TransformRoundsTest, StatesAtRestReachClientsThatComeLaterAndStreamsThatMoveAgain) {
    ClusterOptions o = WalkerOptions(MemoryLinkSettings{});
    o.setup = [](Runtime& rt, int index) -> NetworkManager& {
        rt.templates().Register("Arm", [](SceneObject& o) {
            o.AddComponent<NetObject>();
            o.AddComponent<TransformSync>().interpolationDelay = -1;
            SceneObject& hand = o.scene().CreateObject("Hand", &o);
            auto& child = o.AddComponent<TransformSync>();
            child.target = &hand.transform();
            child.interpolationDelay = -1;
        });
        return MakeManager(rt, index, "secret");
    };
    NetCluster cluster(o);
    ASSERT_TRUE(cluster.ConnectAll());
    constexpr int kArms = 3;
    constexpr float kWithinSteps = 1 / 64.0f;  // half a step of 1/64 on each axis
    std::vector<SceneObject*> arms;
    {
        RuntimeScope scope(cluster.server());
        for (int i = 0; i < kArms; ++i) {
            arms.push_back(cluster.server().templates().Spawn("Arm"));
            ASSERT_TRUE(cluster.serverManager().Spawn(arms.back()));
        }
    }
    cluster.Step(10);
    auto move = [&](SceneObject* arm, const Vec3& by) {
        RuntimeScope scope(cluster.server());
        arm->transform().SetPosition(arm->transform().position() + by);
        arm->transform().GetChild(0)->SetLocalPosition(arm->transform().GetChild(0)->localPosition() + by);
    };
    for (int f = 0; f < 20; ++f) {
        for (int i = 0; i < kArms; ++i) move(arms[size_t(i)], Vec3(0.05f, 0, 0.01f * float(i + 1)));
        cluster.Step();
    }
    cluster.Step(60);  // at rest, and every client holds it
    // Where each client's copies stand against the server's, root and hand.
    auto offBy = [&](int c) {
        float worst = 0;
        RuntimeScope scope(cluster.client(c));
        for (TransformSync* copy : cluster.client(c).scene().FindComponents<TransformSync>()) {
            const NetworkId id = copy->networkId();
            SceneObject* arm = nullptr;
            for (SceneObject* a : arms)
                if (a->GetComponent<NetObject>()->networkId() == id) arm = a;
            if (!arm) return 1e9f;
            const Transform& mine = copy->target ? *copy->target : copy->transform();
            const Transform& theirs = copy->target ? *arm->transform().GetChild(0) : arm->transform();
            worst = std::max(worst, glm::length(mine.localPosition() - theirs.localPosition()));
        }
        return worst;
    };
    for (int c = 0; c < cluster.clientCount(); ++c) EXPECT_LT(offBy(c), kWithinSteps) << "client " << c;
    Connection* firstConnection = cluster.serverManager().server().connections().begin()->second.get();
    const uint64_t settled = firstConnection->bytesByMessage()[wire::kTransformRound];
    cluster.Step(30);
    EXPECT_EQ(firstConnection->bytesByMessage()[wire::kTransformRound], settled);  // nothing again

    // One leaves and another comes: it gets every state at rest, though no one else lacks one.
    cluster.clientManager(1).StopClient();
    cluster.Step(5);
    const int late = cluster.AddClient();
    ASSERT_TRUE(cluster.StartClient(late));
    ASSERT_TRUE(cluster.StepUntil([&] { return Copies(cluster.client(late)).size() == size_t(2 * kArms); }));
    cluster.Step(30);
    EXPECT_LT(offBy(late), kWithinSteps);

    // One arm moves again and comes to rest: every client follows it to where it stops.
    for (int f = 0; f < 15; ++f) {
        move(arms[1], Vec3(0, 0.04f, 0));
        cluster.Step();
    }
    cluster.Step(60);
    for (int c : {0, late}) EXPECT_LT(offBy(c), kWithinSteps) << "client " << c;
}

// The round's clock goes in 16 bits of milliseconds: copies follow a walker on past its wrap (at
// 65.5 s) and after a quiet longer than half of it, and end where it rests.
TEST(TransformRoundsTest, CopiesFollowAcrossTheClocksWrapAndAfterALongQuiet) {
    NetCluster cluster(WalkerOptions(MemoryLinkSettings{}));
    ASSERT_TRUE(cluster.ConnectAll());
    SceneObject* walker = nullptr;
    {
        RuntimeScope scope(cluster.server());
        walker = cluster.server().templates().Spawn("Walker");
        ASSERT_TRUE(cluster.serverManager().Spawn(walker));
    }
    cluster.Step(30);
    for (int c = 0; c < cluster.clientCount(); ++c) ASSERT_EQ(Copies(cluster.client(c)).size(), 1u);
    auto walk = [&](int frames) {
        for (int f = 0; f < frames; ++f) {
            {
                RuntimeScope scope(cluster.server());
                walker->transform().SetPosition(walker->transform().position() + Vec3(0.01f, 0, 0.005f));
            }
            cluster.Step();
            if (f < 30) continue;  // catching up after a rest
            for (int c = 0; c < cluster.clientCount(); ++c)
                for (Transform* copy : Copies(cluster.client(c)))
                    ASSERT_LT(glm::length(copy->position() - walker->transform().position()), 0.1f)
                        << "client " << c << ", frame " << f;
        }
    };
    walk(70 * 60);
    cluster.Step(40 * 60);
    walk(5 * 60);
    cluster.Step(30);
    for (int c = 0; c < cluster.clientCount(); ++c)
        for (Transform* copy : Copies(cluster.client(c)))
            EXPECT_LT(glm::length(copy->position() - walker->transform().position()), 1 / 128.0f);
}

}  // namespace
}  // namespace gh::test
