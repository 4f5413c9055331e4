/*
 * By default everyone is admitted: both hooks accept at once, and the four verdict methods pass
 * the decision on to the server or client of the NetworkManager found on the same object.
 */
#include "platform/net/NetworkAuthenticator.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/NetworkManager.h"

namespace gh {

NetworkManager* NetworkAuthenticator::manager() const {
    return object().GetComponent<NetworkManager>();
}

void NetworkAuthenticator::OnServerAuthenticate(NetworkConnection& conn) {
    ServerAccept(conn);
}

void NetworkAuthenticator::OnClientAuthenticate(NetworkConnection& conn) {
    ClientAccept(conn);
}

void NetworkAuthenticator::ServerAccept(NetworkConnection& conn) {
    if (NetworkManager* m = manager()) m->server().Accept(conn);
}

void NetworkAuthenticator::ServerReject(NetworkConnection& conn) {
    if (NetworkManager* m = manager()) m->server().Reject(conn);
}

// The argument goes unused because NetworkClient holds its single connection itself.
void NetworkAuthenticator::ClientAccept(NetworkConnection&) {
    if (NetworkManager* m = manager()) m->client().Accept();
}

void NetworkAuthenticator::ClientReject(NetworkConnection&) {
    if (NetworkManager* m = manager()) m->client().Reject();
}

}  // namespace gh
