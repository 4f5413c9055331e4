#pragma once
// Client to server: the password this client offers.
#include <cstdint>
#include <string>
#include <tuple>

namespace gh {

struct AuthRequestMessage {
    static constexpr uint16_t kId = 65;
    std::string authPassword;
    auto Fields() { return std::tie(authPassword); }
};

}  // namespace gh
