// The datagram checksum gives ENet's own value for any bytes, however they are split, so a peer
// that checks with ENet's reads our datagrams and we read its.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/net/EnetChecksum.h"

namespace gh::test {
namespace {

TEST(EnetChecksumTest, MatchesEnetsOwnOverAnyPiecesOfAnyLength) {
    std::vector<uint8_t> check = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    ENetBuffer one{check.data(), check.size()};
    EXPECT_EQ(ENET_NET_TO_HOST_32(EnetChecksum::Of(&one, 1)), 0xCBF43926u);  // the standard check value
    EXPECT_EQ(EnetChecksum::Of(nullptr, 0), enet_crc32(nullptr, 0));

    std::mt19937 random(5);
    std::vector<uint8_t> bytes(1600);
    for (uint8_t& b : bytes) b = uint8_t(random());
    for (int i = 0; i < 500; ++i) {
        // Up to four pieces, at any offset, of lengths around the eight-byte steps and up to a
        // full datagram.
        ENetBuffer pieces[4];
        const size_t count = 1 + random() % 4;
        for (size_t k = 0; k < count; ++k) {
            const size_t at = random() % 64, length = i % 3 ? random() % 20 : random() % 1400;
            pieces[k] = ENetBuffer{bytes.data() + at + k * 17, length};
        }
        ASSERT_EQ(EnetChecksum::Of(pieces, count), enet_crc32(pieces, count)) << i;
    }
}

}  // namespace
}  // namespace gh::test
