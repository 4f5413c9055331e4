#pragma once
// Remote calls, declared with their name and kind in a NetComponent:
//     Command<Vec3, std::string> CmdPlace{this, "CmdPlace", &Player::ServerPlace};
//     Command<NetRef> CmdRequest{this, "CmdRequest", &World::ServerRequest, CommandAuth::AnyClient};
//     BroadcastCall<std::string> RpcChat{this, "RpcChat", &Player::ShowChat, BroadcastTo::ExcludeOwner};
//     TargetedCall<Vec3, Bytes, int32_t> TargetChunk{this, "TargetChunk", &World::ApplyChunk};
// and called like methods: CmdPlace(pos, name) on the owning client, RpcChat(text) on the server,
// TargetChunk(conn, pos, data, n) on the server. A command handler (and a targeted call's) may take
// the connection it came by first: void ServerRequest(Connection& caller, const NetRef& r).
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>

#include "platform/net/NetReader.h"
#include "platform/net/NetRef.h"
#include "platform/net/NetWriter.h"

namespace gh {

class NetComponent;
class Connection;

enum class CallKind { Command, BroadcastCall, TargetedCall };
enum class CommandAuth { OwnerOnly, AnyClient };
enum class BroadcastTo { IncludeOwner, ExcludeOwner };
// What became of a received call.
enum class CallOutcome { Ran, Malformed, NonFinite };

// NaN and infinities in an argument would spread through the game's arithmetic (positions,
// damage), so such calls never reach a handler.
inline bool IsFiniteArg(float v) {
    return std::isfinite(v);
}
inline bool IsFiniteArg(double v) {
    return std::isfinite(v);
}
inline bool IsFiniteArg(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool IsFiniteArg(const Quat& q) {
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}
template <class T>
bool IsFiniteArg(const T&) {
    return true;
}

class RemoteCallBase {
public:
    RemoteCallBase(const RemoteCallBase&) = delete;
    RemoteCallBase& operator=(const RemoteCallBase&) = delete;
    virtual ~RemoteCallBase() = default;

    const std::string& name() const { return name_; }
    uint32_t hash() const { return hash_; }
    CallKind kind() const { return kind_; }
    bool requiresOwner() const { return requiresOwner_; }
    bool includesOwner() const { return includesOwner_; }
    const char* KindName() const;

    // Decodes the arguments and runs the handler unless they are malformed or not finite.
    virtual CallOutcome Run(Connection& from, NetReader& r) = 0;

    static uint32_t HashName(std::string_view name);

protected:
    RemoteCallBase(NetComponent* owner, const char* name, CallKind kind);
    // The sending side: checks the side, writes the header; false when the call must be dropped.
    bool Begin(NetWriter& w) const;
    void Finish(NetWriter& w, Connection* target) const;

    NetComponent* owner_;
    std::string name_;
    uint32_t hash_;
    CallKind kind_;
    bool requiresOwner_ = false;
    bool includesOwner_ = true;
};

template <class Fn, class Owner, class... Args>
std::function<void(Connection&, const Args&...)> BindCallHandler(Owner* owner, Fn fn) {
    if constexpr (std::is_invocable_v<Fn, Owner*, Connection&, const Args&...>)
        return [owner, fn](Connection& c, const Args&... a) { std::invoke(fn, owner, c, a...); };
    else
        return [owner, fn](Connection&, const Args&... a) { std::invoke(fn, owner, a...); };
}

template <class... Args>
class RemoteCall : public RemoteCallBase {
public:
    CallOutcome Run(Connection& from, NetReader& r) override {
        std::tuple<std::decay_t<Args>...> values;
        std::apply([&](auto&... v) { (r.Read(v), ...); }, values);
        if (r.failed() || !r.atEnd()) return CallOutcome::Malformed;
        if (!std::apply([](const auto&... v) { return (IsFiniteArg(v) && ...); }, values))
            return CallOutcome::NonFinite;
        std::apply([&](auto&... v) { handler_(from, v...); }, values);
        return CallOutcome::Ran;
    }

protected:
    template <class Owner, class Fn>
    RemoteCall(Owner* owner, const char* name, CallKind kind, Fn fn)
        : RemoteCallBase(owner, name, kind), handler_(BindCallHandler<Fn, Owner, Args...>(owner, fn)) {}

    void Send(Connection* target, const Args&... args) const {
        NetWriter w;
        if (!Begin(w)) return;
        (w.Write(args), ...);
        Finish(w, target);
    }

private:
    std::function<void(Connection&, const Args&...)> handler_;
};

// Client to server; by default only the owning connection's calls are accepted.
template <class... Args>
class Command : public RemoteCall<Args...> {
public:
    template <class Owner, class Fn>
    Command(Owner* owner, const char* name, Fn fn, CommandAuth auth = CommandAuth::OwnerOnly)
        : RemoteCall<Args...>(owner, name, CallKind::Command, fn) {
        this->requiresOwner_ = auth == CommandAuth::OwnerOnly;
    }
    void operator()(const Args&... args) const { this->Send(nullptr, args...); }
};

// Server to every ready client, with or without the owner's.
template <class... Args>
class BroadcastCall : public RemoteCall<Args...> {
public:
    template <class Owner, class Fn>
    BroadcastCall(Owner* owner, const char* name, Fn fn, BroadcastTo target = BroadcastTo::IncludeOwner)
        : RemoteCall<Args...>(owner, name, CallKind::BroadcastCall, fn) {
        this->includesOwner_ = target == BroadcastTo::IncludeOwner;
    }
    void operator()(const Args&... args) const { this->Send(nullptr, args...); }
};

// Server to one connection.
template <class... Args>
class TargetedCall : public RemoteCall<Args...> {
public:
    template <class Owner, class Fn>
    TargetedCall(Owner* owner, const char* name, Fn fn)
        : RemoteCall<Args...>(owner, name, CallKind::TargetedCall, fn) {}
    void operator()(Connection& target, const Args&... args) const { this->Send(&target, args...); }
};

}  // namespace gh
