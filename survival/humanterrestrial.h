#pragma once
// A human-looking character that only walks: within reach of the player it walks in wide
// circles, beyond it coasts on its last step; it never flees, jumps or takes damage.
#include "survival/Animal.h"

namespace gh {

class humanterrestrial : public Animal {
public:
    void Death() override {}
    void TakeDamage() override {}

protected:
    void Move() override;
    void ShowWalk(bool beSave) override;
};

}  // namespace gh
