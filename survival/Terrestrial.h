#pragma once
// An animal on land: it grazes when the player is far, walks in wide circles when nearer, runs
// off the way the player looks when close, jumps over ledges and hops when hit. Once dead it
// lies still and is removed a few seconds later.
#include "survival/Animal.h"

namespace gh {

class Terrestrial : public Animal {
public:
    void Death() override;
    void TakeDamage() override;

protected:
    void Move() override;
    void ShowWalk(bool beSave) override;

private:
    void Nibble();
};

}  // namespace gh
