#pragma once
// The player's TNT charges in the world. The owner asks the server to light one; the server
// checks the place (in reach of the player) and the player's live charges, then
// puts a TNT voxel there and spawns the charge above it on every peer, so all peers see the same
// crater. A client never blasts its own world.
#include <string>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/net/NetComponent.h"

namespace gh {

class TntCharges : public NetComponent {
public:
    static constexpr const char* kChargeTemplate = "TNTv2";
    static constexpr const char* kChargePath = "Brindlecay/Items/TNT/Tnt/TNTv2";
    static constexpr const char* kWarning =
        "<color=red>Dangerous!!!</color> <color=yellow>Stay away of TNT </color> ";

    float maxReach = 12;     // setting: metres from the player to the charge
    int maxLiveCharges = 5;  // setting: charges of one player burning at once

    Command<Vec3> CmdPlaceTnt{this, "CmdPlaceTnt", &TntCharges::OnCmdPlaceTnt};

    // Owner copy: warns the player and asks the server to light a charge on the voxel cell at
    // this scene position. The caller has taken the unit from the inventory.
    void Place(const Vec3& placePos);
    // Owner copy: takes a unit of TNT from the inventory and lights it on the cell next to the
    // voxel under the crosshair. False without TNT in the inventory or a voxel under the crosshair.
    bool LightUnderCrosshair();

private:
    void OnCmdPlaceTnt(const Vec3& placePos);
    void Refuse(const std::string& why);

    std::vector<ObjectHandle> charges_;
    double warnedAt_ = -1e9;
};

}  // namespace gh
