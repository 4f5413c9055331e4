// What a connection hands its transport: one packet a channel a flush, compressed where that pays.
#include <gtest/gtest.h>

#include <vector>

#include "platform/net/Connection.h"
#include "platform/net/PacketCodec.h"

namespace gh::test {
namespace {

// Queues the same payload once on the unreliable and once on the reliable channel of a Connection,
// flushes, and examines the two packets that reach a recording transport. Each packet is judged by
// the compressed bit in its first byte and by its size, then decoded again to show that the
// message survives either form. NoSide and RecordingTransport take the place of the connection's
// owner and the network, so no socket is opened. The body runs once with the default unreliable
// threshold and once with it lowered to 128.
struct NoSide : Connection::Side {
    void CloseConnection(Connection&, const std::string&, bool) override {}
};

// Keeps what it is given to send.
class RecordingTransport : public Transport {
public:
    struct Sent {
        Channel channel;
        std::vector<uint8_t> data;
    };
    std::vector<Sent> sent;
    bool Listen(uint16_t, const TransportSettings&) override { return true; }
    bool Connect(const std::string&, uint16_t, const TransportSettings&) override { return true; }
    bool Send(PeerId, Channel channel, std::span<const uint8_t> data) override {
        // Copies the bytes: a span owns nothing, and the test reads them after Flush has returned.
        sent.push_back({channel, {data.begin(), data.end()}});
        return true;
    }
    void Disconnect(PeerId, bool) override {}
    void Poll(const EventFn&) override {}
    void Flush() override {}
    void Shutdown() override {}
    uint16_t boundPort() const override { return 0; }
    std::string PeerAddress(PeerId) const override { return "127.0.0.1:1"; }
};

TEST(ConnectionTest, ReliableBatchesGoCompressedAndUnreliableOnesAsTheyAreUnlessTheSettingsSayOtherwise) {
    std::vector<uint8_t> payload(600);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t(i % 5);  // compresses well
    struct Case {
        size_t unreliableThreshold;
        bool unreliableCompressed;
    };
    // At a threshold of 128 the 600-byte payload is large enough to be compressed; the default is
    // expected to leave it plain.
    for (Case c : {Case{NetSettings{}.unreliableCompressThreshold, false}, Case{128, true}}) {
        SCOPED_TRACE(c.unreliableThreshold);
        NoSide side;
        RecordingTransport transport;
        NetSettings settings;
        settings.unreliableCompressThreshold = c.unreliableThreshold;
        Connection conn(1, side, transport, 1, "127.0.0.1:1", settings, false);
        conn.SendRaw(wire::kTransformRound, payload, Channel::Unreliable);
        conn.SendRaw(wire::kState, payload, Channel::Reliable);
        conn.Flush();
        ASSERT_EQ(transport.sent.size(), 2u);
        for (const RecordingTransport::Sent& s : transport.sent) {
            const bool compressed = s.channel == Channel::Reliable || c.unreliableCompressed;
            EXPECT_EQ((s.data[0] & PacketCodec::kCompressed) != 0, compressed) << int(s.channel);
            // A plain packet holds all 600 bytes plus its framing, so only a compressed one can be
            // smaller than the payload.
            EXPECT_EQ(s.data.size() < payload.size(), compressed) << int(s.channel);
            std::vector<uint8_t> scratch;
            std::span<const uint8_t> body;
            bool compact = false;
            std::string error;
            ASSERT_TRUE(PacketCodec::Decode(s.data, scratch, 1 << 20, body, compact, error)) << error;
            uint16_t id = 0;
            std::span<const uint8_t> back;
            MessageCursor cursor(body, compact);
            ASSERT_TRUE(cursor.Next(id, back));
            // With both ends given, std::equal compares lengths too, so a shortened message fails
            // here.
            EXPECT_TRUE(std::equal(back.begin(), back.end(), payload.begin(), payload.end()));
        }
    }
}

}  // namespace
}  // namespace gh::test
