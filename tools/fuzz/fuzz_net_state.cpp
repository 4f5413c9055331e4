// Fuzzes the decoders of the standard encodings, the packet framing and replicated state: any
// input must be refused or read, never crash or read past its end.
//
// A one-minute run (clang, libFuzzer; the whole layer instrumented):
//   CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGH_FUZZ=ON \
//       -DGH_TESTS=OFF "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined"
//   cmake --build build-fuzz --target fuzz_net_state
//   mkdir -p tools/fuzz/corpus-net-state && build-fuzz/tools/fuzz_net_state -max_total_time=60 \
//       -max_len=8192 tools/fuzz/corpus-net-state
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetComponent.h"
#include "platform/net/NetObject.h"
#include "platform/net/PacketCodec.h"

namespace {

class Base : public gh::NetComponent {
public:
    gh::Replicated<std::string> name{this, ""};
    gh::Replicated<int32_t> health{this, 100};
    gh::Replicated<float> speed{this, 1.0f};
};

// Seven fields over two class levels.
class Derived : public Base {
public:
    gh::Replicated<gh::Vec3> position{this, gh::Vec3(0)};
    gh::Replicated<gh::Quat> rotation{this, gh::Quat(1, 0, 0, 0)};
    gh::Replicated<gh::Bytes> blob{this};
    gh::Replicated<bool> flag{this, false, &Derived::OnFlag};
    void OnFlag(bool, bool) { ++flips; }
    int flips = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static gh::Runtime* rt = [] {
        gh::RuntimeOptions o;
        o.logToTerminal = false;
        return new gh::Runtime(o);
    }();
    gh::RuntimeScope scope(*rt);
    static Derived* target = [] {
        gh::SceneObject& obj = rt->scene().CreateObject("fuzz");
        obj.AddComponent<gh::NetObject>();
        return &obj.AddComponent<Derived>();
    }();
    std::span<const uint8_t> input(data, size);

    gh::NetReader full(input);
    target->ReadFullState(full);
    gh::NetReader changes(input);
    target->ReadChanges(changes);

    std::vector<uint8_t> scratch;
    std::span<const uint8_t> body;
    std::string error;
    bool compact = false;
    if (gh::PacketCodec::Decode(input, scratch, 1 << 16, body, compact, error)) {
        gh::MessageCursor cursor(body, compact);
        uint16_t id;
        std::span<const uint8_t> payload;
        while (cursor.Next(id, payload)) {
            gh::NetReader r(payload);
            std::string s;
            gh::Bytes b;
            gh::Quat q;
            r.Read(s);
            r.Read(b);
            r.Read(q);
        }
    }
    return 0;
}
