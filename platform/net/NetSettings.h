#pragma once
// Settings of the layer above the transport.
#include <cstddef>

#include "platform/net/Transport.h"

namespace gh {

struct NetSettings {
    TransportSettings transport;
    size_t batchLimit = 1200;         // small messages of a frame share packets up to this size
    size_t compressThreshold = 1200;  // bodies from this size on travel zstd-compressed
    // A connection that has not passed authentication by then is dropped, so silent peers
    // cannot hold the server's places.
    double authenticationTimeout = 10;
    // A client that has not reached its server by then gives up.
    double connectTimeout = 5;
    // Transforms of objects farther than this from a client's player reach it once a second.
    float viewDistance = 96;
    // Stream messages (transforms, animator events) a client may send a second; more are dropped.
    int maxStreamMessagesPerSecond = 120;
};

}  // namespace gh
