#pragma once
// Server to client: whether the password was accepted.
#include <cstdint>
#include <string>
#include <tuple>

namespace gh {

struct AuthResponseMessage {
    static constexpr uint16_t kId = 66;
    static constexpr uint8_t kAccepted = 100;
    static constexpr uint8_t kRejected = 200;
    uint8_t code = 0;
    std::string message;
    auto Fields() { return std::tie(code, message); }
};

}  // namespace gh
