#pragma once
// Watches one client (a joining player, a host's local player, a bot) from its start to its
// end and says how it ended: one message, one log line and one exit code for each kind of end.
#include <string>

namespace gh {

class NetworkManager;

class ClientOutcome {
public:
    // A client whose player has not arrived this long after it connected gives up.
    static constexpr double kPlayerTimeout = 10;

    explicit ClientOutcome(NetworkManager& manager) : manager_(manager) {}

    // Once a frame, with the real time. Returns false once the client has ended.
    bool Check(double realTime);
    // This side leaves (its time is up, or it was told to stop): a clean end.
    void Leave();

    bool ended() const { return ended_; }
    bool everConnected() const { return connectedAt_ >= 0; }
    bool playerArrived() const { return playerArrived_; }
    // Empty for a clean leave of this side's own.
    const std::string& message() const { return message_; }
    int exitCode() const { return exitCode_; }

private:
    void End(std::string message, int exitCode);

    NetworkManager& manager_;
    double connectedAt_ = -1;
    bool playerArrived_ = false;
    bool ended_ = false;
    std::string message_;
    int exitCode_ = 0;
};

}  // namespace gh
