#pragma once
// What a client's copy of a transform stream took from the server's latest numbered rounds, in
// whole steps: the states the server's differences name as their bases, with what a prediction
// from them needs. It keeps a few more than the server ever bases a difference on, so rounds
// that cross on the way still find theirs.
#include <cstdint>
#include <vector>

#include "platform/net/CompactTransform.h"

namespace gh {

class RoundBases {
public:
    static constexpr size_t kKept = 12;

    struct Base {
        CompactTransform::Quantised state;
        uint32_t timeMs = 0;              // when it was taken, on the server's clock, wrapping
        uint32_t ageMs = 0;               // how old it was in its round
        CompactTransform::Motion motion;  // how it came from its own base
    };

    void Add(uint64_t round, const Base& base);
    // What was taken from that round, or null.
    const Base* Find(uint64_t round) const;

private:
    struct Kept {
        uint64_t round;
        Base base;
    };
    std::vector<Kept> kept_;  // a ring once full
    size_t next_ = 0;
};

}  // namespace gh
