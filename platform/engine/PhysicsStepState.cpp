/*
 * Keeps the records of the physics step in dense vectors that refer to each other by index:
 * collider entries, body states, and lists of awake, sleeping, nudged and trigger members. A
 * removal moves the last element into the gap and then corrects the indices that named it, so an
 * index held across a removal may name something else. Flags and stored slots keep a member from
 * being listed twice, and step numbers do the same for the active and changed lists. Begin and End
 * keep each collider's pairs_ equal to its live pairs.
 */
#include "platform/engine/PhysicsStepState.h"

#include <algorithm>

#include "platform/engine/PhysicsBody.h"

namespace gh {

namespace {

constexpr int kAwake = 0, kSleeping = 1;

// Puts `to` where `from` is in the list.
void Rename(std::vector<int>& list, int from, int to) {
    auto it = std::find(list.begin(), list.end(), from);
    if (it != list.end()) *it = to;
}

// The order is not kept: dropping 4 from 4, 7, 9 leaves 9, 7.
void Drop(std::vector<int>& list, int value) {
    auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end()) return;
    *it = list.back();
    list.pop_back();
}

}  // namespace

void PhysicsStepState::AddEntry(Collider& c) {
    entries.emplace_back();
    entries.back().collider = &c;
}

void PhysicsStepState::RemoveEntry(int entry) {
    // Detach while the index still names this entry; afterwards the body's list and the trigger
    // list would point at whichever entry moved in.
    SetBody(entry, -1);
    SetTrigger(entry, false);
    const int last = int(entries.size()) - 1;
    if (entry != last) {
        // Removing entry 2 of five moves entry 4 into its place, so its body's list and its
        // trigger slot must now say 2.
        entries[size_t(entry)] = entries.back();
        const Entry& moved = entries[size_t(entry)];
        if (moved.body >= 0) Rename(bodies[size_t(moved.body)].colliders, last, entry);
        if (moved.triggerSlot >= 0) triggers[size_t(moved.triggerSlot)] = entry;
    }
    entries.pop_back();
}

void PhysicsStepState::AddBody(PhysicsBody& b) {
    bodies.emplace_back();
    bodies.back().rb = &b;
    Refile(int(bodies.size()) - 1);
}

void PhysicsStepState::RemoveBody(int body) {
    BodyState& gone = bodies[size_t(body)];
    if (gone.rb->sleeping_) pairsDirty = true;  // the pairs it kept while asleep end
    // Written directly, because SetBody would change the very list this loop walks.
    for (int ci : gone.colliders) entries[size_t(ci)].body = -1;
    // Must come before the last body is moved here, since it reads the kind and slot of the one
    // leaving.
    Leave(body);
    if (gone.nudged) Drop(nudged, body);
    const int last = int(bodies.size()) - 1;
    if (body != last) {
        bodies[size_t(body)] = std::move(bodies.back());
        BodyState& moved = bodies[size_t(body)];
        for (int ci : moved.colliders) entries[size_t(ci)].body = body;
        if (moved.kind >= 0) List(moved.kind)[size_t(moved.slot)] = body;
        if (moved.nudged) Rename(nudged, last, body);
    }
    bodies.pop_back();
}

std::vector<int>& PhysicsStepState::List(int kind) {
    return kind == kAwake ? awakeBodies : sleepingBodies;
}

void PhysicsStepState::Leave(int body) {
    BodyState& b = bodies[size_t(body)];
    if (b.kind < 0) return;
    std::vector<int>& list = List(b.kind);
    list[size_t(b.slot)] = list.back();
    list.pop_back();
    // sleepers runs parallel to sleepingBodies, so it gets the same swap; otherwise a slot would
    // lead to another body's record.
    if (b.kind == kSleeping) {
        sleepers[size_t(b.slot)] = sleepers.back();
        sleepers.pop_back();
    }
    // If the body was last in its list, its slot now equals the size and nobody has moved.
    if (size_t(b.slot) < list.size()) bodies[size_t(list[size_t(b.slot)])].slot = b.slot;
    b.kind = b.slot = -1;
}

void PhysicsStepState::Refile(int body) {
    BodyState& b = bodies[size_t(body)];
    // Sleep comes first: a sleeping kinematic body is filed with the sleepers, while an awake one
    // is in neither list.
    const int kind = b.rb->sleeping_ ? kSleeping : b.rb->kinematic ? -1 : kAwake;
    if (kind == b.kind) return;
    if (b.kind == kSleeping) pairsDirty = true;  // the pairs it kept while asleep may end
    Leave(body);
    if (kind < 0) return;
    std::vector<int>& list = List(kind);
    b.kind = kind;
    b.slot = int(list.size());
    list.push_back(body);
    if (kind == kSleeping) sleepers.push_back({b.rb, {}, b.colliders.empty()});
}

void PhysicsStepState::Nudge(int body) {
    BodyState& b = bodies[size_t(body)];
    if (b.nudged) return;
    b.nudged = true;
    nudged.push_back(body);
}

void PhysicsStepState::SetBody(int entry, int body) {
    Entry& e = entries[size_t(entry)];
    if (e.body == body) return;
    if (e.body >= 0) {
        Drop(bodies[size_t(e.body)].colliders, entry);
        // Called after the list has changed, so that the sleeper's bare flag reflects what is
        // left.
        NoteBare(e.body);
    }
    e.body = body;
    if (body < 0) return;
    BodyState& b = bodies[size_t(body)];
    // A body without colliders is not followed as it moves: its speed counts from here.
    if (b.colliders.empty()) b.rb->lastPosition_ = b.rb->position();
    b.colliders.push_back(entry);
    NoteBare(body);
}

void PhysicsStepState::NoteBare(int body) {
    const BodyState& b = bodies[size_t(body)];
    if (b.kind == kSleeping) sleepers[size_t(b.slot)].bare = b.colliders.empty();
}

void PhysicsStepState::SetTrigger(int entry, bool trigger) {
    Entry& e = entries[size_t(entry)];
    e.trigger = trigger;
    // Already listed as asked, so the layer count must not change a second time.
    if (trigger == (e.triggerSlot >= 0)) return;
    triggersOnLayer[e.layer] += trigger ? 1 : -1;
    if (trigger) {
        e.triggerSlot = int(triggers.size());
        triggers.push_back(entry);
        return;
    }
    const int slot = e.triggerSlot;
    // Cleared before the swap; when this entry is itself the last, the size check below fails and
    // the slot stays -1.
    e.triggerSlot = -1;
    triggers[size_t(slot)] = triggers.back();
    triggers.pop_back();
    if (size_t(slot) < triggers.size()) entries[size_t(triggers[size_t(slot)])].triggerSlot = slot;
}

void PhysicsStepState::SetLayer(int entry, int layer) {
    Entry& e = entries[size_t(entry)];
    if (e.layer == layer) return;
    // The count follows the trigger to its new layer, because SetTrigger later subtracts from
    // whichever layer the entry then has.
    if (e.trigger) {
        --triggersOnLayer[e.layer];
        ++triggersOnLayer[layer];
    }
    e.layer = layer;
}

uint32_t PhysicsStepState::TriggerLayers() const {
    // Triggers on layers 0 and 3 give 1 + 8 = 9.
    uint32_t out = 0;
    for (int layer = 0; layer < 32; ++layer)
        if (triggersOnLayer[layer] > 0) out |= 1u << layer;
    return out;
}

bool PhysicsStepState::Activate(int body, uint64_t step) {
    BodyState& b = bodies[size_t(body)];
    // Comparing step numbers admits a body once per step without clearing flags in between, so
    // each step needs its own number.
    if (b.activeStep == step) return false;
    b.activeStep = step;
    active.push_back(body);
    return true;
}

void PhysicsStepState::Begin(PairInfo& p, Collider* a, Collider* b) {
    p.a = a;
    p.b = b;
    // Only the first collider is required; with a null b the pair counts for a alone. End must
    // mirror this exactly.
    ++a->pairs_;
    if (b) ++b->pairs_;
}

PhysicsStepState::PairMap::iterator PhysicsStepState::End(PairMap& pairs, PairMap::iterator it) {
    --it->second.a->pairs_;
    if (it->second.b) --it->second.b->pairs_;
    // Erasing invalidates the iterator passed in, so a loop has to go on from the returned one.
    return pairs.erase(it);
}

void PhysicsStepState::EndPairsOf(Collider& c) {
    const ComponentId id = c.id();
    for (PairMap* pairs : {&triggerPairs, &touching})
        for (auto it = pairs->begin(); it != pairs->end() && c.pairs_ > 0;)
            it = it->first.first == id || it->first.second == id ? End(*pairs, it) : std::next(it);
}

void PhysicsStepState::NoteChanged(int entry, uint64_t step) {
    Entry& e = entries[size_t(entry)];
    if (e.changed == step) return;
    e.changed = step;
    changed.push_back(entry);
    // Decided at the first note of a step: an entry that becomes a trigger later in that step is
    // not added by another call.
    if (e.trigger) changedTriggers.push_back(entry);
}

}  // namespace gh
