/*
 * Keeps a phase's components sorted by id while calls made during a pass add and remove them. Set
 * records each change without moving entries_, and Settle applies the changes when the next pass
 * starts. A bit in each component tells whether it is listed, so asking again for the same state
 * does nothing.
 */
#include "platform/engine/HookList.h"

#include <algorithm>

#include "platform/engine/Component.h"

namespace gh {

bool HookList::Listed(const Component* c) const {
    return (c->hookLists_ & bit_) != 0;
}

void HookList::Mark(Component* c, bool listed) {
    if (listed)
        c->hookLists_ = uint8_t(c->hookLists_ | bit_);
    else
        c->hookLists_ = uint8_t(c->hookLists_ & ~bit_);
}

ComponentId HookList::IdOf(const Component* c) {
    return c->id();
}

void HookList::Set(Component* c, bool wanted) {
    if (wanted == Listed(c)) return;
    Mark(c, wanted);
    const auto byId = [](const Component* a, ComponentId id) { return a->id() < id; };
    if (wanted) {
        incoming_.push_back(c);
        // Still ahead of the running pass, as it would have been had it never left.
        if (running_ && c->id() > current_ && c->id() < limit_)
            late_.insert(std::lower_bound(late_.begin(), late_.end(), c->id(), byId), c);
        return;
    }
    auto at = std::lower_bound(entries_.begin(), entries_.end(), c->id(),
                               [](const Entry& e, ComponentId id) { return e.id < id; });
    if (at != entries_.end() && at->component == c) {
        // The running pass walks entries_ by index, so the slot is emptied here and erased in
        // Settle.
        at->component = nullptr;
        holes_ = true;
        return;
    }
    // Put in and taken out again before it took part.
    std::erase(incoming_, c);
    std::erase(late_, c);
}

void HookList::Settle() {
    if (holes_) {
        std::erase_if(entries_, [](const Entry& e) { return !e.component; });
        holes_ = false;
    }
    if (incoming_.empty()) return;
    auto byId = [](const Entry& a, const Entry& b) { return a.id < b.id; };
    const size_t settled = entries_.size();
    for (Component* c : incoming_) entries_.push_back({c->id(), c});
    incoming_.clear();
    const auto middle = entries_.begin() + std::ptrdiff_t(settled);
    // inplace_merge needs both halves sorted; the settled half already is.
    std::sort(middle, entries_.end(), byId);
    std::inplace_merge(entries_.begin(), middle, entries_.end(), byId);
}

}  // namespace gh
