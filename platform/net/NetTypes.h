#pragma once
// Small types shared by the whole network layer.
#include <cstdint>
#include <vector>

namespace gh {

// A byte array as it travels: 32-bit length prefix, then the bytes.
using Bytes = std::vector<uint8_t>;

using NetworkId = uint32_t;  // 0: no object

// Channel 0 carries every remote call, message and replicated change in order; channel 1 is
// unreliable and sequenced, for transform streams.
enum class Channel : uint8_t { Reliable = 0, Unreliable = 1 };
constexpr int kChannelCount = 2;

}  // namespace gh
