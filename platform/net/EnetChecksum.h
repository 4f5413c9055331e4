#pragma once
// ENet's datagram checksum, the standard CRC-32 (reflected, polynomial 0xEDB88320), worked out
// eight bytes at a step: every datagram sent and received goes through it, and ENet's own takes
// one byte at a step. Its values are ENet's to the bit, so peers with either one agree.
#include <enet/enet.h>

#include <cstddef>

namespace gh {

class EnetChecksum {
public:
    static enet_uint32 Of(const ENetBuffer* buffers, size_t count);
};

}  // namespace gh
