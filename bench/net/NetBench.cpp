// Network layer figures: encode and decode of a 7-field replicated state, and a 1 KB reliable
// broadcast to 8 clients over ENet on loopback, through the layer and through raw ENet with the
// same settings in the same run.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <memory>
#include <vector>

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/NetComponent.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetworkManager.h"

namespace gh {
namespace {

// Times the replication layer at two levels. The state benchmarks keep both ends in one runtime
// and pass bytes straight from a NetWriter to a NetReader, so no socket takes part. The broadcast
// benchmarks run a server and its clients on one thread, stepped in turn, and a pass ends when the
// slowest client has the whole burst. Joining and spawning come before the timed loops. Both
// broadcast versions share the burst, payload and client constants, which keeps their figures
// comparable.
RuntimeOptions Quiet(const char* name) {
    RuntimeOptions o;
    o.name = name;
    o.logToTerminal = false;
    return o;
}

// The seven fields of a player: strings and ints in the order the game declares them.
class PlayerState : public NetComponent {
public:
    Replicated<std::string> lastUsedItemName{this, "Pickaxe"};
    Replicated<std::string> playerName{this, "Player12"};
    Replicated<int32_t> health{this, 87};
    Replicated<int32_t> currentItemKind{this, 10};
    Replicated<std::string> currentItemName{this, "Musket"};
    Replicated<int32_t> score{this, 4200};
    Replicated<std::string> topPlayers{this, "1. Player3 9000\n2. Player12 4200\n3. Player7 1100"};
};

// Member order matters: Make() needs the runtime and its scope, so both are declared before the
// references it initialises. Both players start with the same default values.
struct StateFixture {
    Runtime rt{Quiet("bench")};
    RuntimeScope scope{rt};
    PlayerState& a = Make();
    PlayerState& b = Make();
    PlayerState& Make() {
        SceneObject& o = rt.scene().CreateObject("p");
        o.AddComponent<NetObject>();
        return o.AddComponent<PlayerState>();
    }
};

void BM_ReplicatedEncodeFull7(benchmark::State& state) {
    StateFixture f;
    NetWriter w;
    for (auto _ : state) {
        w.Clear();
        f.a.WriteFullState(w);
        benchmark::DoNotOptimize(w.data().data());
    }
    // Each pass clears the writer first, so this is the size of one state, not a running total.
    state.counters["bytes"] = double(w.size());
}
BENCHMARK(BM_ReplicatedEncodeFull7);

void BM_ReplicatedDecodeFull7(benchmark::State& state) {
    StateFixture f;
    NetWriter w;
    f.a.WriteFullState(w);
    for (auto _ : state) {
        // Reading uses a reader up, so each pass builds a new one over the same bytes. The target
        // already holds these values, so the figure covers decoding without any value changing.
        NetReader r(w.data());
        benchmark::DoNotOptimize(f.b.ReadFullState(r));
    }
}
BENCHMARK(BM_ReplicatedDecodeFull7);

void BM_ReplicatedChangeRoundTrip(benchmark::State& state) {
    StateFixture f;
    NetWriter w;
    int32_t v = 0;
    for (auto _ : state) {
        // The counter rises each pass, so both fields differ from their last value: health goes
        // 87, 1, 2 and score 4200, 1, 2. A repeated value would leave no real change to send.
        f.a.health = ++v;
        f.a.score = v;
        w.Clear();
        f.a.WriteChanges(w);
        // Clearing after the write keeps the next pass to its own two changes.
        f.a.ClearChanged();
        NetReader r(w.data());
        benchmark::DoNotOptimize(f.b.ReadChanges(r));
    }
}
BENCHMARK(BM_ReplicatedChangeRoundTrip);

constexpr int kClients = 8;
constexpr int kBurst = 64;
constexpr size_t kPayload = 1024;

class Sink : public NetComponent {
public:
    BroadcastCall<Bytes> RpcData{this, "RpcData", &Sink::OnData};
    int64_t received = 0;

private:
    // Counts only messages of exactly kPayload bytes, so a truncated one would not bring the
    // client closer to its target.
    void OnData(const Bytes& b) { received += int64_t(b.size() == kPayload); }
};

void BM_BroadcastLayer(benchmark::State& state) {
    // Runs for the server and for each client alike, so the "Sink" template is registered under
    // the same name on both sides before anything is spawned.
    auto setup = [](Runtime& rt) -> NetworkManager& {
        rt.templates().Register("Sink", [](SceneObject& o) {
            o.AddComponent<NetObject>();
            o.AddComponent<Sink>();
        });
        auto& m = rt.scene().CreateObject("manager").AddComponent<NetworkManager>();
        m.settings.transport.bindAddress = "127.0.0.1";
        m.serverAddress = "127.0.0.1";
        m.port = 0;
        return m;
    };
    Runtime server(Quiet("server"));
    std::vector<std::unique_ptr<Runtime>> clients;
    NetworkManager* sm;
    {
        RuntimeScope s(server);
        sm = &setup(server);
        if (!sm->StartServer()) return state.SkipWithError("cannot listen");
    }
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<Runtime>(Quiet("client")));
        RuntimeScope s(*clients.back());
        NetworkManager& m = setup(*clients.back());
        m.port = sm->port;
        m.StartClient();
    }
    auto stepAll = [&] {
        server.Step(0.001f);
        for (auto& c : clients) c->Step(0.001f);
    };
    auto ready = [&] {
        // The count is checked first, since a partly filled list could otherwise pass with all of
        // its few members ready.
        return int(sm->server().connections().size()) == kClients && [&] {
            for (auto& [id, c] : sm->server().connections())
                if (!c->isReady()) return false;
            return true;
        }();
    };
    // Bounded by steps, not time. Running out is not reported here; the check on the number of
    // sinks below catches clients that failed to join.
    for (int i = 0; i < 20000 && !ready(); ++i) stepAll();
    Sink* sink;
    {
        RuntimeScope s(server);
        SceneObject* o = server.templates().Spawn("Sink");
        sm->Spawn(o);
        sink = o->GetComponent<Sink>();
    }
    std::vector<Sink*> sinks;
    for (int i = 0; i < 20000 && int(sinks.size()) < kClients; ++i) {
        stepAll();
        // Collected afresh after each step, so a client found earlier is not counted twice.
        sinks.clear();
        for (auto& c : clients)
            if (Sink* k = c->scene().FindComponent<Sink>()) sinks.push_back(k);
    }
    if (int(sinks.size()) < kClients) return state.SkipWithError("clients did not join");
    Bytes payload(kPayload, 0x5A);
    int64_t target = 0;
    for (auto _ : state) {
        {
            RuntimeScope s(server);
            for (int i = 0; i < kBurst; ++i) sink->RpcData(payload);
        }
        // The received counts are never reset, so the target is cumulative: 64 after the first
        // pass, 128 after the second.
        target += kBurst;
        for (;;) {
            stepAll();
            bool done = true;
            for (Sink* k : sinks) done &= k->received >= target;
            if (done) break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
    // Items count each broadcast once, bytes count each delivery: one pass is 64 items but 64 *
    // 1024 * 8 = 524288 bytes.
    state.SetBytesProcessed(state.iterations() * kBurst * int64_t(kPayload) * kClients);
}
BENCHMARK(BM_BroadcastLayer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BroadcastRawEnet(benchmark::State& state) {
    enet_initialize();
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = 0;
    ENetHost* server = enet_host_create(&address, kClients, 2, 0, 0);
    if (!server) return state.SkipWithError("cannot listen");
    // The settings the layer's transport uses.
    auto configure = [](ENetHost* h) {
        // Both ends need the same checksum setting, because ENet verifies it on arrival and drops
        // datagrams that do not match.
        h->checksum = enet_crc32;
        h->maximumPacketSize = (1 << 20) + 4096;
        h->maximumWaitingData = (1 << 20) + 4096;
    };
    configure(server);
    // The host was bound to port 0, so the system chose the port; ENet stores the real one in the
    // host's address.
    address.port = server->address.port;
    std::vector<ENetHost*> clients;
    int connected = 0;
    for (int i = 0; i < kClients; ++i) {
        ENetHost* c = enet_host_create(nullptr, 1, 2, 0, 0);
        configure(c);
        enet_host_connect(c, &address, 2, 0);
        clients.push_back(c);
    }
    std::vector<int64_t> received(kClients, 0);
    auto serviceAll = [&] {
        ENetEvent ev;
        // With a timeout of 0 a call returns at most one event and does not wait, so the loop
        // drains what is pending. Received packets belong to the caller and must be destroyed.
        while (enet_host_service(server, &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT) ++connected;
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
        }
        for (int i = 0; i < kClients; ++i)
            while (enet_host_service(clients[size_t(i)], &ev, 0) > 0)
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                    received[size_t(i)] += ev.packet->dataLength == kPayload;
                    enet_packet_destroy(ev.packet);
                }
    };
    // ENet's broadcast skips peers that are not connected, so the clients have to join before the
    // first burst.
    for (int i = 0; i < 20000 && connected < kClients; ++i) serviceAll();
    std::vector<uint8_t> payload(kPayload, 0x5A);
    int64_t target = 0;
    for (auto _ : state) {
        // ENet copies the payload into each packet, and one packet is shared by all peers through
        // its reference count. ENet frees it once the last peer is done with it.
        for (int i = 0; i < kBurst; ++i)
            enet_host_broadcast(
                server, 0, enet_packet_create(payload.data(), payload.size(), ENET_PACKET_FLAG_RELIABLE));
        // Sends the queued burst at once instead of leaving it to the next service call.
        enet_host_flush(server);
        target += kBurst;
        for (;;) {
            serviceAll();
            bool done = true;
            for (int64_t r : received) done &= r >= target;
            if (done) break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
    state.SetBytesProcessed(state.iterations() * kBurst * int64_t(kPayload) * kClients);
    for (ENetHost* c : clients) enet_host_destroy(c);
    enet_host_destroy(server);
}
BENCHMARK(BM_BroadcastRawEnet)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace gh
