// Physics in simulated time: bodies coming to rest, fast bodies, triggers, queries, the
// character controller, and terrain through the TerrainCollider interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/engine/BoxCollider.h"
#include "platform/engine/CapsuleCollider.h"
#include "platform/engine/CharacterController.h"
#include "platform/engine/Contact.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Physics.h"
#include "platform/engine/PhysicsBody.h"
#include "platform/engine/Random.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SphereCollider.h"
#include "tests/engine/BoxTerrain.h"
#include "tests/support/QuietOptions.h"

namespace gh {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Counts the physics events its object receives.
class Events : public Component {
public:
    int enters = 0, exits = 0, collisions = 0;
    Contact lastCollision;
    std::function<void(Collider&)> onEnter;
    void OnVolumeEnter(Collider& other) override {
        ++enters;
        if (onEnter) onEnter(other);
    }
    void OnVolumeExit(Collider&) override { ++exits; }
    void OnContactBegin(const Contact& c) override {
        ++collisions;
        lastCollision = c;
    }
};

enum class Shape { Sphere, Box, Capsule };

struct PhysicsTest : ::testing::Test {
    Runtime rt{test::QuietOptions()};
    RuntimeScope scope{rt};
    Physics& physics = rt.physics();

    SceneObject& Object(const std::string& name, const Vec3& at, int layer = 0) {
        SceneObject& o = rt.scene().CreateObject(name);
        o.transform().SetPosition(at);
        o.SetLayer(layer);
        return o;
    }
    BoxCollider& Box(const std::string& name, const Vec3& at, const Vec3& size, int layer = 0) {
        BoxCollider& b = Object(name, at, layer).AddComponent<BoxCollider>();
        b.size = size;
        return b;
    }
    // A 40 m wide ground whose top is at y = 0.
    BoxCollider& Ground() { return Box("Ground", {0, -0.5f, 0}, {40, 1, 40}); }
    // A body of the given shape whose bottom lies half its height below its centre (0.5).
    PhysicsBody& Body(Shape shape, const Vec3& at, int layer = 0) {
        SceneObject& o = Object("Body", at, layer);
        switch (shape) {
            case Shape::Sphere:
                o.AddComponent<SphereCollider>().radius = 0.5f;
                break;
            case Shape::Box:
                o.AddComponent<BoxCollider>().size = {1, 1, 1};
                break;
            case Shape::Capsule: {
                auto& c = o.AddComponent<CapsuleCollider>();
                c.radius = 0.25f;
                c.height = 1;
                break;
            }
        }
        o.AddComponent<Events>();
        return o.AddComponent<PhysicsBody>();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) rt.Step(kFrame);
    }
};

TEST_F(PhysicsTest, DroppedBodyComesToRestOnTheGround) {
    struct Case {
        Shape shape;
        bool terrain;
        Vec3 at{0, 0, 0};   // where on the ground
        float ground = 40;  // how wide the ground box is
    };
    // Also where grid columns meet, and far out on a ground wider than many columns.
    for (Case c :
         {Case{Shape::Sphere, false}, Case{Shape::Box, false}, Case{Shape::Capsule, false},
          Case{Shape::Sphere, true}, Case{Shape::Box, true}, Case{Shape::Capsule, true},
          Case{Shape::Box, false, {7.7f, 0, -0.2f}}, Case{Shape::Sphere, false, {6000, 0, -4000}, 900}}) {
        SCOPED_TRACE(testing::Message() << "shape " << int(c.shape)
                                        << (c.terrain ? " on terrain" : " on a box") << " at " << c.at.x);
        Runtime local{test::QuietOptions()};
        RuntimeScope s{local};
        test::BoxTerrain terrain;
        SceneObject* ground = nullptr;
        if (c.terrain) {
            terrain.Fill(-5, -3, -5, 5, -1, 5);  // top at y = 0
            local.physics().SetTerrain(&terrain);
        } else {
            ground = &local.scene().CreateObject("Ground");
            ground->transform().SetPosition(c.at + Vec3(0, -0.5f, 0));
            ground->AddComponent<BoxCollider>().size = {c.ground, 1, c.ground};
        }
        SceneObject& o = local.scene().CreateObject("Body");
        o.transform().SetPosition(c.at + Vec3(0.3f, 3, 0.2f));
        if (c.shape == Shape::Sphere) o.AddComponent<SphereCollider>();
        if (c.shape == Shape::Box) o.AddComponent<BoxCollider>();
        if (c.shape == Shape::Capsule) {
            auto& cap = o.AddComponent<CapsuleCollider>();
            cap.radius = 0.25f;
            cap.height = 1;
        }
        Events& events = o.AddComponent<Events>();
        PhysicsBody& body = o.AddComponent<PhysicsBody>();
        local.StepFor(5);
        EXPECT_NEAR(o.transform().position().y, 0.5f, 0.03f);
        EXPECT_NEAR(o.transform().position().x, c.at.x + 0.3f, 0.01f);
        EXPECT_TRUE(body.asleep());
        EXPECT_LT(glm::length(body.velocity.get()), 1e-3f);
        EXPECT_EQ(events.collisions, 1);
        EXPECT_EQ(events.lastCollision.collider, ground ? ground->GetComponent<BoxCollider>() : nullptr);
        EXPECT_GT(events.lastCollision.normal.y, 0.9f);
        EXPECT_LT(events.lastCollision.relativeVelocity.y, -5);  // falling about 7 m/s at touch
    }
}

TEST_F(PhysicsTest, SleepingBodyWakesWhenItsSupportGoes) {
    BoxCollider& ground = Ground();
    PhysicsBody& body = Body(Shape::Box, {0, 2, 0});
    rt.StepFor(3);
    ASSERT_TRUE(body.asleep());
    rt.scene().Destroy(&ground.object());
    rt.StepFor(1);
    EXPECT_FALSE(body.asleep());
    EXPECT_LT(body.position().y, -1);
}

TEST_F(PhysicsTest, BodySleepsOnlyOnItsSupportAndWakesWhenMovedOrPushed) {
    Ground();
    // Damped so hard that it sinks slower than a resting body's speed: it never sleeps in the air.
    PhysicsBody& body = Body(Shape::Box, {0, 0.8f, 0});
    body.linearDamping = 200;
    rt.StepFor(2);
    EXPECT_FALSE(body.asleep());
    EXPECT_LT(body.position().y, 0.75f);
    rt.StepFor(8);
    ASSERT_TRUE(body.asleep());
    EXPECT_NEAR(body.position().y, 0.5f, 0.03f);
    body.linearDamping = 0;

    body.velocity = {2, 0, 0};
    Frames(1);
    EXPECT_FALSE(body.asleep());
    EXPECT_GT(body.position().x, 0.01f);
    rt.StepFor(3);
    ASSERT_TRUE(body.asleep());

    // Put somewhere else from outside, it falls from there, and touches the ground anew.
    Events& events = *body.object().GetComponent<Events>();
    const int touches = events.collisions;
    body.transform().SetPosition({5, 3, 0});
    rt.StepFor(2);
    EXPECT_NEAR(body.position().y, 0.5f, 0.03f);
    EXPECT_NEAR(body.position().x, 5, 0.01f);
    ASSERT_TRUE(body.asleep());
    EXPECT_EQ(events.collisions, touches + 1);

    // The ground shrinks away from under it.
    rt.scene().Find("Ground")->GetComponent<BoxCollider>()->size = {4, 1, 4};
    rt.StepFor(1);
    EXPECT_LT(body.position().y, -1);
}

TEST_F(PhysicsTest, ColliderJoinsTheBodyItsParentIsMovedUnder) {
    Ground();
    PhysicsBody& body = Body(Shape::Sphere, {0, 4, 0});
    body.affectedByGravity = false;
    SceneObject& loose = Object("Loose", {5, 4, 0});
    SceneObject& model = rt.scene().CreateObject("Model", &loose);
    SceneObject& zone = rt.scene().CreateObject("Zone", &model);
    zone.transform().SetLocalPosition({0, -2, 0});
    zone.AddComponent<SphereCollider>().radius = 0.5f;
    Frames(2);
    // Only the zone's grandparent changes: the zone now hangs below the body and holds it up.
    model.transform().SetParent(&body.transform(), false);
    body.affectedByGravity = true;
    rt.StepFor(3);
    EXPECT_NEAR(body.position().y, 2.5f, 0.05f);
}

// A walker moved by its root alone, as creatures are: the colliders two and three levels down
// (a scaled model, a bone) follow it within a column and across columns, turned with it, into
// triggers and under what falls on them, and a bone put under another root follows that one.
TEST_F(PhysicsTest, CollidersBelowAMovedRootFollowIt) {
    SceneObject& walker = Object("Walker", {0, 0, 0});
    walker.AddComponent<PhysicsBody>().kinematic = true;
    rt.scene().CreateObject("Label", &walker);  // no colliders below
    SceneObject& model = rt.scene().CreateObject("Model", &walker);
    model.transform().SetLocalPosition({0, 1, 0});
    model.transform().SetLocalScale(Vec3(2));
    SceneObject& back = rt.scene().CreateObject("Back", &model);
    back.transform().SetLocalPosition({0, 0.5f, 0});
    BoxCollider& deck = back.AddComponent<BoxCollider>();
    deck.size = {1, 0.1f, 1};
    SceneObject& bone = rt.scene().CreateObject("Bone", &model);
    bone.transform().SetLocalPosition({0.5f, 0, 0});
    SphereCollider& grip = rt.scene().CreateObject("Hand", &bone).AddComponent<SphereCollider>();
    grip.radius = 0.2f;
    BoxCollider& zone = Box("Zone", {31, 2, 0}, {2, 2, 2});
    zone.isVolume = true;
    Events& zoneEvents = zone.object().AddComponent<Events>();
    auto where = [](const Collider& c) { return c.transform().ToWorldPoint(c.center); };
    auto found = [&](const Collider& c, const Vec3& p) {
        for (Collider* f : physics.CollidersInSphere(p, 0.05f))
            if (f == &c) return true;
        return false;
    };
    Frames(1);

    Vec3 handWas = where(grip);
    walker.transform().SetPosition({0.5f, 0, 0});  // within its column
    EXPECT_TRUE(found(grip, where(grip)));
    EXPECT_FALSE(found(grip, handWas));
    const Vec3 deckWas = where(deck);
    for (int i = 0; i < 60; ++i) {
        walker.transform().SetPosition(walker.transform().position() + Vec3(0.5f, 0, 0));
        rt.Step(kFrame);
    }
    EXPECT_EQ(zoneEvents.enters, 2) << "the deck and the hand";
    EXPECT_TRUE(found(deck, where(deck)));
    EXPECT_FALSE(found(deck, deckWas));
    handWas = where(grip);
    walker.transform().SetRotation(math::RotationAbout(90, math::Up));
    EXPECT_TRUE(found(grip, where(grip)));
    EXPECT_FALSE(found(grip, handWas));
    EXPECT_NEAR(grip.WorldShape().radius, 0.4f, 1e-5f);

    // A ball dropped on the deck rests on it.
    PhysicsBody& ball = Body(Shape::Sphere, where(deck) + Vec3(0, 2, 0));
    rt.StepFor(2);
    EXPECT_NEAR(ball.position().y, 2.6f, 0.05f);
    EXPECT_NEAR(ball.position().x, 30.5f, 0.05f);

    SceneObject& other = Object("Other", {-20, 0, 0});
    bone.transform().SetParent(&other.transform(), false);
    walker.transform().SetPosition({-60, 0, 0});
    EXPECT_TRUE(found(grip, where(grip)));
    EXPECT_TRUE(found(deck, where(deck)));
    const int exits = zoneEvents.exits;
    rt.Step(kFrame);
    EXPECT_EQ(zoneEvents.exits, exits + 2) << "the deck and the hand left, the ball stays";
    handWas = where(grip);
    const Vec3 deckStays = where(deck);
    other.transform().SetPosition({40, 0, 0});
    EXPECT_TRUE(found(grip, where(grip)));
    EXPECT_FALSE(found(grip, handWas));
    EXPECT_TRUE(found(deck, deckStays));
}

TEST_F(PhysicsTest, BodiesPileInsteadOfPassingThroughEachOther) {
    Ground();
    PhysicsBody& lower = Body(Shape::Box, {0, 0.5f, 0});
    PhysicsBody& upper = Body(Shape::Box, {0.2f, 2.5f, 0});
    rt.StepFor(4);
    EXPECT_NEAR(lower.position().y, 0.5f, 0.05f);
    EXPECT_NEAR(upper.position().y, 1.5f, 0.08f);
}

TEST_F(PhysicsTest, FastContinuousBodyDoesNotTunnelThroughAThinBox) {
    for (float speed : {40.0f, 300.0f, 2000.0f}) {
        SCOPED_TRACE(testing::Message() << "speed " << speed);
        Runtime local{test::QuietOptions()};
        RuntimeScope s{local};
        SceneObject& wall = local.scene().CreateObject("Wall");
        wall.transform().SetPosition({0, 0, 10});
        wall.AddComponent<BoxCollider>().size = {4, 4, 0.02f};
        SceneObject& o = local.scene().CreateObject("Bullet");
        o.AddComponent<SphereCollider>().radius = 0.05f;
        PhysicsBody& body = o.AddComponent<PhysicsBody>();
        body.affectedByGravity = false;
        body.continuousCollision = true;
        body.velocity = {0, 0, speed};
        local.StepFor(1);
        EXPECT_LT(o.transform().position().z, 10.0f - 0.01f);
        EXPECT_GT(o.transform().position().z, 9.5f);
    }
}

TEST_F(PhysicsTest, SphereMovingIntoATriggerRaisesExactlyOneEnter) {
    BoxCollider& zone = Box("Zone", {0, 0, 5}, {2, 2, 2});
    zone.isVolume = true;
    Events& zoneEvents = zone.object().AddComponent<Events>();
    PhysicsBody& body = Body(Shape::Sphere, {0, 0, 0});
    body.affectedByGravity = false;
    Events& bodyEvents = *body.object().GetComponent<Events>();
    body.velocity = {0, 0, 2};  // passes through in about 1.5 s and spends a second inside
    rt.StepFor(2.2f);
    EXPECT_EQ(zoneEvents.enters, 1);
    EXPECT_EQ(bodyEvents.enters, 1);
    EXPECT_EQ(zoneEvents.exits, 0);
    EXPECT_NEAR(body.position().z, 4.4f, 0.05f);  // triggers never block
    rt.StepFor(2);
    EXPECT_EQ(zoneEvents.enters, 1);
    EXPECT_EQ(zoneEvents.exits, 1);
    EXPECT_EQ(bodyEvents.collisions, 0);
}

// A resting body with a trigger around it, as a pickup lies, and a zone it rests in: the pairs
// last while nothing moves, a visitor entering and leaving the trigger is seen, and layers
// parting end a pair.
TEST_F(PhysicsTest, TriggersOfRestingBodiesKeepTheirPairsAndMeetWhatMovesIn) {
    Ground();
    BoxCollider& zone = Box("Zone", {0, 0.5f, 0}, {1.2f, 3, 1.2f}, 4);
    zone.isVolume = true;
    Events& zoneEvents = zone.object().AddComponent<Events>();
    PhysicsBody& body = Body(Shape::Sphere, {0, 1, 0}, 3);
    SceneObject& reach = rt.scene().CreateObject("Reach", &body.object());
    reach.SetLayer(5);
    auto& trigger = reach.AddComponent<SphereCollider>();
    trigger.radius = 1.5f;
    trigger.isVolume = true;
    Events& reachEvents = reach.AddComponent<Events>();
    PhysicsBody& visitor = Body(Shape::Sphere, {6, 0.5f, 0}, 6);
    visitor.kinematic = true;
    rt.StepFor(3);
    ASSERT_TRUE(body.asleep());
    EXPECT_EQ(zoneEvents.enters, 2);   // the body and its trigger
    EXPECT_EQ(reachEvents.enters, 2);  // the zone and the ground
    EXPECT_EQ(zoneEvents.exits + reachEvents.exits, 0);

    auto walk = [&](float toX) {
        for (int i = 0; i < 60; ++i) {
            visitor.MoveTo(visitor.position() + Vec3((toX - visitor.position().x) / float(60 - i), 0, 0));
            rt.Step(kFrame);
        }
    };
    walk(1.5f);
    EXPECT_EQ(reachEvents.enters, 3);
    EXPECT_TRUE(body.asleep()) << "a visitor inside the trigger does not touch the body";
    walk(6);
    EXPECT_EQ(reachEvents.exits, 1);

    body.object().SetLayer(7);
    physics.IgnoreLayerPair(4, 7);
    Frames(2);
    EXPECT_EQ(zoneEvents.exits, 1) << "the body left the zone's layers";
    physics.IgnoreLayerPair(4, 5);
    Frames(2);
    EXPECT_EQ(zoneEvents.exits, 2) << "and so did its trigger";
    EXPECT_EQ(reachEvents.exits, 2);
    physics.IgnoreLayerPair(4, 5, false);
    Frames(2);
    EXPECT_EQ(zoneEvents.enters, 3);
    EXPECT_EQ(zoneEvents.exits + reachEvents.exits, 4);
}

// Ignoring a pair ends its overlap, and giving it back begins it again, with nothing moving.
TEST_F(PhysicsTest, IgnoringAPairEndsOnlyItsOverlap) {
    BoxCollider& zone = Box("Zone", {0, 0, 0}, {4, 2, 4});
    zone.isVolume = true;
    Events& zoneEvents = zone.object().AddComponent<Events>();
    PhysicsBody& a = Body(Shape::Sphere, {-1, 0, 0});
    PhysicsBody& b = Body(Shape::Sphere, {1, 0, 0});
    a.kinematic = true;
    b.kinematic = true;
    Frames(2);
    ASSERT_EQ(zoneEvents.enters, 2);
    Collider& ball = *a.object().GetComponent<SphereCollider>();
    physics.IgnorePair(zone, ball);
    Frames(2);
    EXPECT_EQ(zoneEvents.exits, 1);
    EXPECT_EQ(a.object().GetComponent<Events>()->exits, 1);
    EXPECT_EQ(b.object().GetComponent<Events>()->exits, 0);
    physics.IgnorePair(ball, zone, false);
    Frames(2);
    EXPECT_EQ(zoneEvents.enters, 3);
    EXPECT_EQ(zoneEvents.exits, 1);
}

TEST_F(PhysicsTest, TriggerHandlerMayDestroyWhatEntered) {
    BoxCollider& zone = Box("Zone", {0, 0, 0}, {2, 2, 2});
    zone.isVolume = true;
    Events& zoneEvents = zone.object().AddComponent<Events>();
    zoneEvents.onEnter = [&](Collider& other) { rt.scene().Destroy(&other.object()); };
    PhysicsBody& a = Body(Shape::Sphere, {0, 0, 0});
    PhysicsBody& b = Body(Shape::Sphere, {0.2f, 0, 0});
    ObjectHandle ha(&a.object()), hb(&b.object());
    a.affectedByGravity = b.affectedByGravity = false;
    Frames(3);
    EXPECT_FALSE(ha);
    EXPECT_FALSE(hb);
    EXPECT_EQ(zoneEvents.enters, 2);
    EXPECT_EQ(physics.colliderCount(), 1u);
}

TEST_F(PhysicsTest, LayerMatrixAndIgnoredPairsLetBodiesPass) {
    struct Case {
        const char* name;
        std::function<void(Physics&, Collider& ground, Collider& body)> setUp;
        bool falls;
    };
    const Case cases[] = {
        {"nothing ignored", [](Physics&, Collider&, Collider&) {}, false},
        {"layers ignored", [](Physics& p, Collider&, Collider&) { p.IgnoreLayerPair(8, 9); }, true},
        {"layers ignored then restored",
         [](Physics& p, Collider&, Collider&) {
             p.IgnoreLayerPair(8, 9);
             p.IgnoreLayerPair(9, 8, false);
         },
         false},
        {"pair ignored", [](Physics& p, Collider& g, Collider& b) { p.IgnorePair(g, b); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Runtime local{test::QuietOptions()};
        RuntimeScope s{local};
        SceneObject& g = local.scene().CreateObject("Ground");
        g.SetLayer(9);
        g.transform().SetPosition({0, -0.5f, 0});
        auto& ground = g.AddComponent<BoxCollider>();
        ground.size = {10, 1, 10};
        SceneObject& o = local.scene().CreateObject("Body");
        o.SetLayer(8);
        o.transform().SetPosition({0, 1, 0});
        auto& ball = o.AddComponent<SphereCollider>();
        o.AddComponent<PhysicsBody>();
        c.setUp(local.physics(), ground, ball);
        local.StepFor(2);
        EXPECT_EQ(o.transform().position().y < -1, c.falls);
    }
    EXPECT_FALSE(physics.LayerPairIgnored(8, 9));
}

// As an arrow ignores its shooter's parts: the pairs last while a collider is switched off, and
// go when it is removed, so they never pile up.
TEST_F(PhysicsTest, IgnoredPairsGoWithTheColliderRemoved) {
    BoxCollider& a = Box("A", {0, 0, 0}, {1, 1, 1});
    BoxCollider& b = Box("B", {3, 0, 0}, {1, 1, 1});
    BoxCollider& c = Box("C", {6, 0, 0}, {1, 1, 1});
    physics.IgnorePair(a, b);
    physics.IgnorePair(a, c);
    physics.IgnorePair(b, c);
    c.SetEnabled(false);
    Frames(1);
    c.SetEnabled(true);
    EXPECT_TRUE(physics.PairIgnored(c, a));
    rt.scene().Destroy(&b.object());
    Frames(1);
    EXPECT_EQ(physics.ignoredPairCount(), 1u);
    EXPECT_TRUE(physics.PairIgnored(a, c));
    rt.scene().DestroyComponent(&a);
    Frames(1);
    EXPECT_EQ(physics.ignoredPairCount(), 0u);
}

TEST_F(PhysicsTest, KinematicBodyPushesButIsNotPushed) {
    Ground();
    PhysicsBody& crate = Body(Shape::Box, {0, 0.5f, 0});
    PhysicsBody& pusher = Body(Shape::Box, {-2, 0.5f, 0});
    pusher.kinematic = true;
    for (int i = 0; i < 90; ++i) {
        pusher.MoveTo(pusher.position() + Vec3(2 * kFrame, 0, 0));
        rt.Step(kFrame);
    }
    EXPECT_NEAR(pusher.position().x, 1, 0.01f);
    EXPECT_NEAR(pusher.position().y, 0.5f, 1e-4f);
    EXPECT_GT(crate.position().x, 1.9f);  // kept ahead of the pusher
}

// A row of bodies asleep on the ground while a kinematic one walks about and others come and
// go: each wakes only when it is moved, pushed or given a place, and the rest lie still.
TEST_F(PhysicsTest, SleepingBodiesWakeOneByOneWhileOthersRest) {
    Ground();
    PhysicsBody& walker = Body(Shape::Sphere, {0, 0.5f, -4});
    walker.kinematic = true;
    std::vector<PhysicsBody*> row;
    for (int i = 0; i < 6; ++i) row.push_back(&Body(Shape::Box, {float(i) * 3 - 8, 0.5f, 4}));
    rt.StepFor(2);
    for (PhysicsBody* b : row) ASSERT_TRUE(b->asleep());
    auto still = [&](std::initializer_list<int> except) {
        for (int i = 0; i < int(row.size()); ++i) {
            if (std::find(except.begin(), except.end(), i) != except.end()) continue;
            EXPECT_TRUE(row[size_t(i)]->asleep()) << i;
            EXPECT_NEAR(row[size_t(i)]->position().y, 0.5f, 0.03f) << i;
        }
    };
    for (int i = 0; i < 30; ++i) {
        walker.transform().SetPosition(walker.position() + Vec3(0.1f, 0, 0));
        rt.Step(kFrame);
    }
    still({});
    // Lifted from outside, it falls back down; the others never move.
    row[1]->transform().SetPosition({-5, 3, 4});
    Frames(2);
    EXPECT_FALSE(row[1]->asleep());
    still({1});
    // Its velocity set while it sleeps, it slides.
    row[3]->velocity = {0, 0, 2};
    Frames(1);
    EXPECT_FALSE(row[3]->asleep());
    EXPECT_GT(row[3]->position().z, 4.01f);
    // Sent somewhere by MoveTo.
    row[4]->MoveTo({4, 2, 8});
    Frames(1);
    EXPECT_FALSE(row[4]->asleep());
    // One is removed and another one comes: the last one, moved into the gap, keeps its
    // colliders, and still rests on the ground when pushed.
    rt.scene().Destroy(&row[0]->object());
    row.erase(row.begin());
    Frames(1);
    PhysicsBody& late = Body(Shape::Box, {12, 3, 4});
    Frames(1);
    row.back()->velocity = {0, 0, 1};
    rt.StepFor(3);
    EXPECT_NEAR(row.back()->position().y, 0.5f, 0.03f);
    EXPECT_GT(row.back()->position().z, 4.05f);
    EXPECT_NEAR(row[0]->position().y, 0.5f, 0.03f);
    EXPECT_NEAR(row[3]->position().y, 0.5f, 0.03f);
    EXPECT_NEAR(row[3]->position().x, 4, 0.05f);
    EXPECT_NEAR(late.position().y, 0.5f, 0.03f);
    for (PhysicsBody* b : row) EXPECT_TRUE(b->asleep());
    EXPECT_TRUE(late.asleep());
    // A body set free of being kinematic falls.
    walker.transform().SetPosition({0, 4, -4});
    Frames(1);
    walker.kinematic = false;
    rt.StepFor(2);
    EXPECT_NEAR(walker.position().y, 0.5f, 0.03f);
}

// Physics hears of a velocity given to a sleeping body rather than looking for one: given while
// the body is switched on or off, or with a tiny one, it wakes as it did when looked for.
TEST_F(PhysicsTest, SleepingBodyGivenAVelocityWakesWhereverItWasGiven) {
    Ground();
    PhysicsBody& on = Body(Shape::Box, {0, 0.5f, 0});
    PhysicsBody& off = Body(Shape::Box, {3, 0.5f, 0});
    PhysicsBody& tiny = Body(Shape::Box, {6, 0.5f, 0});
    rt.StepFor(2);
    for (PhysicsBody* b : {&on, &off, &tiny}) ASSERT_TRUE(b->asleep());
    on.angularVelocity = {0, 3, 0};
    off.SetEnabled(false);
    off.velocity = {0, 0, 2};
    tiny.velocity = {0, 0, 1e-6f};
    Frames(1);
    EXPECT_FALSE(on.asleep());
    EXPECT_TRUE(off.asleep()) << "switched off, it takes no part";
    EXPECT_TRUE(tiny.asleep());
    off.SetEnabled(true);
    Frames(1);
    EXPECT_FALSE(off.asleep());
    EXPECT_GT(off.position().z, 0.01f);
    EXPECT_NEAR(tiny.position().z, 0, 1e-4f);
}

// A kinematic body's speed is what it moved in the step: none for the step its first collider
// comes, however far it went without one, and none once it stands, however fast it went before.
TEST_F(PhysicsTest, KinematicBodySpeedIsOnlyItsLastStepsMove) {
    SceneObject& deck = Object("Deck", {0, -0.5f, 0});
    PhysicsBody& platform = deck.AddComponent<PhysicsBody>();
    platform.kinematic = true;
    for (int i = 0; i < 10; ++i) {
        deck.transform().SetPosition(deck.transform().position() + Vec3(5, 0, 0));
        rt.Step(kFrame);
    }
    deck.AddComponent<BoxCollider>().size = {10, 1, 10};
    PhysicsBody& resting = Body(Shape::Sphere, platform.position() + Vec3(0, 1, 0));
    Events& restingEvents = *resting.object().GetComponent<Events>();
    Frames(1);
    ASSERT_EQ(restingEvents.collisions, 1);
    EXPECT_NEAR(restingEvents.lastCollision.relativeVelocity.x, 0, 1e-3f);
    EXPECT_NEAR(resting.velocity.get().x, 0, 1e-3f);
    rt.scene().Destroy(&resting.object());

    for (int i = 0; i < 10; ++i) {
        platform.MoveTo(platform.position() + Vec3(0.5f, 0, 0));
        rt.Step(kFrame);
    }
    Frames(2);  // standing now
    PhysicsBody& ball = Body(Shape::Sphere, platform.position() + Vec3(0, 3, 0));
    Events& events = *ball.object().GetComponent<Events>();
    rt.StepFor(2);
    ASSERT_EQ(events.collisions, 1);
    EXPECT_NEAR(events.lastCollision.relativeVelocity.x, 0, 1e-3f);
    EXPECT_NEAR(ball.position().x, platform.position().x, 1e-3f);
}

TEST_F(PhysicsTest, ImpulseAndTorque) {
    PhysicsBody& body = Body(Shape::Sphere, {0, 0, 0});
    body.affectedByGravity = false;
    body.mass = 2;
    body.ApplyForce({4, 0, 0}, Push::Impulse);
    EXPECT_FLOAT_EQ(body.velocity.get().x, 2);
    body.ApplyForce({0, 120, 0});  // a force acts over one step: 120 N / 2 kg × 1/60 s
    Frames(1);
    EXPECT_NEAR(body.velocity.get().y, 1, 1e-4f);
    body.ApplyTorque({0, 1, 0}, Push::Velocity);
    Quat before = body.object().transform().rotation();
    Frames(30);
    EXPECT_GT(math::Angle(before, body.object().transform().rotation()), 20);
    body.lockRotation = true;
    Frames(1);
    EXPECT_EQ(glm::length(body.angularVelocity.get()), 0);
}

// ---------------------------------------------------------------------------------------------
// Queries

TEST_F(PhysicsTest, RayHitsEachShapeAtItsSurface) {
    BoxCollider& box = Box("Box", {0, 0, 10}, {2, 2, 2});
    box.object().transform().SetAngles({0, 45, 0});  // a corner faces the ray
    SphereCollider& sphere = Object("Sphere", {5, 0, 10}).AddComponent<SphereCollider>();
    sphere.radius = 1;
    CapsuleCollider& capsule = Object("Capsule", {-5, 0, 10}).AddComponent<CapsuleCollider>();
    capsule.direction = 0;  // lying along x
    capsule.radius = 0.5f;
    capsule.height = 3;
    struct Case {
        Vec3 origin, direction;
        Collider* expected;
        float distance;
        Vec3 normal;
    };
    const Case cases[] = {
        {{0.1f, 0, 0}, {0, 0, 1}, &box, 10 - std::sqrt(2.0f) + 0.1f, {0.7071f, 0, -0.7071f}},
        {{5, 0, 0}, {0, 0, 1}, &sphere, 9, {0, 0, -1}},
        {{5, 5, 10}, {0, -1, 0}, &sphere, 4, {0, 1, 0}},
        {{-6.4f, 0, 0}, {0, 0, 1}, &capsule, 10 - std::sqrt(0.25f - 0.16f), {-0.8f, 0, -0.6f}},
        {{-5, 0, 0}, {0, 0, 1}, &capsule, 9.5f, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        RayHit hit;
        ASSERT_TRUE(physics.CastRay(c.origin, c.direction, 100, hit));
        EXPECT_EQ(hit.collider, c.expected);
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        EXPECT_NEAR(glm::distance(hit.normal, c.normal), 0, 1e-2f) << hit.normal.x << " " << hit.normal.z;
    }
    RayHit hit;
    EXPECT_FALSE(physics.CastRay({0, 0, 0}, {0, 0, 1}, 8, hit));    // too short
    EXPECT_FALSE(physics.CastRay({0, 0, 10}, {0, 0, 1}, 50, hit));  // starts inside the box
    EXPECT_FALSE(physics.CastRay({0, 0, 0}, {0, 0, 0}, 50, hit));   // no direction
}

TEST_F(PhysicsTest, QueriesRespectLayerMasksAndTheTriggerSwitch) {
    BoxCollider& wall = Box("Wall", {0, 0, 10}, {4, 4, 1}, 3);
    BoxCollider& zone = Box("Zone", {0, 0, 5}, {4, 4, 1}, 4);
    zone.isVolume = true;
    struct Case {
        int mask;
        VolumeHits triggers;
        bool globalSwitch;
        Collider* expected;  // first along the ray
        size_t overlapping;  // of the two, by a sphere that touches both
    };
    const Case cases[] = {
        {kAllLayers, VolumeHits::Default, true, &zone, 2},
        {kAllLayers, VolumeHits::Default, false, &wall, 1},
        {kAllLayers, VolumeHits::Skip, true, &wall, 1},
        {kAllLayers, VolumeHits::Hit, false, &zone, 2},
        {1 << 3, VolumeHits::Hit, true, &wall, 1},
        {1 << 4, VolumeHits::Hit, true, &zone, 1},
        {1 << 4, VolumeHits::Skip, true, nullptr, 0},
        {~((1 << 3) | (1 << 4)), VolumeHits::Hit, true, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mask " << c.mask << " triggers " << int(c.triggers) << " switch " << c.globalSwitch);
        physics.queriesHitVolumes = c.globalSwitch;
        RayHit ray, ball;
        bool rayHit = physics.CastRay({0, 0, 0}, {0, 0, 1}, 50, ray, c.mask, c.triggers);
        bool ballHit = physics.CastSphere({0, 0, 0}, 0.5f, {0, 0, 1}, 50, ball, c.mask, c.triggers);
        auto over = physics.CollidersInSphere({0, 0, 7.5f}, 2.1f, c.mask, c.triggers);
        EXPECT_EQ(rayHit ? ray.collider : nullptr, c.expected);
        EXPECT_EQ(ballHit ? ball.collider : nullptr, c.expected);
        EXPECT_EQ(over.size(), c.overlapping);
        auto all = physics.CastRayAll({0, 0, 0}, {0, 0, 1}, 50, c.mask, c.triggers);
        if (c.expected) {
            ASSERT_FALSE(all.empty());
            EXPECT_EQ(all.front().collider, c.expected);
        }
    }
}

TEST_F(PhysicsTest, SphereCastStopsWhereTheBallTouches) {
    Box("Wall", {0, 0, 10}, {4, 4, 1});
    Box("Post", {1.2f, 0, 5}, {0.2f, 4, 0.2f});  // passes 0.1 m clear of a 0.5 m ball
    test::BoxTerrain terrain;
    terrain.Fill(-3, -3, 20, 3, 3, 20);
    physics.SetTerrain(&terrain);
    RayHit hit;
    ASSERT_TRUE(physics.CastSphere({0, 0, 0}, 0.5f, {0, 0, 1}, 50, hit));
    EXPECT_NEAR(hit.distance, 9, 1e-3f);
    EXPECT_NEAR(hit.point.z, 9.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1, 1e-3f);
    // Beyond the wall, the terrain wall at z = 20.
    ASSERT_TRUE(physics.CastSphere({0, 0, 12}, 0.5f, {0, 0, 1}, 50, hit));
    EXPECT_EQ(hit.collider, nullptr);
    EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);
    EXPECT_FALSE(physics.CastSphere({0, 0, 12}, 0.5f, {0, 0, 1}, 7, hit));
    // The ray finds the terrain too, unless told not to.
    ASSERT_TRUE(physics.CastRay({0, 0, 12}, {0, 0, 1}, 50, hit));
    EXPECT_EQ(hit.collider, nullptr);
    EXPECT_NEAR(hit.distance, 8, 0.02f);
    EXPECT_FALSE(physics.CastRay({0, 0, 12}, {0, 0, 1}, 50, hit, kAllLayers, VolumeHits::Default, false));
}

TEST_F(PhysicsTest, SphereCastAllListsEveryColliderNearestFirstWithoutTheTerrain) {
    BoxCollider& far = Box("Far", {0, 0, 12}, {4, 4, 1});
    BoxCollider& near = Box("Near", {0.55f, 0, 5}, {0.2f, 4, 0.2f});  // touched by the ball's edge only
    Box("Start", {0, 0, 0}, {0.3f, 0.3f, 0.3f});                      // overlapped at the start
    Box("Other layer", {0, 0, 8}, {4, 4, 0.2f}, 5);
    test::BoxTerrain terrain;
    terrain.Fill(-3, -3, 9, 3, 3, 9);
    physics.SetTerrain(&terrain);
    auto all = physics.CastSphereAll({0, 0, 0}, 0.5f, {0, 0, 2}, 50, 20, ~(1 << 5));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].collider, &near);
    EXPECT_EQ(all[1].collider, &far);
    EXPECT_NEAR(all[1].distance, 11, 1e-3f);
    EXPECT_EQ(physics.CastSphereAll({0, 0, 0}, 0.5f, {0, 0, 1}, 50, 1).size(), 1u);
    EXPECT_EQ(physics.CastSphereAll({0, 0, 0}, 0.5f, {0, 0, 1}, 9, 20, ~(1 << 5)).size(),
              1u);  // the far one beyond reach
}

TEST_F(PhysicsTest, OverlapsFindWhatTheyTouch) {
    BoxCollider& a = Box("A", {0, 0, 0}, {1, 1, 1});
    SphereCollider& b = Object("B", {3, 0, 0}).AddComponent<SphereCollider>();
    CapsuleCollider& c = Object("C", {0, 0, 3}).AddComponent<CapsuleCollider>();
    auto ids = [](std::vector<Collider*> v) {
        std::set<Collider*> s(v.begin(), v.end());
        return s;
    };
    EXPECT_EQ(ids(physics.CollidersInSphere({1.5f, 0, 0}, 1.1f)), (std::set<Collider*>{&a, &b}));
    EXPECT_EQ(ids(physics.CollidersInSphere({1.5f, 0, 0}, 0.9f)), (std::set<Collider*>{}));
    EXPECT_EQ(ids(physics.CollidersInBox({0, 0, 1.5f}, {0.5f, 0.5f, 1.05f}, math::Identity())),
              (std::set<Collider*>{&a, &c}));
    // Turned 45 degrees, a box 1.2 wide reaches 0.85 from its centre along x.
    EXPECT_EQ(ids(physics.CollidersInBox({1.3f, 0, 0}, {0.6f, 0.6f, 0.6f}, math::Euler(0, 45, 0))),
              (std::set<Collider*>{&a}));
    EXPECT_EQ(ids(physics.CollidersInBox({1.4f, 0, 0}, {0.6f, 0.6f, 0.6f}, math::Identity())),
              (std::set<Collider*>{}));
}

// ---------------------------------------------------------------------------------------------
// Character controller

// Colliders on roots, children and grandchildren, turned and scaled, spread over many grid
// columns, one far larger than a column and one far out, then moved (some across the island),
// re-parented, put on other layers, switched off and on and removed, with no physics step
// between the changes and the queries, and resized in place before a step: every query finds
// what testing each collider finds.
TEST_F(PhysicsTest, QueriesFindWhatTestingEveryColliderFinds) {
    Random random(11);
    auto v = [&](float a, float b) {
        return Vec3(random.FloatBetween(a, b), random.FloatBetween(a, b), random.FloatBetween(a, b));
    };
    auto turn = [&] { return math::Euler(v(-180, 180)); };
    std::vector<SceneObject*> nodes;
    std::vector<Collider*> colliders;
    // Enough colliders that long queries still look only at the columns they meet.
    for (int i = 0; i < 300; ++i) {
        SceneObject* parent =
            nodes.empty() || i % 3 == 0 ? nullptr : nodes[size_t(random.Between(0, int(nodes.size()) - 1))];
        SceneObject& o = rt.scene().CreateObject("Node", parent);
        o.transform().SetLocalPosition(parent ? v(-2, 2) : v(-40, 40));
        o.transform().SetLocalRotation(turn());
        o.transform().SetLocalScale(Vec3(random.FloatBetween(0.5f, 2)));
        o.SetLayer(random.Between(0, 2));
        nodes.push_back(&o);
        switch (i % 4) {
            case 0:
                o.AddComponent<SphereCollider>().radius = random.FloatBetween(0.2f, 1.5f);
                break;
            case 1:
                o.AddComponent<BoxCollider>().size = v(0.3f, 2.5f);
                break;
            case 2: {
                auto& c = o.AddComponent<CapsuleCollider>();
                c.radius = random.FloatBetween(0.2f, 0.6f);
                c.height = random.FloatBetween(1, 3);
                c.direction = random.Between(0, 2);
                break;
            }
            default:
                o.AddComponent<CharacterController>();
                break;
        }
        colliders.push_back(o.GetComponent<Collider>());
        colliders.back()->center = v(-0.5f, 0.5f);
    }
    // A thin slab wider than many columns, and a ball far out.
    Box("Slab", {5, -3, -5}, {300, 0.5f, 260});
    colliders.push_back(rt.scene().Find("Slab")->GetComponent<Collider>());
    Object("Far", {3e7f, 2, -3e7f}).AddComponent<SphereCollider>().radius = 2;
    colliders.push_back(rt.scene().Find("Far")->GetComponent<Collider>());

    const int mask = (1 << 0) | (1 << 2);
    auto live = [&](Collider* c) { return c->isLive() && (mask & (1 << c->layer())); };
    auto sorted = [](std::vector<Collider*> list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    auto check = [&](int round) {
        // Every shape stands where its transform is now.
        for (Collider* c : colliders) {
            const Transform& t = c->transform();
            const bool controller = dynamic_cast<CharacterController*>(c) != nullptr;
            const ColliderShape s = c->WorldShape();
            const Vec3 centre = controller ? t.position() + c->center.get() : t.ToWorldPoint(c->center);
            EXPECT_LT(glm::length(s.center - centre), 1e-4f * (1 + glm::length(centre))) << "round " << round;
            if (!controller) {
                EXPECT_LT(math::Angle(s.rotation, t.rotation()), 0.01f) << "round " << round;
            }
        }
        for (int q = 0; q < 40; ++q) {
            SCOPED_TRACE(testing::Message() << "round " << round << " query " << q);
            // Mostly at a collider where it is now, now and then anywhere or at the far ball.
            const Collider* near = colliders[size_t(random.Between(0, int(colliders.size()) - 1))];
            const Vec3 at = q % 10 == 9  ? Vec3(3e7f, 2, -3e7f) + v(-3, 3)
                            : q % 4 == 0 ? v(-45, 45)
                                         : near->WorldShape().center + v(-2, 2);
            const float radius = random.FloatBetween(0.5f, 4);
            const ColliderShape ball = geometry::SphereShape(at, radius);
            std::vector<Collider*> expected;
            for (Collider* c : colliders)
                if (live(c) && geometry::ShapeContact(ball, c->WorldShape()).separation < 0)
                    expected.push_back(c);
            EXPECT_EQ(sorted(physics.CollidersInSphere(at, radius, mask)), sorted(expected));

            const Quat boxTurn = turn();
            const ColliderShape box = geometry::BoxShape(at, v(0.5f, 6), boxTurn);
            expected.clear();
            for (Collider* c : colliders)
                if (live(c) && geometry::ShapeContact(box, c->WorldShape()).separation < 0)
                    expected.push_back(c);
            EXPECT_EQ(sorted(physics.CollidersInBox(at, box.halfExtents, boxTurn, mask)), sorted(expected));

            // Short, long and very long rays: the last passes over every collider.
            const Vec3 dir = glm::normalize(v(-1, 1) + Vec3(0.01f));
            const float reach = q % 3 == 0 ? 12.0f : q % 3 == 1 ? 90.0f : 1e6f;
            float nearest = reach;
            Collider* first = nullptr;
            std::vector<std::pair<float, Collider*>> along;
            for (Collider* c : colliders) {
                float t;
                Vec3 n;
                if (!c->isLive() || !geometry::RayShape(at, dir, reach, c->WorldShape(), t, n)) continue;
                along.push_back({t, c});
                if (t < nearest) {
                    nearest = t;
                    first = c;
                }
            }
            RayHit hit;
            const bool any = physics.CastRay(at, dir, reach, hit, kAllLayers, VolumeHits::Default, false);
            EXPECT_EQ(any ? hit.collider : nullptr, first);
            if (any && first) {
                EXPECT_NEAR(hit.distance, nearest, 1e-4f * (1 + nearest));
            }
            std::vector<RayHit> all =
                physics.CastRayAll(at, dir, reach, kAllLayers, VolumeHits::Default, false);
            std::sort(along.begin(), along.end());
            ASSERT_EQ(all.size(), along.size());
            for (size_t i = 0; i < all.size(); ++i) EXPECT_NEAR(all[i].distance, along[i].first, 1e-3f);

            // A swept ball: what it touches on the way, not what it starts in.
            const float sweep = q % 2 ? 10.0f : 40.0f;
            std::vector<Collider*> swept;
            for (Collider* c : colliders) {
                if (!live(c)) continue;
                const ColliderShape s = c->WorldShape();
                float f;
                geometry::Contact contact;
                if (geometry::ShapeContact(ball, s).separation > 0 &&
                    geometry::SweepShape(ball, dir * sweep, s, 0, f, contact))
                    swept.push_back(c);
            }
            std::vector<Collider*> sweptFound;
            for (const RayHit& h : physics.CastSphereAll(at, radius, dir, sweep, 1000, mask))
                sweptFound.push_back(h.collider);
            EXPECT_EQ(sorted(sweptFound), sorted(swept));
        }
    };
    check(0);
    rt.Step(kFrame);
    std::vector<Collider*> off;
    for (int round = 1; round <= 4; ++round) {
        for (SceneObject* o : nodes) {
            if (!o || random.Unit() < 0.5f) continue;
            // Most step a little; some cross the island.
            Vec3 by = random.Unit() < 0.2f ? v(-80, 80) : v(-3, 3);
            o->transform().SetLocalPosition(o->transform().localPosition() + by);
            if (random.Unit() < 0.3f) o->transform().SetLocalRotation(turn());
            if (random.Unit() < 0.2f) o->transform().SetLocalScale(Vec3(random.FloatBetween(0.5f, 2)));
            if (random.Unit() < 0.1f) o->SetLayer(random.Between(0, 2));
        }
        // Switched off while elsewhere it moves, and on again a round later.
        for (Collider* c : off) c->SetEnabled(true);
        off.clear();
        for (int k = 0; k < 3; ++k) {
            Collider* c = colliders[size_t(random.Between(0, int(colliders.size()) - 1))];
            c->SetEnabled(false);
            off.push_back(c);
        }
        // One comes where its object was made, and gets its size after it came.
        BoxCollider& late = rt.scene().CreateObject("Late").AddComponent<BoxCollider>();
        late.size = Vec3(30, 2, 30);
        colliders.push_back(&late);
        // A middle node moves under another root, and one subtree goes.
        SceneObject* moved = nodes[size_t(round * 7 + 1)];
        SceneObject* newParent = nodes[size_t(round * 5)];
        if (moved && newParent) moved->transform().SetParent(&newParent->transform());
        SceneObject* gone = nodes[size_t(round * 11 + 2)];
        if (gone) rt.scene().Destroy(gone);
        std::erase_if(colliders, [](Collider* c) { return c->destroyed(); });
        std::erase_if(off, [](Collider* c) { return c->destroyed(); });
        // Destroyed objects are freed by the next step: forget them now.
        for (SceneObject*& o : nodes)
            if (o && o->destroyed()) o = nullptr;
        check(round);
        // Grown in place, with nothing moved: queries see it from the next step on.
        for (Collider* c : colliders)
            if (auto* sphere = dynamic_cast<SphereCollider*>(c); sphere && random.Unit() < 0.3f)
                sphere->radius = random.FloatBetween(0.2f, 6);
        rt.Step(kFrame);
    }
    check(5);
}

struct ControllerTest : PhysicsTest {
    CharacterController& Character(const Vec3& feet) {
        SceneObject& o = Object("Player", feet);
        auto& cc = o.AddComponent<CharacterController>();
        cc.radius = 0.5f;
        cc.height = 2;
        cc.center = {0, 1, 0};  // the object stands on its feet
        cc.stepHeight = 0.3f;
        return cc;
    }
    // Walks with gravity for `seconds`.
    void Walk(CharacterController& cc, const Vec3& velocity, float seconds) {
        for (int i = 0; i < int(seconds * 60); ++i) {
            cc.Move((velocity + Vec3(0, -5, 0)) * kFrame);
            rt.Step(kFrame);
        }
    }
};

TEST_F(ControllerTest, StandsOnTheGroundAndSlidesAlongAWall) {
    Ground();
    Box("Wall", {0, 2, 3}, {20, 4, 1});  // face at z = 2.5
    CharacterController& cc = Character({0, 0.5f, 0});
    Walk(cc, {0, 0, 0}, 0.5f);
    EXPECT_TRUE(cc.onGround());
    EXPECT_NEAR(cc.transform().position().y, 0, 0.03f);
    Walk(cc, {3, 0, 3}, 2);  // diagonally into the wall
    Vec3 p = cc.transform().position();
    EXPECT_NEAR(p.z, 2.0f, 0.03f);  // radius off the face
    EXPECT_GT(p.x, 5.0f);           // kept sliding along it
    EXPECT_TRUE(cc.contacts() & TouchedSides);
    EXPECT_TRUE(cc.onGround());
}

TEST_F(ControllerTest, CannotPassThroughAWallHoweverFast) {
    Ground();
    Box("Wall", {0, 2, 3}, {20, 4, 0.1f});
    CharacterController& cc = Character({0, 0, 0});
    for (float step : {0.5f, 5.0f, 50.0f}) {
        cc.Move({0, 0, step});
        EXPECT_LT(cc.transform().position().z, 2.95f - 0.5f + 0.01f) << step;
    }
}

TEST_F(ControllerTest, StepsUpLowLedgesOnly) {
    struct Case {
        float ledge;
        bool climbs;
    };
    for (Case c : {Case{0.1f, true}, Case{0.28f, true}, Case{0.35f, false}, Case{0.8f, false}}) {
        SCOPED_TRACE(testing::Message() << "ledge " << c.ledge);
        Runtime local{test::QuietOptions()};
        RuntimeScope s{local};
        auto box = [&](Vec3 at, Vec3 size) {
            SceneObject& o = local.scene().CreateObject("Box");
            o.transform().SetPosition(at);
            o.AddComponent<BoxCollider>().size = size;
        };
        box({0, -0.5f, 0}, {40, 1, 40});
        box({0, c.ledge / 2, 5}, {10, c.ledge, 4});  // from z = 3 to 7
        SceneObject& o = local.scene().CreateObject("Player");
        auto& cc = o.AddComponent<CharacterController>();
        cc.center = {0, 1, 0};
        for (int i = 0; i < 120; ++i) {
            cc.Move(Vec3(0, -5, 3) * kFrame);
            local.Step(kFrame);
        }
        Vec3 p = o.transform().position();
        if (c.climbs) {
            EXPECT_NEAR(p.y, c.ledge, 0.03f);
            EXPECT_GT(p.z, 5);
        } else {
            EXPECT_NEAR(p.y, 0, 0.03f);
            EXPECT_NEAR(p.z, 3 - cc.radius, 0.04f);  // held at the face or its edge
        }
        EXPECT_TRUE(cc.onGround());
    }
}

TEST_F(ControllerTest, WalksOnTerrainAndIsStoppedByIt) {
    test::BoxTerrain terrain;
    terrain.Fill(-10, -2, -10, 10, -1, 10);  // floor, top at y = 0
    terrain.Fill(-10, 0, 4, 10, 2, 4);       // a wall from z = 4
    physics.SetTerrain(&terrain);
    CharacterController& cc = Character({0.5f, 1, 0.5f});
    Walk(cc, {0, 0, 0}, 0.5f);
    EXPECT_TRUE(cc.onGround());
    EXPECT_NEAR(cc.transform().position().y, 0, 0.03f);
    Walk(cc, {0, 0, 4}, 2);
    Vec3 p = cc.transform().position();
    EXPECT_NEAR(p.z, 3.5f, 0.03f);
    EXPECT_NEAR(p.y, 0, 0.03f);
    EXPECT_NEAR(p.x, 0.5f, 0.01f);  // no drift along the flat wall
    EXPECT_TRUE(cc.contacts() & TouchedSides);
    // A one-cell ledge is too high to step but the floor continues sideways.
    Walk(cc, {4, 0, 0}, 1);
    EXPECT_NEAR(cc.transform().position().x, 4.5f, 0.05f);
}

TEST_F(ControllerTest, HitsCeilingAndRaisesTriggers) {
    Ground();
    Box("Ceiling", {0, 3.5f, 0}, {10, 1, 10});  // underside at 3
    BoxCollider& zone = Box("Zone", {0, 1, 3}, {2, 2, 2});
    zone.isVolume = true;
    Events& zoneEvents = zone.object().AddComponent<Events>();
    CharacterController& cc = Character({0, 0, 0});
    EXPECT_TRUE(cc.Move({0, 2, 0}) & TouchedAbove);
    EXPECT_NEAR(cc.transform().position().y, 1, 0.03f);
    Walk(cc, {0, 0, 3}, 1);
    EXPECT_EQ(zoneEvents.enters, 1);
    Walk(cc, {0, 0, 3}, 1);
    EXPECT_EQ(zoneEvents.exits, 1);
    EXPECT_GT(cc.transform().position().z, 5);  // triggers never block
}

TEST_F(ControllerTest, IgnoresItsOwnPartsAndIgnoredColliders) {
    Ground();
    CharacterController& cc = Character({0, 0, 0});
    SceneObject& hand = rt.scene().CreateObject("Hand", &cc.object());
    hand.transform().SetLocalPosition({0, 1, 0.6f});
    hand.AddComponent<SphereCollider>().radius = 0.3f;
    BoxCollider& glass = Box("Glass", {0, 1, 2}, {4, 2, 0.2f});
    physics.IgnorePair(cc, glass);
    Walk(cc, {0, 0, 3}, 1.5f);
    EXPECT_GT(cc.transform().position().z, 4);
}

// A ball dropped on a character's head rests there, unless it passes through controllers.
TEST_F(ControllerTest, BodiesThatPassThroughControllersFallThroughTheCapsule) {
    for (bool passes : {false, true}) {
        SCOPED_TRACE(passes ? "passes through" : "meets it");
        Runtime local{test::QuietOptions()};
        RuntimeScope s{local};
        SceneObject& g = local.scene().CreateObject("Ground");
        g.transform().SetPosition({0, -0.5f, 0});
        g.AddComponent<BoxCollider>().size = {20, 1, 20};
        SceneObject& player = local.scene().CreateObject("Player");
        auto& cc = player.AddComponent<CharacterController>();
        cc.center = {0, 1, 0};
        SceneObject& o = local.scene().CreateObject("Ball");
        o.transform().SetPosition({0.1f, 4, 0});
        o.AddComponent<SphereCollider>().passesThroughControllers = passes;
        o.AddComponent<PhysicsBody>();
        local.StepFor(3);
        EXPECT_NEAR(o.transform().position().y, passes ? 0.5f : 2.5f, 0.1f);
    }
}

}  // namespace
}  // namespace gh
