#pragma once
// An armed humanoid made by the repeating skeleton spawner; its weapons, model and loot come
// from its template.
#include "creatures/ArmedHumanoid.h"

namespace gh {

class NetworkSkeleton : public ArmedHumanoid {};

}  // namespace gh
