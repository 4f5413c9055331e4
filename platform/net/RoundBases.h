#pragma once
// What a client's copy of a transform stream took from the server's latest numbered rounds, in
// whole steps: the states the server's differences name as their bases. It keeps a few more
// than the server ever bases a difference on, so rounds that cross on the way still find theirs.
#include <cstdint>
#include <vector>

#include "platform/net/CompactTransform.h"

namespace gh {

class RoundBases {
public:
    static constexpr size_t kKept = 12;

    void Add(uint64_t round, const CompactTransform::Quantised& state);
    // The state taken from that round, or null.
    const CompactTransform::Quantised* Find(uint64_t round) const;

private:
    struct Kept {
        uint64_t round;
        CompactTransform::Quantised state;
    };
    std::vector<Kept> kept_;  // a ring once full
    size_t next_ = 0;
};

}  // namespace gh
