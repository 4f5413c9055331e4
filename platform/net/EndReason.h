#pragma once
// Why a client's connection ended, as the client knows it. The server tells its reason in a
// goodbye message before it closes a connection on purpose; the rest the client sees itself.
#include <cstdint>

namespace gh {

enum class EndReason : uint8_t {
    None = 0,            // still connected, or never started
    ServerFull = 1,      // the server had no place left
    AddressFull = 2,     // too many connections from this client's address
    ServerStopped = 3,   // the server stopped and said goodbye
    ClosedByServer = 4,  // the server closed it for a reason of its own (given in the text)
    NoAnswer = 5,        // nobody answered at the address within the connect time-out
    ConnectionLost = 6,  // the server went silent or closed without a goodbye
    LeftHere = 7,        // this client stopped by itself
    RefusedHere = 8,     // this client's authenticator refused the server's verdict
};

}  // namespace gh
