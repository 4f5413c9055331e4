#pragma once
// Base of an authenticator: a component on the manager object that decides whether a new
// connection may proceed. The server side calls ServerAccept or ServerReject (which drops the
// connection); the client side ClientAccept or ClientReject (which ends the client's connection).
// Its messages are registered without requiring authentication.
#include "platform/engine/Component.h"

namespace gh {

class NetworkConnection;
class NetworkManager;

class NetworkAuthenticator : public Component {
public:
    virtual void OnStartServer() {}
    virtual void OnStopServer() {}
    virtual void OnStartClient() {}
    virtual void OnStopClient() {}
    // A new connection on the server; accept or reject it now or later.
    virtual void OnServerAuthenticate(NetworkConnection& conn);
    // This client has connected; send credentials, then accept or reject on the answer.
    virtual void OnClientAuthenticate(NetworkConnection& conn);

    void ServerAccept(NetworkConnection& conn);
    void ServerReject(NetworkConnection& conn);
    void ClientAccept(NetworkConnection& conn);
    void ClientReject(NetworkConnection& conn);

    NetworkManager* manager() const;
};

}  // namespace gh
