/*
 * Runs a password exchange between client and server: the client sends its password, the server
 * compares it with its own and answers, and each side then accepts or rejects the connection.
 * Handlers are registered when the server or client starts. A rejected client gets the answer
 * first and is disconnected after a delay, while the result is also written to the labels on
 * screen.
 */
#include "world/SimplePasswordAuthenticator.h"

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Text.h"
#include "platform/net/NetworkManager.h"
#include "world/AuthRequestMessage.h"
#include "world/AuthResponseMessage.h"

namespace gh {

void SimplePasswordAuthenticator::OnStartServer() {
    manager()->server().RegisterHandler<AuthRequestMessage>(
        [this](Connection& conn, const AuthRequestMessage& msg) { OnAuthRequestMessage(conn, msg); }, false);
}

void SimplePasswordAuthenticator::OnStartClient() {
    manager()->client().RegisterHandler<AuthResponseMessage>(
        [this](Connection& conn, const AuthResponseMessage& msg) { OnAuthResponseMessage(conn, msg); },
        false);
}

void SimplePasswordAuthenticator::OnStopClient() {
    manager()->client().UnregisterHandler<AuthResponseMessage>();
}

void SimplePasswordAuthenticator::OnClientAuthenticate(Connection& conn) {
    // Sends the password as it is at this moment, so it has to be set before the client connects.
    conn.Send(AuthRequestMessage{password});
}

bool SimplePasswordAuthenticator::PasswordsMatch(const std::string& offered, const std::string& expected) {
    // Every byte of the longer text is looked at, whatever the input.
    size_t n = std::max(offered.size(), expected.size());
    // Starting at 1 for unequal lengths matters because missing bytes count as 0 below: "ab" and
    // "ab" followed by a zero byte would otherwise match.
    unsigned diff = offered.size() == expected.size() ? 0u : 1u;
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = i < offered.size() ? static_cast<unsigned char>(offered[i]) : 0;
        unsigned char b = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0;
        diff |= unsigned(a ^ b);
    }
    return diff == 0;
}

void SimplePasswordAuthenticator::OnAuthRequestMessage(Connection& conn, const AuthRequestMessage& msg) {
    // One answer to one request: a connection that was accepted has nothing more to ask, and
    // after a rejection nothing more is read from it, so one packet cannot try many passwords.
    if (conn.isAuthenticated) {
        if (conn.MayWarn("repeated password", runtime().clock().realTime()))
            LogWarning("ignoring another password from " + conn.Describe() + ": it is accepted already");
        return;
    }
    if (PasswordsMatch(msg.authPassword, password)) {
        conn.Send(AuthResponseMessage{AuthResponseMessage::kAccepted, "Success"});
        AcceptOnServer(conn);
    } else {
        conn.Send(AuthResponseMessage{AuthResponseMessage::kRejected, "Invalid Credentials"});
        LogWarning("wrong password from " + conn.Describe());
        if (NetworkManager* m = manager()) m->server().RecordFailedAuthentication(conn);
        conn.isAuthenticated = false;
        // The wait of one second leaves time for the rejection to reach the client before the
        // connection closes.
        StartRoutine(DelayedDisconnect(conn.ref(), 1));
    }
}

// Holds the connection weakly, since it may close and be destroyed during the wait; in that case
// nothing is left to reject.
Routine SimplePasswordAuthenticator::DelayedDisconnect(std::weak_ptr<Connection> conn, float waitTime) {
    co_await WaitSeconds(waitTime);
    if (auto c = conn.lock(); c && c->isConnected()) RejectOnServer(*c);
}

void SimplePasswordAuthenticator::SetLabels(const std::string& text) {
    Scene& scene = runtime().scene();
    for (const char* name : {"PasswordMessages", "ServerError"}) {
        SceneObject* holder = scene.Find(name);
        // Either label may be absent, for instance in a scene built without the menu, and is then
        // skipped.
        if (!holder) continue;
        if (Text* label = holder->FindInChildren<Text>(true)) label->text = text;
    }
}

void SimplePasswordAuthenticator::OnAuthResponseMessage(Connection& conn, const AuthResponseMessage& msg) {
    // Any code other than kAccepted counts as a rejection.
    if (msg.code == AuthResponseMessage::kAccepted) {
        SetLabels("PASSWORD ACCEPTED");
        AcceptOnClient(conn);
    } else {
        SetLabels("WRONG PASSWORD!");
        RejectOnClient(conn);
    }
}

}  // namespace gh
