#pragma once
// The components one frame phase calls, in creation order, kept as they come and go: a pass
// reads no component that it does not call. One taken out, even during a pass, is not called
// again; one put in during a pass is called in it when it comes later in the order than the one
// running and existed when the pass began, else from the next pass on.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gh {

class Component;
using ComponentId = uint64_t;

class HookList {
public:
    // Which of a component's list places this list uses (a bit of its membership mask).
    explicit HookList(uint8_t bit) : bit_(bit) {}

    // Puts the component in or takes it out, as the caller found it wants the phase or not.
    void Set(Component* component, bool wanted);

    // One pass over the list; components made from `firstNewId` on wait for the next.
    template <class Call>
    void Run(ComponentId firstNewId, Call&& call) {
        Settle();
        running_ = true;
        limit_ = firstNewId;
        const size_t count = entries_.size();
        for (size_t i = 0; i < count; ++i) {
            // Each call starts with a read of its component, rarely in cache: ask a few ahead.
            if (i + kAhead < count) __builtin_prefetch(entries_[i + kAhead].component);
            const ComponentId id = entries_[i].id;
            RunLate(id, call);
            if (Component* c = entries_[i].component) {
                current_ = id;
                call(c);
            }
        }
        RunLate(limit_, call);
        running_ = false;
        late_.clear();
    }

private:
    static constexpr size_t kAhead = 4;
    struct Entry {
        ComponentId id;
        Component* component;  // null once taken out
    };
    bool Listed(const Component* c) const;
    void Mark(Component* c, bool listed);
    // Makes those put in since the last pass part of the list.
    void Settle();
    // Calls those put in during the pass that come before `id`.
    template <class Call>
    void RunLate(ComponentId id, Call& call) {
        while (!late_.empty() && IdOf(late_.front()) < id) {
            Component* c = late_.front();
            late_.erase(late_.begin());
            current_ = IdOf(c);
            call(c);
        }
    }
    static ComponentId IdOf(const Component* c);

    uint8_t bit_;
    std::vector<Entry> entries_;  // ordered by id, which is creation order
    std::vector<Component*> incoming_;
    std::vector<Component*> late_;  // of the incoming, those the running pass still calls, by id
    bool holes_ = false;
    bool running_ = false;
    ComponentId current_ = 0, limit_ = 0;
};

}  // namespace gh
