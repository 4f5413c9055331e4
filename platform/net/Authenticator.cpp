/*
 * Hands each authentication decision to the server or client side of the manager found on the same
 * object. Both authenticate hooks accept at once, so a subclass with a real check overrides them.
 */
#include "platform/net/Authenticator.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/NetworkManager.h"

namespace gh {

NetworkManager* Authenticator::manager() const {
    return object().GetComponent<NetworkManager>();
}

void Authenticator::OnServerAuthenticate(Connection& conn) {
    AcceptOnServer(conn);
}

void Authenticator::OnClientAuthenticate(Connection& conn) {
    AcceptOnClient(conn);
}

// Without a manager the decision goes nowhere.
void Authenticator::AcceptOnServer(Connection& conn) {
    if (NetworkManager* m = manager()) m->server().Accept(conn);
}

void Authenticator::RejectOnServer(Connection& conn) {
    if (NetworkManager* m = manager()) m->server().Reject(conn);
}

// The connection is not needed: the client side has only one.
void Authenticator::AcceptOnClient(Connection&) {
    if (NetworkManager* m = manager()) m->client().Accept();
}

void Authenticator::RejectOnClient(Connection&) {
    if (NetworkManager* m = manager()) m->client().Reject();
}

}  // namespace gh
