// Fuzzes the message handling of a running server and a running client: the input is cut into
// packets and delivered over the in-memory transport from a raw peer, after the peer has joined
// (so the layer's own messages are reached too). Neither side may crash, and a bad packet must
// only close the connection it came on.
//
// A one-minute run (clang, libFuzzer; the whole layer instrumented):
//   CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGH_FUZZ=ON \
//       -DGH_TESTS=OFF "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined"
//   cmake --build build-fuzz --target fuzz_net_messages
//   mkdir -p tools/fuzz/corpus-net-messages && build-fuzz/tools/fuzz_net_messages -max_total_time=60 \
//       -max_len=8192 tools/fuzz/corpus-net-messages
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/MemoryTransport.h"
#include "platform/net/NetComponent.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/PacketCodec.h"

namespace {

class Thing : public gh::NetComponent {
public:
    gh::Replicated<int32_t> health{this, 100};
    gh::Replicated<std::string> label{this, ""};
    gh::Command<int32_t, std::string> CmdAct{this, "CmdAct", &Thing::Act};
    gh::BroadcastCall<gh::Vec3, gh::Bytes, gh::NetRef> RpcShow{this, "RpcShow", &Thing::Show};
    void Act(int32_t v, const std::string& s) { health = v, label = s; }
    void Show(const gh::Vec3&, const gh::Bytes&, const gh::NetRef&) {}
};

gh::NetworkManager& MakePeer(gh::Runtime& rt, gh::MemoryNetwork& net) {
    rt.templates().Register("Thing", [](gh::SceneObject& o) {
        o.AddComponent<gh::NetObject>();
        o.AddComponent<Thing>();
    });
    auto& m = rt.scene().CreateObject("manager").AddComponent<gh::NetworkManager>();
    m.SetTransportFactory([&net] { return std::make_unique<gh::MemoryTransport>(net); });
    m.port = 7000;
    return m;
}

std::vector<uint8_t> RequestWorld() {
    std::vector<uint8_t> batch{0};
    gh::PacketCodec::AppendMessage(batch, 1, {});
    return batch;
}

// Splits the input into packets: each starts with a length byte.
std::vector<std::vector<uint8_t>> Packets(const uint8_t* data, size_t size) {
    std::vector<std::vector<uint8_t>> out;
    size_t pos = 0;
    while (pos < size) {
        size_t n = std::min(size - pos - 1, size_t(data[pos]) * 4);
        out.emplace_back(data + pos + 1, data + pos + 1 + n);
        pos += 1 + n;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    bool atServer = data[0] & 1;
    auto packets = Packets(data + 1, size - 1);
    gh::MemoryNetwork net;
    gh::RuntimeOptions o;
    o.logToTerminal = false;
    gh::Runtime rt(o);
    gh::MemoryTransport raw(net);
    gh::PeerId peer = 0;
    auto poll = [&] {
        raw.Poll([&](const gh::TransportEvent& ev) {
            if (ev.kind == gh::TransportEvent::Kind::Connected) peer = ev.peer;
        });
    };
    {
        gh::RuntimeScope scope(rt);
        gh::NetworkManager& m = MakePeer(rt, net);
        if (atServer) {
            m.StartServer();
            gh::SceneObject* thing = rt.templates().Spawn("Thing");
            m.Spawn(thing);
            raw.Connect("", 7000, {});
        } else {
            raw.Listen(7000, {});
            m.StartClient();
        }
    }
    rt.Step(0.016f);
    poll();
    if (atServer) raw.Send(peer, gh::Channel::Reliable, RequestWorld());
    for (const auto& p : packets) {
        raw.Send(peer, gh::Channel::Reliable, p);
        rt.Step(0.016f);
        poll();
    }
    rt.Step(0.016f);
    return 0;
}
