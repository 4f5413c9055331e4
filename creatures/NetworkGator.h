#pragma once
// The hunter of the shore: it notices a player only within 4 units, chases at its walking pace,
// bites from a shorter reach than the panther and pays no heed to gunshots.
#include "creatures/Hunter.h"

namespace gh {

class NetworkGator : public Hunter {
protected:
    float NoticeDistance() const override { return 4; }
    // 2.65 units, squared.
    float BiteReach2() const override { return 7.0225005f; }
    const char* SpeciesWord() const override { return "gator"; }
};

}  // namespace gh
