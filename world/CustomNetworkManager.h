#pragma once
// The game's network manager: one player template per playable character, the character
// message that creates a connection's player, and the menu's time-out on a lost connection.
#include <vector>

#include "platform/net/NetworkManager.h"

namespace gh {

struct CharacterSelectionMessage;

class CustomNetworkManager : public NetworkManager {
public:
    // Indexed by the character number; the manager's own playerTemplate is the fallback.
    std::vector<const Template*> playerTemplates;

    void OnStartServer() override;
    void OnClientConnect(Connection& conn) override;
    void OnClientDisconnect(Connection& conn) override;
    void OnCreateCharacter(Connection& conn, const CharacterSelectionMessage& message);

    // The template for a character number: the number's own, else the default player template.
    const Template* TemplateFor(int characterIndex) const;
};

}  // namespace gh
