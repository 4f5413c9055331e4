// Hostile input: malformed, oversize, unknown and out-of-place packets close the sender's
// connection with a log line while the server keeps serving everyone else; random datagrams
// over real UDP never hurt it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <memory>
#include <random>

#include "platform/net/EnetTransport.h"
#include "platform/net/MemoryTransport.h"
#include "platform/net/PacketCodec.h"
#include "tests/net/NetTestTypes.h"
#include "tests/support/net/NetCluster.h"
#include "tests/support/net/RawPeer.h"

namespace gh::test {
namespace {

using Msg = RawMessage;

// Both runtimes get the same password. Only the transport differs between the in-memory tests and
// the UDP test.
ClusterOptions Options(ClusterTransport transport) {
    ClusterOptions o;
    o.clients = 1;
    o.transport = transport;
    o.setup = [](Runtime& rt, int index) -> NetworkManager& { return MakeManager(rt, index, "secret"); };
    return o;
}

// One honest client and one crate that no client owns, on an in-memory network that raw peers can
// join. The tests send bad input from a raw peer, then check that the honest client is still
// served.
struct HostileFixture : ::testing::Test {
    NetCluster cluster{Options(ClusterTransport::Memory)};
    Crate* crate = nullptr;
    void SetUp() override {
        ASSERT_TRUE(cluster.ConnectAll());
        RuntimeScope scope(cluster.server());
        SceneObject* o = cluster.server().templates().Spawn("Crate");
        crate = o->GetComponent<Crate>();
        ASSERT_TRUE(cluster.serverManager().Spawn(o));
        // Lets the spawn reach the honest client, whose copy ExpectServerStillServes looks up
        // without waiting.
        cluster.Step(2);
    }
    // The raw peer is not part of the cluster and must be polled separately. Polling after each
    // step lets it see what the server sent in that step, including a close.
    void StepWith(RawPeer& raw, int frames) {
        for (int i = 0; i < frames; ++i) {
            cluster.Step();
            raw.Poll();
        }
    }
    // The honest client still gets its commands through and hears the server.
    void ExpectServerStillServes(const std::string& label) {
        Crate* mine = FindCrate(cluster.client(0));
        ASSERT_NE(mine, nullptr);
        {
            RuntimeScope scope(cluster.client(0));
            // The command goes up to the server and the label comes back to the client's copy, so
            // the wait tests both directions. Each call in a test needs a new label: a repeated
            // one would match at once and prove nothing.
            mine->CmdLabel(label);
        }
        ASSERT_TRUE(cluster.StepUntil([&] { return mine->label.get() == label; }));
    }
};

// Nothing is checked against the real class, so a test can name a component or a command that does
// not exist. The index picks the component on the object: the crate's is 0, and 9 is beyond what
// it has.
Msg Command(NetworkId networkId, uint8_t index, const std::string& call, std::vector<uint8_t> args) {
    return CommandMessage(uint32_t(networkId), index, call, args);
}

// Each case opens a new raw peer, because the one before it has been closed, and ends with a round
// trip by the honest client.
TEST_F(HostileFixture, EveryBadPacketClosesOnlyItsSendersConnection) {
    NetworkId id = crate->networkId();
    // A valid password request with one byte too many: the handler's message has to be used up
    // exactly.
    std::vector<uint8_t> trailing = Encode(PasswordRequest{"secret"}).payload;
    trailing.push_back(0);
    // The header promises three payload bytes, and cutting the last one off leaves two.
    std::vector<uint8_t> lengthBeyond = Packet({{200, {1, 2, 3}}});
    lengthBeyond.resize(lengthBeyond.size() - 1);
    // After the flag, the four size bytes read low byte first give 0x7FFFFFFF, or 2147483647,
    // claimed for a body of three bytes.
    std::vector<uint8_t> hugeClaim{PacketCodec::kCompressed, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3};
    // The payload alone is 1048592 bytes, 16 more than 1 << 20, so the packet is too large before
    // any framing is counted.
    std::vector<uint8_t> oversize = Packet({{200, std::vector<uint8_t>((1 << 20) + 16, 1)}});
    struct Case {
        const char* what;
        bool authenticateFirst;
        std::vector<uint8_t> packet;
    };
    // The flag is true where the message is one that only an authenticated client gets examined
    // for. Without the password first, the close could come from the missing authentication and
    // hide the check under test.
    const Case cases[] = {
        {"empty packet", false, {}},
        {"unknown flags", false, {0x40, 0, 0}},
        {"truncated message header", false, {0, 1, 0, 5}},
        {"message longer than the packet", false, lengthBeyond},
        {"compressed packet claiming 2 GB", false, hugeClaim},
        {"oversize packet", false, oversize},
        {"unknown message id", false, Packet({{999, {}}})},
        {"ready before authentication", false, Packet({ReadyMessage()})},
        {"handler message with trailing bytes", false, Packet({{PasswordRequest::kId, trailing}})},
        {"client sending a spawn", true, Packet({{wire::kSpawn, std::vector<uint8_t>(40, 0)}})},
        {"client writing replicated state", true,
         Packet({{wire::kState, {1, 0, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0}}})},
        {"client sending a destroy", true, Packet({{wire::kDestroy, {1, 0, 0, 0}}})},
        {"command with malformed arguments", true, Packet({Command(id, 0, "CmdLabel", {200, 0, 0, 0, 'x'})})},
        {"command for a component the object lacks", true, Packet({Command(id, 9, "CmdLabel", {})})},
        {"command the class does not declare", true, Packet({Command(id, 0, "CmdNothing", {})})},
        {"round acknowledgement cut short", true, Packet({{wire::kRoundAck, {1}}})},
        {"round acknowledgement with trailing bytes", true, Packet({{wire::kRoundAck, {1, 0, 0, 0, 0}}})},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keeps a warning from an earlier case from satisfying the check below.
        cluster.server().log().ClearRecent();
        RawPeer raw(cluster.network(), cluster.serverManager().port);
        StepWith(raw, 2);
        ASSERT_TRUE(raw.connected);
        if (c.authenticateFirst) {
            raw.Send(Packet({Encode(PasswordRequest{"secret"}), ReadyMessage()}));
            StepWith(raw, 3);
            // The valid opening must leave the connection open, so that the close seen later is
            // due to the case's own packet.
            ASSERT_FALSE(raw.closed);
        }
        raw.Send(c.packet);
        StepWith(raw, 3);
        EXPECT_TRUE(raw.closed);
        EXPECT_TRUE(cluster.server().log().Contains(LogLevel::Warning, "closing connection"));
        ExpectServerStillServes("ok" + std::to_string(n++));
    }
    EXPECT_EQ(crate->health.get(), 100);  // no hostile packet wrote state
    // Only the honest client is left: the closed peers have not stayed behind in the server's
    // list.
    EXPECT_EQ(cluster.serverManager().server().connections().size(), 1u);
}

TEST_F(HostileFixture, ASilentPeerIsDroppedWhenItsTimeToAuthenticateIsUp) {
    RawPeer raw(cluster.network(), cluster.serverManager().port);
    StepWith(raw, 2);
    ASSERT_TRUE(raw.connected);
    float timeout = float(cluster.serverManager().settings.authenticationTimeout);
    // Stops about a second short of the limit; the next 120 steps end about a second past it. With
    // a limit of 10 s that is 540 steps with the peer still connected, then 660 in all with it
    // closed.
    StepWith(raw, int((timeout - 1) * 60));
    EXPECT_FALSE(raw.closed);
    StepWith(raw, 2 * 60);
    EXPECT_TRUE(raw.closed);
    EXPECT_TRUE(cluster.server().log().Contains(LogLevel::Warning, "not authenticated in time"));
    ExpectServerStillServes("after the silent peer");
}

// Both messages can be well formed and merely out of date, so they are dropped instead of costing
// the sender its connection. The id 4242 belongs to no object here. The acknowledgement has its
// full four bytes; the table of bad packets has it refused at one byte and at five.
TEST_F(HostileFixture, CommandsForGoneObjectsAndAcknowledgementsOfUnsentRoundsAreDroppedWithoutClosing) {
    RawPeer raw(cluster.network(), cluster.serverManager().port);
    StepWith(raw, 2);
    // An acknowledgement of rounds never sent changes nothing either.
    raw.Send(Packet({Encode(PasswordRequest{"secret"}),
                     ReadyMessage(),
                     Command(4242, 0, "CmdLabel", {}),
                     {wire::kRoundAck, {0x34, 0x12, 0xFF, 0xFF}}}));
    StepWith(raw, 3);
    EXPECT_FALSE(raw.closed);
    ExpectServerStillServes("still");
}

TEST_F(HostileFixture, AClientOfAnotherNetworkVersionIsToldWhyAndClosed) {
    struct Case {
        const char* what;
        RawMessage ready;
        std::string text;
    };
    // Every case sends the right password, so only the version can be the reason for the close. An
    // empty ready message carries no version and is taken as version 1.
    const Case cases[] = {
        {"a client from before the version was sent", {wire::kReady, {}}, "the game is older (version 1)"},
        {"a newer client", ReadyMessage(kProtocolVersion + 1), "the game is newer"},
        {"a client of the version before", ReadyMessage(kProtocolVersion - 1),
         "the game is older (version " + std::to_string(kProtocolVersion - 1) + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawPeer raw(cluster.network(), cluster.serverManager().port);
        StepWith(raw, 2);
        raw.Send(Packet({Encode(PasswordRequest{"secret"}), c.ready}));
        StepWith(raw, 3);
        EXPECT_TRUE(raw.closed);
        // The refusal comes before any of the world is sent.
        EXPECT_EQ(raw.ReceivedCount(wire::kSpawn), 0);
        std::string text;
        for (const RawMessage& m : raw.received)
            if (m.id == wire::kGoodbye) {
                // The fields must be read in the order they were written: a reason byte, then the
                // text. Only the text is compared.
                NetReader r(m.payload);
                uint8_t why = 0;
                r.Read(why);
                r.Read(text);
            }
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        // The text has to name the server's own version too, so the player can tell which side to
        // update.
        EXPECT_NE(text.find("network version " + std::to_string(kProtocolVersion)), std::string::npos)
            << text;
    }
    ExpectServerStillServes("after the other versions");
}

// Writes the three arguments in the order CmdAim reads them. The values go in unchecked, so NaN
// and infinity reach the server as they are.
std::vector<uint8_t> AimArgs(float f, Vec3 v, Quat q) {
    NetWriter w;
    w.Write(f);
    w.Write(v);
    w.Write(q);
    return std::vector<uint8_t>(w.data().begin(), w.data().end());
}

TEST_F(HostileFixture, CommandsWithNonFiniteArgumentsAreRefusedAndTheConnectionStays) {
    NetworkId id = crate->networkId();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Each entry has a single bad number among valid ones, so each of the three types has to be
    // checked for itself.
    const std::vector<uint8_t> bad[] = {
        AimArgs(nan, {0, 0, 0}, {1, 0, 0, 0}),   // a float
        AimArgs(1, {0, -inf, 0}, {1, 0, 0, 0}),  // a vector
        AimArgs(1, {0, 0, 0}, {1, 0, nan, 0}),   // a rotation
    };
    RawPeer raw(cluster.network(), cluster.serverManager().port);
    StepWith(raw, 2);
    raw.Send(Packet({Encode(PasswordRequest{"secret"}), ReadyMessage()}));
    StepWith(raw, 3);
    cluster.server().log().ClearRecent();
    for (int second = 0; second < 2; ++second) {
        // i % 3 goes through the three bad argument sets in turn, so every batch of twenty holds
        // each kind at least six times.
        for (int i = 0; i < 20; ++i) raw.Send(Packet({Command(id, 0, "CmdAim", bad[i % 3])}));
        // One step more than a second, so the second batch falls outside the second in which the
        // first warning was logged.
        StepWith(raw, 61);
    }
    EXPECT_FALSE(raw.closed);
    EXPECT_EQ(crate->aims, 0);
    // Forty refusals over two seconds: one warning a second.
    EXPECT_EQ(cluster.server().log().Count(LogLevel::Warning), 2);
    EXPECT_TRUE(cluster.server().log().Contains(LogLevel::Warning, "not a finite number"));

    // The same connection and command with finite values get through, so it was the numbers that
    // were refused and not the sender.
    raw.Send(Packet({Command(id, 0, "CmdAim", AimArgs(1, {2, 3, 4}, {1, 0, 0, 0}))}));
    StepWith(raw, 3);
    EXPECT_EQ(crate->aims, 1);
    ExpectServerStillServes("after the non-finite commands");
}

// A raw client that has passed the password check and asked for the world.
void Authenticate(HostileFixture& f, RawPeer& raw) {
    // The connection has to stand before anything is sent. Both messages share a packet and the
    // password comes first, because a ready message before authentication closes the connection.
    f.StepWith(raw, 2);
    raw.Send(Packet({Encode(PasswordRequest{"secret"}), ReadyMessage()}));
    f.StepWith(raw, 3);
}

// Each command would be valid by itself, as CmdAim runs for a client that does not own the crate.
// Only their number in one packet is wrong.
TEST_F(HostileFixture, ACompressedFloodOfCommandsRunsNoneAndClosesTheSender) {
    const std::vector<uint8_t> aim = AimArgs(1, {2, 3, 4}, {1, 0, 0, 0});
    struct Case {
        const char* what;
        int commands;
        std::string reason;
    };
    // Both unpack from a few hundred bytes: too many messages, and too many bytes as well.
    const Case cases[] = {{"a thousand commands", 1000, "more than 256 messages"},
                          {"twenty thousand commands", 20000, "claims"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawPeer raw(cluster.network(), cluster.serverManager().port);
        Authenticate(*this, raw);
        std::vector<Msg> flood(size_t(c.commands), Command(crate->networkId(), 0, "CmdAim", aim));
        std::vector<uint8_t> packet = CompressedPacket(flood);
        // Confirms the premise: the identical commands shrink so far that the size on the wire
        // gives no hint of the flood.
        ASSERT_LT(packet.size(), 2000u);
        cluster.server().log().ClearRecent();
        raw.Send(packet);
        StepWith(raw, 3);
        // Not even the first 256 commands may run: the packet is refused as a whole before any
        // message in it is handled.
        EXPECT_EQ(crate->aims, 0);
        EXPECT_TRUE(raw.closed);
        EXPECT_TRUE(cluster.server().log().Contains(LogLevel::Warning, c.reason));
        ExpectServerStillServes(std::string("after ") + c.what);
    }
}

// Each packet carries 200 messages, below the 256 that one packet may hold, so it is the rate over
// time that closes the connection.
TEST_F(HostileFixture, AClientOverItsMessageBudgetIsCutAndThenClosed) {
    RawPeer raw(cluster.network(), cluster.serverManager().port);
    Authenticate(*this, raw);
    cluster.server().log().ClearRecent();
    const auto& s = cluster.serverManager().settings;
    // 200 commands every frame for five seconds: forty times the budget.
    const std::vector<Msg> packet(
        200, Command(crate->networkId(), 0, "CmdAim", AimArgs(1, {2, 3, 4}, {1, 0, 0, 0})));
    int frames = 0;
    // Ends at the close or after 300 steps, which is five seconds, so a server that never closed
    // would fail the check below and not hang the test.
    for (; frames < 300 && !raw.closed; ++frames) {
        raw.Send(Packet(packet));
        StepWith(raw, 1);
    }
    EXPECT_TRUE(raw.closed);
    // Two seconds of slack on top of the time a client may stay over budget. If that were 2 s, the
    // close would have to come within 60 * 4 = 240 steps.
    EXPECT_LE(frames, int(60 * (s.overBudgetSecondsAllowed + 2)));
    // The most that a budget can let through in that time: the whole burst at once, then the
    // steady rate for every second. Anything above it means that commands over the budget still
    // ran.
    EXPECT_LE(crate->aims, int(s.messageBurst + s.messagesPerSecond * (s.overBudgetSecondsAllowed + 2)));
    EXPECT_TRUE(cluster.server().log().Contains(LogLevel::Warning, "messages a second for"));
    // Thousands of messages are cut, but the log must not grow with them.
    EXPECT_LE(cluster.server().log().Count(LogLevel::Warning), 10);
    ExpectServerStillServes("after the steady flood");
}

TEST_F(HostileFixture, LogLinesAClientCausesAreHeldToItsQuota) {
    RawPeer raw(cluster.network(), cluster.serverManager().port);
    Authenticate(*this, raw);
    cluster.server().log().ClearRecent();
    // Hits on a crate the raw client does not own: each is refused with a warning. Four a frame
    // stays within the message budget, so only the log quota holds them.
    const std::vector<Msg> packet(4, Command(crate->networkId(), 0, "CmdHit", {1, 0, 0, 0}));
    // 120 steps are two seconds, so 480 hits are refused, at 240 a second.
    for (int frame = 0; frame < 120; ++frame) {
        raw.Send(Packet(packet));
        StepWith(raw, 1);
    }
    EXPECT_FALSE(raw.closed);
    const auto& s = cluster.serverManager().settings;
    int warnings = cluster.server().log().Count(LogLevel::Warning);
    // The burst must be used up in full; fewer lines would mean that warnings were lost before the
    // quota applied.
    EXPECT_GE(warnings, int(s.logLineBurst));
    // Each line let through after some were held back says how many: at most twice the quota.
    EXPECT_LE(warnings, int(s.logLineBurst + 2 * s.logLinesPerSecond * 3));
    EXPECT_TRUE(cluster.server().log().Contains(LogLevel::Warning, "were held back"));
    EXPECT_EQ(crate->health.get(), 100);
    ExpectServerStillServes("after the noisy client");
}

// Goes through three stages: random datagrams from a plain socket, random payloads over real ENet
// connections, and a check that an old and a new client can both play.
TEST(HostileUdpTest, ServerSurvivesRandomDatagramsAndStillAcceptsAClient) {
    NetCluster cluster(Options(ClusterTransport::Udp));
    ASSERT_TRUE(cluster.ConnectAll());
    uint16_t port = cluster.serverManager().port;

    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A fixed seed gives the same sequence of random numbers in each run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> size(1, 1400), byte(0, 255);
    std::vector<uint8_t> datagram;
    for (int i = 0; i < 100000; ++i) {
        datagram.resize(size_t(size(random)));
        for (auto& b : datagram) b = uint8_t(byte(random));
        // Some look like ENet headers aimed at the first peer slots.
        if (i % 4 == 0 && datagram.size() >= 4) datagram[0] = 0, datagram[1] = uint8_t(i % 3);
        sendto(sock, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        // Stepping after every 200 datagrams lets the server read them as they come, in 500 steps,
        // where a single step at the end would find most of them dropped by a full socket buffer.
        if (i % 200 == 199) cluster.Step();
    }
    close(sock);

    // Raw clients then send random payloads over real connections, reconnecting when closed;
    // each comes from an address of its own, so none runs out of new connections.
    std::unique_ptr<EnetTransport> hostile;
    int sent = 0, closedByServer = 0;
    // Aims for 300 payloads; the limit of 4000 rounds ends the loop even if connections stop being
    // made or closed.
    for (int round = 0; round < 4000 && sent < 300; ++round) {
        if (!hostile) {
            hostile = std::make_unique<EnetTransport>();
            TransportSettings ts;
            // The last number runs from 1 to 250, so with 300 payloads the first fifty addresses
            // are used a second time.
            ts.bindAddress = "127.0.1." + std::to_string(1 + sent % 250);
            hostile->Connect("127.0.0.1", port, ts);
        }
        bool closed = false;
        // The callback only notes the close. Destroying the transport here would free it while its
        // own Poll is still running, so the reset waits until Poll has returned.
        hostile->Poll([&](const TransportEvent& ev) {
            if (ev.kind == TransportEvent::Kind::Connected) {
                datagram.resize(size_t(size(random)));
                for (auto& b : datagram) b = uint8_t(byte(random));
                if (sent % 2 == 0) datagram[0] = 0;  // plain body: reaches the message decoder
                hostile->Send(ev.peer, Channel::Reliable, datagram);
                ++sent;
            } else if (ev.kind == TransportEvent::Kind::Disconnected) {
                ++closedByServer;
                closed = true;
            }
        });
        if (closed) {
            hostile.reset();
        } else {
            hostile->Flush();
        }
        cluster.Step();
        // The datagrams pass through the operating system, so the loop gives them a little real
        // time to arrive.
        usleep(200);
    }
    hostile.reset();
    EXPECT_GE(sent, 100);
    // The last payloads may still be unanswered when the loop ends, hence the allowance of two.
    EXPECT_GE(closedByServer, sent - 2);

    // The server still serves: the old client plays and a new one joins and plays.
    int late = cluster.AddClient();
    ASSERT_TRUE(cluster.StartClient(late));
    ASSERT_TRUE(cluster.StepUntil([&] { return cluster.clientManager(late).client().isReady(); }));
    Crate* server = nullptr;
    {
        // This test does not use the fixture, so no crate exists yet. It is spawned after the new
        // client has joined, and both clients have to receive it.
        RuntimeScope scope(cluster.server());
        SceneObject* o = cluster.server().templates().Spawn("Crate");
        server = o->GetComponent<Crate>();
        ASSERT_TRUE(cluster.serverManager().Spawn(o));
    }
    ASSERT_TRUE(
        cluster.StepUntil([&] { return FindCrate(cluster.client(0)) && FindCrate(cluster.client(late)); }));
    {
        RuntimeScope scope(cluster.client(late));
        FindCrate(cluster.client(late))->CmdLabel("joined");
    }
    // The new client's label is awaited on the old client's copy, so one command shows that the
    // server hears the one and still updates the other.
    ASSERT_TRUE(cluster.StepUntil([&] { return FindCrate(cluster.client(0))->label.get() == "joined"; }));
    EXPECT_EQ(server->label.get(), "joined");
}

}  // namespace
}  // namespace gh::test
