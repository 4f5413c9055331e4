// The step state's bookkeeping of which collider belongs to which body, which are triggers and
// on which layers, and which bodies are awake, as colliders and bodies come, change and go from
// the middle of the lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/engine/PhysicsBody.h"
#include "platform/engine/PhysicsStepState.h"
#include "platform/engine/Random.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SphereCollider.h"
#include "tests/support/QuietOptions.h"

namespace gh {
namespace {

// Makes 200 random changes, each to the step state and to plain lists that serve as the model, and
// compares the two after each. The fixed seed repeats the same run. Nothing is destroyed in the
// scene, so the pointers in the model stay valid after their entries are removed from the state.
TEST(PhysicsStepStateTest, BodiesAndTriggersFollowTheirEntriesThroughRemovals) {
    Runtime rt{test::QuietOptions()};
    RuntimeScope scope{rt};
    Random random(5);
    PhysicsStepState state;
    // What the lists must say: each entry's collider, body (a PhysicsBody*) and volume switch.
    struct Expected {
        Collider* collider;
        PhysicsBody* body;
        bool trigger;
        int layer;
    };
    std::vector<Expected> entries;
    std::vector<PhysicsBody*> bodies;
    auto check = [&] {
        ASSERT_EQ(state.entries.size(), entries.size());
        ASSERT_EQ(state.bodies.size(), bodies.size());
        size_t triggers = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            const PhysicsStepState::Entry& e = state.entries[i];
            EXPECT_EQ(e.collider, entries[i].collider);
            // An entry names its body by index, negative for none. Comparing the body behind the
            // index finds one left stale when a removal moved another body into the gap.
            EXPECT_EQ(e.body >= 0 ? state.bodies[size_t(e.body)].rb : nullptr, entries[i].body) << i;
            EXPECT_EQ(e.trigger, entries[i].trigger);
            if (e.trigger) {
                ++triggers;
                ASSERT_GE(e.triggerSlot, 0);
                // The link runs both ways: the entry knows its place in triggers, and that place
                // holds the entry's index.
                EXPECT_EQ(state.triggers[size_t(e.triggerSlot)], int(i));
            }
        }
        EXPECT_EQ(state.triggers.size(), triggers);
        // One bit for each layer that holds a trigger: triggers on layers 0 and 2 give 1 + 4 = 5.
        uint32_t layers = 0;
        for (const Expected& e : entries)
            if (e.trigger) layers |= 1u << e.layer;
        EXPECT_EQ(state.TriggerLayers(), layers);
        // Nothing here puts a body to sleep, so the awake ones are those that are not kinematic.
        std::vector<int> awake;
        for (size_t b = 0; b < bodies.size(); ++b)
            if (!bodies[b]->kinematic) awake.push_back(int(b));
        // The order of the awake list is free, so a sorted copy is compared; the slots below are
        // checked against the list itself, because a slot is a position in it.
        std::vector<int> filed = state.awakeBodies;
        std::sort(filed.begin(), filed.end());
        EXPECT_EQ(filed, awake);
        for (size_t slot = 0; slot < state.awakeBodies.size(); ++slot)
            EXPECT_EQ(state.bodies[size_t(state.awakeBodies[slot])].slot, int(slot));
        for (int b : state.nudged) EXPECT_TRUE(state.bodies[size_t(b)].nudged);
        for (size_t b = 0; b < bodies.size(); ++b) {
            EXPECT_EQ(state.bodies[b].rb, bodies[b]);
            std::vector<int> want;
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i].body == bodies[b]) want.push_back(int(i));
            std::vector<int> have = state.bodies[b].colliders;
            std::sort(have.begin(), have.end());
            EXPECT_EQ(have, want) << "body " << b;
        }
    };
    // Gives -1 for a null body, which SetBody takes as no body.
    auto bodyIndex = [&](PhysicsBody* rb) {
        auto it = std::find(bodies.begin(), bodies.end(), rb);
        return it == bodies.end() ? -1 : int(it - bodies.begin());
    };
    for (int round = 0; round < 200; ++round) {
        const int what = random.Between(0, 7);
        // While there are no entries, and then no bodies, the round adds one whatever was drawn,
        // so the branches below can pick an index from lists that are not empty.
        if (what == 0 || entries.empty()) {
            SceneObject& o = rt.scene().CreateObject("Part");
            Collider& c = o.AddComponent<SphereCollider>();
            state.AddEntry(c);
            entries.push_back({&c, nullptr, false, 0});
        } else if (what == 1 || bodies.empty()) {
            PhysicsBody& rb = rt.scene().CreateObject("Body").AddComponent<PhysicsBody>();
            state.AddBody(rb);
            bodies.push_back(&rb);
        } else if (what == 2) {
            const int i = random.Between(0, int(entries.size()) - 1);
            PhysicsBody* rb =
                random.Unit() < 0.2f ? nullptr : bodies[size_t(random.Between(0, int(bodies.size()) - 1))];
            state.SetBody(i, bodyIndex(rb));
            entries[size_t(i)].body = rb;
        } else if (what == 3) {
            const int i = random.Between(0, int(entries.size()) - 1);
            const bool trigger = random.Unit() < 0.5f;
            state.SetTrigger(i, trigger);
            entries[size_t(i)].trigger = trigger;
        } else if (what == 6) {
            const int i = random.Between(0, int(entries.size()) - 1);
            const int layer = random.Between(0, 3);
            state.SetLayer(i, layer);
            entries[size_t(i)].layer = layer;
        } else if (what == 7) {
            const int b = random.Between(0, int(bodies.size()) - 1);
            // The switch is flipped on the component itself, so Refile has to follow for the awake
            // list to match it.
            bodies[size_t(b)]->kinematic = !bodies[size_t(b)]->kinematic;
            state.Refile(b);
            state.Nudge(b);
        } else if (what == 4) {
            const int i = random.Between(0, int(entries.size()) - 1);
            state.RemoveEntry(i);
            // The model fills the gap with its last entry, as the state must do for the indices to
            // agree: with five entries, removing 1 makes entry 4 the new entry 1.
            entries[size_t(i)] = entries.back();
            entries.pop_back();
        } else {
            const int b = random.Between(0, int(bodies.size()) - 1);
            // Colliders outlive their body in the lists: they stay as entries without one.
            for (Expected& e : entries)
                if (e.body == bodies[size_t(b)]) e.body = nullptr;
            state.RemoveBody(b);
            bodies[size_t(b)] = bodies.back();
            bodies.pop_back();
        }
        SCOPED_TRACE(testing::Message() << "round " << round << " did " << what);
        check();
        // An ASSERT that fails inside check leaves only the lambda, so the test has to stop here
        // itself before the next round works on lists that differ.
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace gh
