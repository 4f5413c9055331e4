#pragma once
// What physics keeps between and during its steps: an entry for each collider (its world shape
// as of the last change), the state of each body, the contacts of a substep and the pairs that
// touch. Which colliders belong to which body, and which are triggers, is kept up to date as they
// come, go and change, so a step never passes over every collider or body to find out.
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/CharacterController.h"
#include "platform/engine/Collider.h"
#include "platform/engine/Geometry.h"
#include "platform/engine/Math.h"
#include "platform/engine/PhysicsBody.h"

namespace gh {

class PhysicsStepState {
public:
    using PairKey = std::pair<ComponentId, ComponentId>;
    static PairKey Key(ComponentId a, ComponentId b) { return a < b ? PairKey{a, b} : PairKey{b, a}; }

    struct Entry {
        Collider* collider = nullptr;
        ColliderShape shape;
        Aabb fat;
        int body = -1;  // index into bodies
        ComponentId ownerKey = 0;
        PhysicsBody* rb = nullptr;  // the collider's body, whether it takes part or not
        bool trigger = false;
        bool controller = false;
        bool shapeKnown = false;  // worked out as it was put in the grid since the last step
        int triggerSlot = -1;     // its place in triggers
        int layer = 0;            // 0 to 31, as of the last step it changed in
        float margin = 0;
        uint64_t moverPass = 0;  // the contact pass it was a moving collider of
        int moverRank = 0;       // its place among that pass's moving colliders
        uint64_t changed = 0;    // the step it last moved, came or changed in
    };
    struct BodyState {
        PhysicsBody* rb = nullptr;
        uint64_t activeStep = 0;  // the step it last took part in
        bool dynamic = false;     // moved by the solver this step
        float invMass = 0;
        Vec3 kinematicVelocity{0, 0, 0};
        Vec3 moved{0, 0, 0};      // integration this substep
        Vec3 corrected{0, 0, 0};  // position correction this substep
        bool rotated = false;
        bool inContact = false;
        std::vector<int> colliders;  // its entries
        int kind = -1;               // the list it is in: awake, sleeping or none (kinematic)
        int slot = -1;               // its place there
        bool nudged = false;
    };
    struct ContactPoint {
        int a = -1, b = -1;  // entries; b -1 for the terrain
        geometry::Contact c;
        Vec3 relativeVelocity{0, 0, 0};
        float normalImpulse = 0;
        Vec3 frictionImpulse{0, 0, 0};
    };
    // Pairs that touch (or overlap, for triggers). Unregistering a collider drops its pairs, so
    // the pointers are always of registered colliders.
    struct PairInfo {
        Collider* a = nullptr;
        Collider* b = nullptr;  // null for the terrain
        Vec3 point, normal, relativeVelocity;
        uint64_t seen = 0;  // the step that last found it
    };
    struct PairHash {
        size_t operator()(const PairKey& k) const {
            return std::hash<uint64_t>()(k.first * 0x9E3779B97F4A7C15ull ^ k.second);
        }
    };
    using PairMap = std::unordered_map<PairKey, PairInfo, PairHash>;
    enum class EventKind { TriggerEnter, TriggerExit, CollisionEnter };
    struct Event {
        EventKind kind;
        Collider* a;
        Collider* b;  // null for the terrain
        Vec3 point, normal, relativeVelocity;
    };

    // Entries and body states follow the order of physics' colliders and bodies: both are
    // removed by moving the last one into the gap.
    void AddEntry(Collider& c);
    void RemoveEntry(int entry);
    void AddBody(PhysicsBody& b);
    void RemoveBody(int body);
    // The body an entry belongs to (-1 for none) and whether it is a trigger, as its collider
    // now has them.
    void SetBody(int entry, int body);
    void SetTrigger(int entry, bool trigger);
    void SetLayer(int entry, int layer);
    // The layers some trigger is on.
    uint32_t TriggerLayers() const;
    // Files the body among the awake or the sleeping bodies, or neither for a kinematic one
    // awake, as its flags now say.
    void Refile(int body);
    // The body takes part in the next step.
    void Nudge(int body);
    // The body takes part in this step; false when it already did.
    bool Activate(int body, uint64_t step);

    bool Changed(int entry, uint64_t step) const { return entries[size_t(entry)].changed == step; }
    void NoteChanged(int entry, uint64_t step);
    // Inline: the solver asks it several times for each contact in each of its rounds.
    Vec3 Velocity(int entry) const {
        const Entry& e = entries[size_t(entry)];
        if (e.body < 0)
            return e.controller ? static_cast<CharacterController*>(e.collider)->velocity() : Vec3(0);
        const BodyState& b = bodies[size_t(e.body)];
        return b.rb->kinematic ? b.kinematicVelocity : b.rb->velocity.get();
    }
    float InvMass(int entry) const {
        const Entry& e = entries[size_t(entry)];
        return e.body >= 0 && bodies[size_t(e.body)].dynamic ? bodies[size_t(e.body)].invMass : 0.0f;
    }
    bool Moving(const Entry& e) const { return e.body >= 0 || e.controller; }
    // A pair begins or ends: its colliders count the pairs they are in, so removing one that
    // is in none looks at no pair.
    static void Begin(PairInfo& p, Collider* a, Collider* b);
    static PairMap::iterator End(PairMap& pairs, PairMap::iterator it);
    // Every pair of the collider ends, without events.
    void EndPairsOf(Collider& c);

    std::vector<Entry> entries;
    std::vector<BodyState> bodies;
    std::vector<int> awakeBodies, sleepingBodies, nudged;
    // Beside sleepingBodies, slot for slot: what each step and each waking region look at, kept
    // together so that passing over many sleeping bodies meets little memory.
    struct Sleeper {
        PhysicsBody* rb = nullptr;
        Aabb bounds;        // its colliders' bounds when it fell asleep
        bool bare = false;  // without colliders: followed by its position instead
    };
    std::vector<Sleeper> sleepers;
    std::vector<int> active;  // bodies taking part in the step under way: awake, moved, pushed or woken
    std::vector<ContactPoint> contacts;
    std::vector<int> movers;           // entries of moving colliders in this contact pass
    std::vector<int> triggers;         // entries of trigger colliders
    std::vector<int> changed;          // entries that moved, came or changed this step
    std::vector<int> changedTriggers;  // the triggers among them
    int triggersOnLayer[32] = {};
    bool retestTriggers = true;  // the layer matrix changed: test every trigger
    uint64_t pass = 0;
    std::vector<Aabb> boxes;
    PairMap touching, triggerPairs;
    // The touching pairs found in the last step and in this one: only they may end, unless a
    // sleeping body woke or went, or a collider left its body (pairsDirty).
    std::vector<PairKey> seenLast, seenNow;
    bool pairsDirty = false;
    uint64_t stepCount = 0;

private:
    std::vector<int>& List(int kind);
    void Leave(int body);
    // A sleeping body's record follows its colliders coming and going.
    void NoteBare(int body);
};

}  // namespace gh
