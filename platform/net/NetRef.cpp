#include "platform/net/NetRef.h"

#include "platform/net/NetWriter.h"
#include "platform/net/NetworkIdentity.h"

namespace gh {

NetRef::NetRef(SceneObject* object) : handle_(object) {}

NetRef::NetRef(NetworkIdentity* identity) : handle_(identity ? &identity->object() : nullptr) {}

NetworkIdentity* NetRef::identity() const {
    SceneObject* o = get();
    return o ? o->GetComponent<NetworkIdentity>() : nullptr;
}

NetId NetRef::netId() const {
    NetworkIdentity* id = identity();
    return id ? id->netId() : 0;
}

void NetWriter::Write(const NetRef& ref) {
    Write(uint32_t(ref.netId()));
}

}  // namespace gh
