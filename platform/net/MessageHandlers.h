#pragma once
// The handlers of one side's game messages, by message id, each with its "authenticated
// connections only" flag.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "platform/net/NetMessage.h"

namespace gh {

class Connection;

class MessageHandlers {
public:
    template <NetMessage M>
    void Register(std::function<void(Connection&, const M&)> fn, bool requireAuthentication) {
        Add(uint16_t(M::kId), requireAuthentication, [fn = std::move(fn)](Connection& c, NetReader& r) {
            M msg{};
            if (!ReadMessage(r, msg)) return false;
            fn(c, msg);
            return true;
        });
    }
    template <NetMessage M>
    void Unregister() {
        handlers_.erase(uint16_t(M::kId));
    }

    // Runs the handler of message `id` from `conn`. False, with the reason, when the id is
    // unknown, the connection may not send it yet, or the payload is malformed.
    bool Dispatch(uint16_t id, Connection& conn, NetReader& r, std::string& reason) const;

private:
    using Handler = std::function<bool(Connection&, NetReader&)>;
    struct Entry {
        Handler fn;
        bool requireAuthentication;
    };
    void Add(uint16_t id, bool requireAuthentication, Handler fn);

    std::unordered_map<uint16_t, Entry> handlers_;
};

}  // namespace gh
