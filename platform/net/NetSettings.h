#pragma once
// Settings of the layer above the transport.
#include <cstddef>

#include "platform/net/Transport.h"

namespace gh {

struct NetSettings {
    TransportSettings transport;
    size_t batchLimit = 1200;         // small messages of a frame share packets up to this size
    size_t compressThreshold = 1200;  // bodies from this size on travel zstd-compressed
};

}  // namespace gh
