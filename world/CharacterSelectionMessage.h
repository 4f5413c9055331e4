#pragma once
// Client to server, once accepted: the character the player chose.
#include <cstdint>
#include <tuple>

namespace gh {

struct CharacterSelectionMessage {
    static constexpr uint16_t kId = 64;
    int32_t characterIndex = 0;
    auto Fields() { return std::tie(characterIndex); }
};

}  // namespace gh
