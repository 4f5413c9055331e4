#pragma once
// An armed humanoid made by the cannibal area spawner; its weapons, model and loot
// come from its template.
#include "creatures/ArmedHumanoid.h"

namespace gh {

class NetworkCannibal : public ArmedHumanoid {};

}  // namespace gh
