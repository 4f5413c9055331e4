#pragma once
// The handlers of one side's game messages, by message id, each with its "authenticated
// connections only" flag.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "platform/net/NetworkMessage.h"

namespace gh {

class NetworkConnection;

class MessageHandlers {
public:
    template <NetworkMessage M>
    void Register(std::function<void(NetworkConnection&, const M&)> fn, bool requireAuthentication) {
        Add(uint16_t(M::kId), requireAuthentication,
            [fn = std::move(fn)](NetworkConnection& c, NetReader& r) {
                M msg{};
                if (!ReadMessage(r, msg)) return false;
                fn(c, msg);
                return true;
            });
    }
    template <NetworkMessage M>
    void Unregister() {
        handlers_.erase(uint16_t(M::kId));
    }

    // Runs the handler of message `id` from `conn`. False, with the reason, when the id is
    // unknown, the connection may not send it yet, or the payload is malformed.
    bool Dispatch(uint16_t id, NetworkConnection& conn, NetReader& r, std::string& reason) const;

private:
    using Handler = std::function<bool(NetworkConnection&, NetReader&)>;
    struct Entry {
        Handler fn;
        bool requireAuthentication;
    };
    void Add(uint16_t id, bool requireAuthentication, Handler fn);

    std::unordered_map<uint16_t, Entry> handlers_;
};

}  // namespace gh
