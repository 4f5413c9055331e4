/*
 * Keeps one type-erased handler for each message id and runs it on a received payload, once the id
 * is known and the connection may send it.
 */
#include "platform/net/MessageHandlers.h"

#include "platform/engine/Log.h"
#include "platform/net/Connection.h"

namespace gh {

void MessageHandlers::Add(uint16_t id, bool requireAuthentication, Handler fn) {
    // With the limit at 64, id 63 is refused and 64 is the first accepted.
    if (id < kFirstUserMessageId) {
        LogError("message id " + std::to_string(id) +
                 " belongs to the network layer: handler not registered");
        return;
    }
    // Registering an id again replaces its earlier handler and flag.
    handlers_[id] = {std::move(fn), requireAuthentication};
}

bool MessageHandlers::Dispatch(uint16_t id, Connection& conn, NetReader& r, std::string& reason) const {
    auto it = handlers_.find(id);
    if (it == handlers_.end()) {
        reason = "unknown message id " + std::to_string(id);
        return false;
    }
    // Tested before the payload is decoded, so a refused message never reaches its handler.
    if (it->second.requireAuthentication && !conn.isAuthenticated) {
        reason = "refused message " + std::to_string(id) + " before authentication";
        return false;
    }
    Handler fn = it->second.fn;  // the handler may unregister itself
    if (!fn(conn, r)) {
        reason = "malformed message " + std::to_string(id);
        return false;
    }
    return true;
}

}  // namespace gh
