#pragma once
// The password check every connection passes: the client offers its password, the server
// compares it with its own and accepts, or answers "Invalid Credentials" and drops the
// connection a second later.
#include <memory>
#include <string>

#include "platform/engine/Routine.h"
#include "platform/net/Authenticator.h"

namespace gh {

struct AuthRequestMessage;
struct AuthResponseMessage;

class SimplePasswordAuthenticator : public Authenticator {
public:
    std::string password;

    void OnStartServer() override;
    void OnStartClient() override;
    void OnStopClient() override;
    void OnServerAuthenticate(Connection&) override {}
    void OnClientAuthenticate(Connection& conn) override;

    void OnAuthRequestMessage(Connection& conn, const AuthRequestMessage& msg);
    void OnAuthResponseMessage(Connection& conn, const AuthResponseMessage& msg);
    Routine DelayedDisconnect(std::weak_ptr<Connection> conn, float waitTime);

    // Equal texts, in a time that does not depend on where they differ.
    static bool PasswordsMatch(const std::string& offered, const std::string& expected);

private:
    void SetLabels(const std::string& text);
};

}  // namespace gh
