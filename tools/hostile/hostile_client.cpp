// hostile_client: replays the attacks the server is hardened against, one after another, on a
// server running on this machine, and checks after each that a normal client still joins.
// Loopback only; every attack is bounded in count and time. Exit code 0 when the server held.
//
//   build/hostile_client 127.0.0.1 --port 7777 [--password P] [--only flood,chunks,...]
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "platform/engine/Runtime.h"
#include "platform/net/EnetTransport.h"
#include "platform/net/NetObject.h"
#include "platform/voxel/Content.h"
#include "tools/hostile/HostilePeers.h"
#include "tools/hostile/RawPackets.h"
#include "world/AuthRequestMessage.h"
#include "world/AuthResponseMessage.h"
#include "world/CharacterSelectionMessage.h"
#include "world/CustomNetworkManager.h"
#include "world/GameScene.h"
#include "world/SimplePasswordAuthenticator.h"

namespace gh::hostile {
namespace {

using Clock = std::chrono::steady_clock;

// Filled from the command line in main, then handed to the attacks and to the normal client.
struct Target {
    std::string address;
    uint16_t port = 7777;
    std::string password;
};

// A client that speaks raw packets over the real transport, from a loopback source of its own.
class RawGameClient {
public:
    // Connect only starts the connection here. `connected` and the peer id are set later, when
    // PollUntil handles the Connected event, so a caller has to poll before it can send.
    RawGameClient(const Target& t, const std::string& source) {
        TransportSettings ts;
        ts.bindAddress = source;
        ts.maxPacketSize = 4 << 20;
        transport_.Connect(t.address, t.port, ts);
    }
    // Polls for up to `seconds` or until done() holds.
    bool PollUntil(double seconds, const std::function<bool()>& done) {
        // Each round handles the waiting events and flushes before it asks done(), so done() sees
        // what those events changed. With a done() that is never true this becomes a timed pause
        // that still serves the connection.
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            transport_.Poll([&](const TransportEvent& ev) {
                if (ev.kind == TransportEvent::Kind::Connected) connected = true, peer_ = ev.peer;
                if (ev.kind == TransportEvent::Kind::Disconnected) closed = true;
                if (ev.kind == TransportEvent::Kind::Data)
                    for (RawMessage& m : ReadPacket(ev.data)) OnMessage(m);
            });
            transport_.Flush();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Asks once more after the time is up; with zero seconds this is the only check and no
        // event is handled.
        return done();
    }
    // Drops the packet silently before the Connected event, when peer_ is not set yet, and after a
    // close.
    void Send(const std::vector<uint8_t>& packet) {
        if (connected && !closed) transport_.Send(peer_, Channel::Reliable, packet);
    }
    // Connects, passes the password, asks for the world and a player; true once it has its player.
    bool Join(const std::string& password) {
        // The wait also ends on a close, so a refused client does not sit out the five seconds;
        // that is why `closed` is tested again afterwards.
        if (!PollUntil(5, [&] { return connected || closed; }) || closed) return false;
        Send(Packet({Encode(AuthRequestMessage{password})}));
        // `accepted` stays false after a rejection or a close without an answer, so both end the
        // join here.
        if (!PollUntil(5, [&] { return answers > 0 || closed; }) || !accepted) return false;
        Send(Packet({ReadyMessage(), Encode(CharacterSelectionMessage{0})}));
        return PollUntil(10, [&] { return (ownPlayer && world) || closed; }) && !closed;
    }

    bool connected = false, closed = false, accepted = false;
    // Running totals of authentication answers and of kCall messages; attacks judge the server's
    // replies by them.
    int answers = 0, calls = 0;
    // Network ids taken from spawn messages. 0 means not seen yet, which Join relies on, and the
    // attacks use them as command targets and arguments.
    uint32_t world = 0, ownPlayer = 0;

private:
    // Looks at three kinds of message and ignores the rest. It runs inside PollUntil, so these
    // fields change only while the client is being polled.
    void OnMessage(const RawMessage& m) {
        if (m.id == AuthResponseMessage::kId) {
            ++answers;
            // Compares the first payload byte with kAccepted (100); an empty payload counts as not
            // accepted, and a later answer replaces an earlier one.
            accepted = !m.payload.empty() && m.payload[0] == AuthResponseMessage::kAccepted;
        } else if (m.id == wire::kCall) {
            ++calls;
        } else if (m.id == wire::kSpawn) {
            // Network id, preset id, template name, then flags (2: this connection's player).
            NetReader r(m.payload);
            uint32_t id = 0, preset = 0;
            std::string name;
            uint8_t flags = 0;
            // A payload that ends early is dropped before either id is touched.
            if (!r.Read(id) || !r.Read(preset) || !r.Read(name) || !r.Read(flags)) return;
            if (preset == GameScene::kWorldSceneId) world = id;
            // A bit test, so other flags may be set as well: 3 & 2 is 2 and marks the player,
            // while 1 & 2 is 0 and does not.
            if (flags & 2) ownPlayer = id;
        }
    }

    EnetTransport transport_;
    PeerId peer_ = 0;
};

// A normal client through the game's own code: true once it has its player.
bool NormalClientJoins(const Target& t, double& seconds, const std::function<void()>& meanwhile = {}) {
    RuntimeOptions ro;
    ro.name = "normal";
    ro.logToTerminal = false;
    Runtime rt(ro);
    RuntimeScope scope(rt);
    GameSceneOptions options;
    options.withMenu = false;
    CustomNetworkManager* manager = GameScene::Build(rt, options).manager;
    manager->serverAddress = t.address;
    manager->port = t.port;
    if (auto* auth = dynamic_cast<SimplePasswordAuthenticator*>(manager->authenticator()))
        auth->password = t.password;
    // The clock starts before StartClient, so the reported time and the 15-second limit both
    // include connecting.
    auto start = Clock::now();
    // Leaves `seconds` as the caller set it.
    if (!manager->StartClient()) return false;
    bool joined = false;
    while (!joined && Clock::now() - start < std::chrono::seconds(15)) {
        rt.Step(1.0f / 60);
        // Runs once per frame, about every 16 ms; main uses it to keep the churn going while this
        // client tries to join.
        if (meanwhile) meanwhile();
        joined = manager->client().ownPlayer() != nullptr;
        // A client that is no longer active ends the wait at once instead of using up the 15
        // seconds.
        if (!manager->client().active()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    manager->StopClient();
    for (int i = 0; i < 3; ++i) rt.Step(1.0f / 60);
    return joined;
}

// The attack's own verdict and the text to print. main also requires a normal client to join
// before it reports the attack as held.
struct Outcome {
    bool held;
    std::string what;
};

// Each attack comes from a loopback source of its own, so one attack's limits never hide another.
Outcome CommandFlood(const Target& t) {
    RawGameClient c(t, "127.0.0.21");
    if (!c.Join(t.password)) return {false, "could not join to attack"};
    // Compressed repeats of a command that logs a line: 20 000 in a few hundred bytes each.
    std::vector<RawMessage> flood(20000, CommandMessage(c.world, 0, "CmdRequestSunDirection", {}));
    std::vector<uint8_t> packet = CompressedPacket(flood);
    int sent = 0;
    // At most 80 packets of 20 000 commands, 1 600 000 in all; the loop stops early once the
    // server has closed the connection.
    for (; sent < 80 && !c.closed; ++sent) {
        c.Send(packet);
        // A 10 ms pause that keeps handling events, which is how the loop notices the close.
        c.PollUntil(0.01, [] { return false; });
    }
    c.PollUntil(2, [&] { return c.closed; });
    // Here the close is the pass: a server that keeps the connection open has not held.
    return {c.closed, "sent " + std::to_string(sent) + " packets of " + std::to_string(packet.size()) +
                          " bytes (20 000 commands each); " +
                          (c.closed ? "the server closed the connection" : "the connection stayed open")};
}

Outcome RepeatedChunkRequests(const Target& t) {
    RawGameClient c(t, "127.0.0.22");
    if (!c.Join(t.password)) return {false, "could not join to attack"};
    NetWriter player;
    // The command's one argument is this client's own player id.
    player.Write(c.ownPlayer);
    std::vector<uint8_t> arg(player.data().begin(), player.data().end());
    std::vector<RawMessage> asks(100, CommandMessage(c.world, 0, "CmdRequestChangedChunks", arg));
    // Five packets of 100 requests make the 500 in the result text, with 0.3 s of polling after
    // each.
    for (int i = 0; i < 5 && !c.closed; ++i) {
        c.Send(Packet(asks));
        c.PollUntil(0.3, [] { return false; });
    }
    // Done when the chunks have stopped coming for a moment.
    int before = -1;
    // `before` starts at -1, so the first check always differs from the count and starts the quiet
    // period. Every new call restarts it; the wait ends after more than 500 ms without one, or
    // after 5 s in total.
    auto last = Clock::now();
    c.PollUntil(5, [&] {
        if (c.calls != before) before = c.calls, last = Clock::now();
        return Clock::now() - last > std::chrono::milliseconds(500);
    });
    // Unlike the flood, this passes only if the connection is still open.
    return {!c.closed, "asked 500 times; received " + std::to_string(c.calls) +
                           " calls (the changed chunks once, plus the world's own broadcasts)"};
}

Outcome PasswordGuesses(const Target& t) {
    std::vector<RawMessage> guesses;
    for (int i = 0; i < 200; ++i) guesses.push_back(Encode(AuthRequestMessage{"guess" + std::to_string(i)}));
    RawGameClient c(t, "127.0.0.23");
    c.PollUntil(5, [&] { return c.connected || c.closed; });
    c.Send(Packet(guesses));
    c.PollUntil(3, [&] { return c.closed; });
    // The bulk packet must have brought exactly one answer for the attack to count as held.
    int answers = c.answers;
    // Then one guess per connection until the address is refused.
    int refusedAfter = -1;
    for (int i = 0; i < 8 && refusedAfter < 0; ++i) {
        // A new connection per round, from the same source address as the bulk guesses, so a
        // refusal tied to the address shows up here.
        RawGameClient next(t, "127.0.0.23");
        next.PollUntil(3, [&] { return next.connected || next.closed; });
        next.Send(Packet({Encode(AuthRequestMessage{"again" + std::to_string(i)})}));
        next.PollUntil(2, [&] { return next.closed; });
        // No answer counts as refused. If rounds 0 to 2 are answered and round 3 is not,
        // refusedAfter becomes 4 and the loop ends.
        if (next.answers == 0) refusedAfter = i + 1;
    }
    bool held = answers == 1 && !c.accepted && refusedAfter > 0;
    return {held,
            "200 guesses in one packet got " + std::to_string(answers) + " answer(s); " +
                (refusedAfter > 0 ? "the address was refused from connection " + std::to_string(refusedAfter)
                                  : std::string("the address was never refused"))};
}

// Has no verdict of its own; whether the server held depends on the normal client that joins
// afterwards.
Outcome Forged(const Target& t) {
    int sent = ForgedConnects(t.address, t.port, 64);
    return {true, std::to_string(sent) + " forged connect requests sent"};
}

Outcome HalfOpen(const Target& t) {
    int started = HalfOpenConnects(t.address, t.port, 40, "127.0.0.24");
    // Fails only when no handshake could be started, since then nothing was tried; the real check
    // is again the normal client.
    return {started > 0, std::to_string(started) + " handshakes started and left half-open"};
}

Outcome OversizePacketAttack(const Target& t) {
    // 2 << 20 is 2,097,152 bytes. A negative result means the connection was still open after the
    // 3 seconds.
    double took = OversizePacket(t.address, t.port, "127.0.0.25", 2 << 20, 3);
    return {took >= 0, took >= 0 ? "a 2 MB packet closed the connection after " + std::to_string(took) + " s"
                                 : std::string("a 2 MB packet left the connection open")};
}

// One row of the table in main: `name` is what --only matches, `what` is the printed description.
struct Attack {
    const char* name;
    const char* what;
    std::function<Outcome(const Target&)> run;
    bool churnWhileJoining = false;
};

}  // namespace
}  // namespace gh::hostile

int main(int argc, char** argv) {
    using namespace gh::hostile;
    Target target;
    std::string only;
    CLI::App app{"Replays attacks against a Gullhaven server on this machine and checks that it holds."};
    app.add_option("address", target.address, "the server's address (127.0.0.0/8 only)")->required();
    app.add_option("--port", target.port, "the server's port")->check(CLI::Range(1, 65535));
    app.add_option("--password", target.password, "the server's password");
    app.add_option("--only", only, "a comma-separated list of attacks to run");
    CLI11_PARSE(app, argc, argv);
    // Checked before anything is loaded or sent. Exit code 2 stands for a refused address, 3 for
    // missing or unreadable content and 1 for an attack that was not held.
    if (!IsLoopback(target.address)) {
        std::fprintf(stderr, "hostile_client: %s is not a loopback address; only 127.0.0.0/8 is attacked\n",
                     target.address.c_str());
        return 2;
    }
    std::string looked;
    std::string folder = gh::Content::FindFolder(argv[0], looked);
    if (folder.empty()) {
        std::fprintf(stderr, "hostile_client: the game content was not found; looked in %s\n",
                     looked.c_str());
        return 3;
    }
    std::string error;
    auto content = gh::Content::Load(folder, error);
    if (!content) {
        std::fprintf(stderr, "hostile_client: the game content cannot be read: %s\n", error.c_str());
        return 3;
    }
    gh::Content::SetDefault(content);

    // Lives outside the table because the churn attack fills it and the clients must outlast that
    // attack: they go on reconnecting while the normal client joins.
    std::unique_ptr<ChurnClients> churn;
    const std::vector<Attack> attacks = {
        {"flood", "compressed command flood", CommandFlood},
        {"chunks", "repeated changed-chunk requests", RepeatedChunkRequests},
        {"passwords", "passwords in bulk", PasswordGuesses},
        {"forged", "forged connect requests", Forged},
        {"halfopen", "half-open handshakes", HalfOpen},
        {"churn", "reconnect churn without authenticating",
         [&](const Target& t) {
             churn = std::make_unique<ChurnClients>(t.address, t.port, 16, "127.0.0.26");
             auto end = Clock::now() + std::chrono::seconds(3);
             while (Clock::now() < end) {
                 churn->Step();
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             }
             return Outcome{true, std::to_string(churn->connects()) + " connects from one address"};
         },
         true},
        {"oversize", "packet above the size limit", OversizePacketAttack},
    };
    std::set<std::string> chosen;
    // Splits at commas. For "flood,chunks" the comma is at 5, so "flood" goes in and start becomes
    // 6; no further comma is found, "chunks" goes in and start becomes 12, the size, which ends
    // the loop. A trailing comma adds no empty name.
    for (size_t start = 0; start < only.size();) {
        size_t comma = only.find(',', start);
        chosen.insert(only.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        start = comma == std::string::npos ? only.size() : comma + 1;
    }
    bool allHeld = true;
    for (const Attack& a : attacks) {
        // An empty set means --only was not used, so every attack runs.
        if (!chosen.empty() && !chosen.count(a.name)) continue;
        Outcome o = a.run(target);
        double seconds = 0;
        bool joined = NormalClientJoins(target, seconds, [&] {
            if (a.churnWhileJoining && churn) churn->Step();
        });
        // Ends the churn before the next attack, so that its connects do not disturb that result.
        churn.reset();
        bool held = o.held && joined;
        allHeld = allHeld && held;
        // The temporary string behind c_str() lives until the whole printf call is done, so the
        // pointer stays valid.
        std::printf("%-9s %s: %s; %s\n", held ? "held" : "FAILED", a.what, o.what.c_str(),
                    joined ? ("a normal client joined in " + std::to_string(seconds) + " s").c_str()
                           : "a normal client could not join");
        // Shows each result at once, even through a pipe, while the next attack is running.
        std::fflush(stdout);
    }
    return allHeld ? 0 : 1;
}
