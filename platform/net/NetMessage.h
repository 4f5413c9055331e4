#pragma once
// Typed network messages. A message is a struct with a stable id and its fields, written in
// order in the standard encodings:
//     struct AuthRequestMessage {
//         static constexpr uint16_t kId = 101;
//         std::string authPassword;
//         auto Fields() { return std::tie(authPassword); }
//     };
// Ids below kFirstUserMessageId belong to the layer itself.
#include <concepts>
#include <cstdint>
#include <tuple>

#include "platform/net/NetReader.h"
#include "platform/net/NetWriter.h"

namespace gh {

namespace wire {
// The layer's own messages.
constexpr uint16_t kReady = 1;           // client to server: send me the world; the protocol version
constexpr uint16_t kSpawn = 2;           // server to client
constexpr uint16_t kDestroy = 3;         // server to client
constexpr uint16_t kState = 4;           // server to client: replicated changes
constexpr uint16_t kCommand = 5;         // client to server
constexpr uint16_t kCall = 6;            // server to client: broadcast and targeted calls
constexpr uint16_t kStream = 7;          // either way: transform and animator streams of a component
constexpr uint16_t kGoodbye = 8;         // server to client, before it closes: an EndReason byte and a text
constexpr uint16_t kTransformRound = 9;  // server to client: a round of transform snapshots
constexpr uint16_t kRoundAck = 10;       // client to server: the transform rounds it took whole
}  // namespace wire

constexpr uint16_t kFirstUserMessageId = 64;

// What the ready message carries; a server refuses a client that speaks another version.
constexpr uint32_t kProtocolVersion = 7;

template <class M>
concept NetMessage = requires(M m) {
    { M::kId } -> std::convertible_to<uint16_t>;
    m.Fields();
};

template <NetMessage M>
void WriteMessage(NetWriter& w, const M& msg) {
    // Fields() hands out references; writing only reads through them.
    std::apply([&](const auto&... f) { (w.Write(f), ...); }, const_cast<M&>(msg).Fields());
}

// True when the payload holds exactly the message's fields.
template <NetMessage M>
bool ReadMessage(NetReader& r, M& msg) {
    std::apply([&](auto&... f) { (r.Read(f), ...); }, msg.Fields());
    return !r.failed() && r.atEnd();
}

}  // namespace gh
