#pragma once
// Base of an authenticator: a component on the manager object that decides whether a new
// connection may proceed. The server side calls AcceptOnServer or RejectOnServer (which drops the
// connection); the client side AcceptOnClient or RejectOnClient (which ends the client's connection).
// Its messages are registered without requiring authentication.
#include "platform/engine/Component.h"

namespace gh {

class Connection;
class NetworkManager;

class Authenticator : public Component {
public:
    virtual void OnStartServer() {}
    virtual void OnStopServer() {}
    virtual void OnStartClient() {}
    virtual void OnStopClient() {}
    // A new connection on the server; accept or reject it now or later.
    virtual void OnServerAuthenticate(Connection& conn);
    // This client has connected; send credentials, then accept or reject on the answer.
    virtual void OnClientAuthenticate(Connection& conn);

    void AcceptOnServer(Connection& conn);
    void RejectOnServer(Connection& conn);
    void AcceptOnClient(Connection& conn);
    void RejectOnClient(Connection& conn);

    NetworkManager* manager() const;
};

}  // namespace gh
