/*
 * Follows one client by polling it and settles its end exactly once. While the client is active,
 * Check notes the connection and the player's arrival; once it is inactive, the end reason is
 * turned into a message and an exit code. Check and Leave both finish through End, and ended_
 * keeps a later call from replacing the first result.
 */
#include "app/ClientOutcome.h"

#include "platform/engine/Log.h"
#include "platform/net/NetworkManager.h"

namespace gh {

bool ClientOutcome::Check(double realTime) {
    if (ended_) return false;
    ClientSide& client = manager_.client();
    if (client.active()) {
        if (client.isConnected() && connectedAt_ < 0) connectedAt_ = realTime;
        if (client.ownPlayer()) playerArrived_ = true;
        // Counted from the connection, not from the start: connected at 4 s, a client without a
        // player gives up just after 14 s.
        if (connectedAt_ >= 0 && !playerArrived_ && realTime - connectedAt_ > kPlayerTimeout) {
            manager_.StopClient();
            End("the server sent no player within " + std::to_string(int(kPlayerTimeout)) + " s", 1);
            return false;
        }
        return true;
    }
    const std::string& why = client.disconnectReason();
    switch (client.endReason()) {
        case EndReason::RefusedHere:
            // The only verdict this game's authenticator refuses is a wrong password.
            End("WRONG PASSWORD!", 1);
            break;
        // A server that shuts down is a clean end, though its reason is kept as the message.
        case EndReason::ServerStopped:
            End(why, 0);
            break;
        case EndReason::LeftHere:
        case EndReason::None:
            End("", 0);
            break;
        case EndReason::ServerFull:
        case EndReason::AddressFull:
        case EndReason::NoAnswer:
        case EndReason::ConnectionLost:
            End(why, 1);
            break;
        case EndReason::ClosedByServer:
            End("the server closed the connection: " + why, 1);
            break;
    }
    return false;
}

void ClientOutcome::Leave() {
    if (ended_) return;
    manager_.StopClient();
    End("", 0);
}

void ClientOutcome::End(std::string message, int exitCode) {
    ended_ = true;
    message_ = std::move(message);
    exitCode_ = exitCode;
    if (message_.empty())
        LogInfo("client left");
    else if (exitCode_ == 0)
        LogInfo("client ended: " + message_);
    else
        LogWarning("client ended: " + message_);
}

}  // namespace gh
