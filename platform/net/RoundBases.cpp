#include "platform/net/RoundBases.h"

namespace gh {

void RoundBases::Add(uint64_t round, const CompactTransform::Quantised& state) {
    if (kept_.size() < kKept) {
        kept_.push_back({round, state});
        return;
    }
    kept_[next_] = {round, state};
    next_ = (next_ + 1) % kKept;
}

const CompactTransform::Quantised* RoundBases::Find(uint64_t round) const {
    for (const Kept& k : kept_)
        if (k.round == round) return &k.state;
    return nullptr;
}

}  // namespace gh
