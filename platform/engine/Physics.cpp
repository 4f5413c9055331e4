#include "platform/engine/Physics.h"

namespace gh {

void Physics::Step(float) {}

}  // namespace gh
