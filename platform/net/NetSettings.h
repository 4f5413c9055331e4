#pragma once
// Settings of the layer above the transport.
#include <cstddef>
#include <cstdint>

#include "platform/net/Transport.h"

namespace gh {

struct NetSettings {
    TransportSettings transport;
    size_t batchLimit = 1200;  // small messages of a frame share packets up to this size
    // Reliable bodies from this size on travel zstd-compressed: batches of state changes, calls
    // and streams come out about half as large.
    size_t compressThreshold = 128;
    // The same for the unreliable channel. Its transform rounds are packed tight already: zstd took
    // 3 % off them, at the cost of compressing each, so by default they go as they are.
    size_t unreliableCompressThreshold = SIZE_MAX;
    // A server holds a ready client's messages for its next round (streamRoundInterval) while
    // they take fewer bytes than this: what a round brings then shares its datagrams.
    size_t holdLimit = 32 * 1024;
    // A connection that has not passed authentication by then is dropped, so silent peers
    // cannot hold the server's places.
    double authenticationTimeout = 10;

    // What one client may cost the server. A packet from a client holds at most this many
    // messages and unpacks to at most this many bytes; a larger one closes the connection.
    int maxMessagesPerPacket = 256;
    size_t maxClientPacketBody = 64 * 1024;
    // Messages a client may send a second, after a burst; the rest are dropped, and a connection
    // over its budget in this many seconds in a row is closed.
    double messagesPerSecond = 300;
    double messageBurst = 600;
    int overBudgetSecondsAllowed = 3;
    // Log lines a client's messages may cause a second, after a burst.
    double logLinesPerSecond = 5;
    double logLineBurst = 20;

    // New connections from one address: a burst (at least maxConnectionsPerAddress), then one
    // every so many seconds. A connection that passes authentication gives its place back, so
    // only churn runs out.
    int newConnectionBurst = 8;
    double newConnectionSeconds = 10;
    // An address with this many failed authentications within the window is refused for a while.
    int failedAuthenticationsAllowed = 5;
    double failedAuthenticationWindow = 60;
    double failedAuthenticationBlock = 60;
    // A client that has not reached its server by then gives up.
    double connectTimeout = 5;
    // Transforms of objects farther than this from a client's player reach it once a second.
    float viewDistance = 96;
    // Each client gets the transform snapshots it is due in one round this often, at its own
    // point in the interval.
    float streamRoundInterval = 0.05f;
    // A client acknowledges the newest round it took whole at most this often; the server sends
    // states as differences from the acknowledged ones.
    double roundAckInterval = 0.1;
    // Stream messages (transforms, animator events) a client may send a second; more are dropped.
    int maxStreamMessagesPerSecond = 120;
};

}  // namespace gh
