/*
 * Turns a client's character choice into a player on the server. A connecting client sends its
 * selected character; the server's handler picks a template for it, spawns the object, places it
 * and assigns it to the connection. Losing the connection tells the main menu, if the scene has
 * one.
 */
#include "world/CustomNetworkManager.h"

#include "frontend/CharacterSelect.h"
#include "frontend/MainMenu.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/TemplateRegistry.h"
#include "world/CharacterSelectionMessage.h"
#include "world/WorldState.h"

namespace gh {

void CustomNetworkManager::OnStartServer() {
    NetworkManager::OnStartServer();
    server().RegisterHandler<CharacterSelectionMessage>(
        [this](Connection& conn, const CharacterSelectionMessage& msg) { OnCreateCharacter(conn, msg); },
        true);
}

void CustomNetworkManager::OnClientConnect(Connection& conn) {
    NetworkManager::OnClientConnect(conn);
    conn.Send(CharacterSelectionMessage{CharacterSelect::selectedCharacter.get()});
}

void CustomNetworkManager::OnClientDisconnect(Connection& conn) {
    NetworkManager::OnClientDisconnect(conn);
    if (MainMenu* menu = runtime().scene().FindComponent<MainMenu>(true)) menu->CallTimeout();
}

// An index outside the list, such as -1, and an empty entry both fall back to playerTemplate,
// which may itself be null; the caller checks for that.
const Template* CustomNetworkManager::TemplateFor(int characterIndex) const {
    if (characterIndex >= 0 && size_t(characterIndex) < playerTemplates.size() &&
        playerTemplates[size_t(characterIndex)])
        return playerTemplates[size_t(characterIndex)];
    return playerTemplate;
}

void CustomNetworkManager::OnCreateCharacter(Connection& conn, const CharacterSelectionMessage& message) {
    // One player per connection: a repeated message must not make a client a second body.
    if (conn.netObject()) {
        LogWarning("character message from " + conn.Describe() + ", which has a player already; ignored");
        return;
    }
    const Template* t = TemplateFor(message.characterIndex);
    if (!t) {
        LogError("no player template for character " + std::to_string(message.characterIndex));
        return;
    }
    SceneObject* player = runtime().templates().Spawn(*t);
    if (WorldState* world = WorldState::instance()) world->PlacePlayerOnStartPosition(player->transform());
    // Without a successful assignment the spawned object would stay in the scene with no
    // connection owning it.
    if (!AssignPlayer(conn, player)) runtime().scene().Destroy(player);
}

}  // namespace gh
