#pragma once
// What a networked object is on this peer: its id, its owner and the flags of this copy, as the
// server and client sides set them.
#include "platform/net/NetTypes.h"

namespace gh {

class Connection;

struct NetIdentity {
    NetworkId networkId = 0;
    Connection* owner = nullptr;
    bool isServer = false;
    bool isClient = false;
    bool isOwnPlayer = false;
    bool isOwnerCopy = false;
};

}  // namespace gh
