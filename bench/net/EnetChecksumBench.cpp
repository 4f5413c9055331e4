// The datagram checksum against ENet's own on one datagram of a client's round.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/net/EnetChecksum.h"

namespace gh {
namespace {

template <enet_uint32 (*Checksum)(const ENetBuffer*, size_t)>
void BM_Checksum(benchmark::State& state) {
    std::vector<uint8_t> bytes(size_t(state.range(0)));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 131 + 7);
    // ENet hands its header and the commands over as pieces.
    const ENetBuffer pieces[2] = {{bytes.data(), 12}, {bytes.data() + 12, bytes.size() - 12}};
    for (auto _ : state) benchmark::DoNotOptimize(Checksum(pieces, 2));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
enet_uint32 Enets(const ENetBuffer* b, size_t n) {
    return enet_crc32(b, n);
}
BENCHMARK(BM_Checksum<&EnetChecksum::Of>)->Arg(64)->Arg(600);
BENCHMARK(BM_Checksum<&Enets>)->Arg(64)->Arg(600);

}  // namespace
}  // namespace gh
