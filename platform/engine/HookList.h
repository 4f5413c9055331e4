#pragma once
// The components one frame phase calls, in creation order, kept as they come and go: a pass
// reads no component that it does not call. A component put in takes part from the next pass;
// one taken out, even during a pass, is not called again.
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
    // Makes those put in since the last pass part of the list: call before a pass.
    void Settle();

    // One pass over the components settled in the list. A component taken out during the pass
    // is skipped; one put in waits for the next.
    template <class Call>
    void Run(Call&& call) {
        const size_t count = entries_.size();
        for (size_t i = 0; i < count; ++i)
            if (Component* c = entries_[i].component) call(c);
    }

private:
    struct Entry {
        ComponentId id;
        Component* component;  // null once taken out
    };
    bool Listed(const Component* c) const;
    void Mark(Component* c, bool listed);

    uint8_t bit_;
    std::vector<Entry> entries_;  // ordered by id, which is creation order
    std::vector<Component*> incoming_;
    bool holes_ = false;
};

}  // namespace gh
