#pragma once
// A human-looking roaming character that behaves like an animal, with a "GUEST" name label.
#include "survival/Terrestrial.h"

namespace gh {

class humanscrpt : public Terrestrial {};

}  // namespace gh
