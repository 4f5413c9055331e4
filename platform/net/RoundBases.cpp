/*
 * Keeps the latest twelve bases: the list fills first, then next_ walks round it overwriting the
 * oldest, and Find scans by round.
 */
#include "platform/net/RoundBases.h"

namespace gh {

void RoundBases::Add(uint64_t round, const Base& base) {
    if (kept_.size() < kKept) {
        kept_.push_back({round, base});
        return;
    }
    kept_[next_] = {round, base};
    next_ = (next_ + 1) % kKept;
}

const RoundBases::Base* RoundBases::Find(uint64_t round) const {
    for (const Kept& k : kept_)
        if (k.round == round) return &k.base;
    return nullptr;
}

}  // namespace gh
