/*
 * Converts between object handles and network ids, looking the object up anew on each call.
 */
#include "platform/net/NetRef.h"

#include "platform/net/NetObject.h"
#include "platform/net/NetWriter.h"

namespace gh {

NetRef::NetRef(SceneObject* object) : handle_(object) {}

NetRef::NetRef(NetObject* netObject) : handle_(netObject ? &netObject->object() : nullptr) {}

NetObject* NetRef::netObject() const {
    SceneObject* o = get();
    return o ? o->GetComponent<NetObject>() : nullptr;
}

NetworkId NetRef::networkId() const {
    NetObject* id = netObject();
    return id ? id->networkId() : 0;
}

void NetWriter::Write(const NetRef& ref) {
    // The id is taken at the moment of writing, so an object spawned after the reference was made
    // still travels with its id.
    Write(uint32_t(ref.networkId()));
}

}  // namespace gh
