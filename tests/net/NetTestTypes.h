#pragma once
// Small networked types shared by the network tests: a password authenticator, a manager that
// records its hooks, and a crate with replicated fields and calls of every kind.
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/net/NetworkAuthenticator.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkIdentity.h"
#include "platform/net/NetworkManager.h"

namespace gh::test {

struct PasswordRequest {
    static constexpr uint16_t kId = 100;
    std::string password;
    auto Fields() { return std::tie(password); }
};

struct PasswordResponse {
    static constexpr uint16_t kId = 101;
    uint8_t code = 0;
    std::string message;
    auto Fields() { return std::tie(code, message); }
};

// Sent by each client once accepted, so the server can tell the clients apart.
struct HelloMessage {
    static constexpr uint16_t kId = 102;
    int32_t clientIndex = -1;
    auto Fields() { return std::tie(clientIndex); }
};

class PasswordAuthenticator : public NetworkAuthenticator {
public:
    std::string password;
    int responses = 0;

    void OnStartServer() override {
        manager()->server().RegisterHandler<PasswordRequest>(
            [this](NetworkConnection& conn, const PasswordRequest& msg) {
                if (msg.password == password) {
                    conn.Send(PasswordResponse{100, "Success"});
                    ServerAccept(conn);
                } else {
                    conn.Send(PasswordResponse{200, "Invalid Credentials"});
                    ServerReject(conn);
                }
            },
            false);
    }
    void OnStartClient() override {
        manager()->client().RegisterHandler<PasswordResponse>(
            [this](NetworkConnection& conn, const PasswordResponse& msg) {
                ++responses;
                if (msg.code == 100)
                    ClientAccept(conn);
                else
                    ClientReject(conn);
            },
            false);
    }
    void OnServerAuthenticate(NetworkConnection&) override {}  // waits for the request
    void OnClientAuthenticate(NetworkConnection& conn) override { conn.Send(PasswordRequest{password}); }
};

class TestManager : public NetworkManager {
public:
    int clientIndex = -1;
    std::vector<NetworkConnection*> byClient = std::vector<NetworkConnection*>(8, nullptr);
    int serverConnects = 0, serverDisconnects = 0, serverReady = 0;
    int clientConnects = 0, clientDisconnects = 0;

    void OnStartServer() override {
        server().RegisterHandler<HelloMessage>([this](NetworkConnection& conn, const HelloMessage& m) {
            if (m.clientIndex >= 0 && m.clientIndex < int(byClient.size()))
                byClient[size_t(m.clientIndex)] = &conn;
        });
    }
    void OnServerConnect(NetworkConnection&) override { ++serverConnects; }
    void OnServerDisconnect(NetworkConnection& conn) override {
        ++serverDisconnects;
        for (auto& c : byClient)
            if (c == &conn) c = nullptr;
    }
    void OnServerReady(NetworkConnection&) override { ++serverReady; }
    void OnClientConnect(NetworkConnection& conn) override {
        NetworkManager::OnClientConnect(conn);
        ++clientConnects;
        client().Send(HelloMessage{clientIndex});
    }
    void OnClientDisconnect(NetworkConnection&) override { ++clientDisconnects; }
};

class Crate : public NetworkBehaviour {
public:
    Replicated<int32_t> health{this, 100, &Crate::OnHealthChanged};
    Replicated<std::string> label{this, ""};

    Command<int32_t> CmdHit{this, "CmdHit", &Crate::ServerHit};
    Command<std::string> CmdLabel{this, "CmdLabel", &Crate::ServerLabel, CommandAuth::AnyClient};
    ClientRpc<std::string> RpcSay{this, "RpcSay", &Crate::OnSay, RpcTarget::ExcludeOwner};
    ClientRpc<std::string> RpcShout{this, "RpcShout", &Crate::OnSay};
    TargetRpc<int32_t> TargetPing{this, "TargetPing", &Crate::OnPing};
    ClientRpc<Vec3, Bytes, int32_t> RpcBlob{this, "RpcBlob", &Crate::OnBlob};

    std::vector<std::pair<int32_t, int32_t>> healthChanges;
    std::vector<std::string> said;
    std::vector<int32_t> pings;
    Bytes blob;
    int lastCaller = -1;
    int startedClient = 0, startedServer = 0, startedAuthority = 0, startedLocalPlayer = 0;

    void OnStartServer() override { ++startedServer; }
    void OnStartClient() override { ++startedClient; }
    void OnStartAuthority() override { ++startedAuthority; }
    void OnStartLocalPlayer() override { ++startedLocalPlayer; }

private:
    void OnHealthChanged(int32_t previous, int32_t next) { healthChanges.emplace_back(previous, next); }
    void ServerHit(NetworkConnection& caller, int32_t damage) {
        lastCaller = caller.connectionId();
        health = health - damage;
    }
    void ServerLabel(const std::string& text) { label = text; }
    void OnSay(const std::string& text) { said.push_back(text); }
    void OnPing(int32_t value) { pings.push_back(value); }
    void OnBlob(const Vec3&, const Bytes& data, int32_t) { blob = data; }
};

// The world object: created by the game on every peer, networked by its scene id.
class World : public NetworkBehaviour {
public:
    Replicated<float> islandRadiusParam{this, 50.0f};
    float radiusAtClientStart = -1;
    void OnStartServer() override { islandRadiusParam = 100.0f; }
    void OnStartClient() override { radiusAtClientStart = islandRadiusParam; }
};

inline World& MakeWorld(Runtime& rt) {
    SceneObject& o = rt.scene().CreateObject("World");
    o.AddComponent<NetworkIdentity>().sceneId = 1;
    return o.AddComponent<World>();
}

inline void RegisterCrate(Runtime& rt) {
    rt.templates().Register("Crate", [](SceneObject& o) {
        o.AddComponent<NetworkIdentity>();
        o.AddComponent<Crate>();
    });
}

// A manager object with the password authenticator; the test's usual cluster set-up.
inline TestManager& MakeManager(Runtime& rt, int index, const std::string& password) {
    RegisterCrate(rt);
    SceneObject& o = rt.scene().CreateObject("NetworkManager");
    auto& m = o.AddComponent<TestManager>();
    m.clientIndex = index;
    o.AddComponent<PasswordAuthenticator>().password = password;
    return m;
}

inline Crate* FindCrate(Runtime& rt) {
    RuntimeScope scope(rt);
    return rt.scene().FindComponent<Crate>();
}

}  // namespace gh::test
