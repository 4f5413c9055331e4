/*
 * Drives a login handshake, then gives tests counters and recorded values to check. MakeManager
 * puts a manager and an authenticator on one object; the client sends its password, the server
 * answers with a code, and both sides accept or reject on the strength of it. On connecting, the
 * client sends its index, which lets the server file the connection under that number. Crate and
 * World then exercise replication, and their handlers store what arrived in plain members.
 */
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
#include "platform/net/Authenticator.h"
#include "platform/net/NetComponent.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetworkManager.h"

namespace gh::test {

struct PasswordRequest {
    static constexpr uint16_t kId = 100;
    std::string password;
    // std::tie yields references to the members, so the one list serves for reading them and for
    // assigning into them; its order is the field order.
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
    // The default lies outside the range the server's handler takes, so a client that was given no
    // index is not filed.
    int32_t clientIndex = -1;
    auto Fields() { return std::tie(clientIndex); }
};

class PasswordAuthenticator : public Authenticator {
public:
    std::string password;
    int responses = 0;

    void OnStartServer() override {
        manager()->server().RegisterHandler<PasswordRequest>(
            [this](Connection& conn, const PasswordRequest& msg) {
                // The same member is the expected password on the server and the one sent on a
                // client. Either way the reply is sent before the verdict is applied to the
                // connection.
                if (msg.password == password) {
                    conn.Send(PasswordResponse{100, "Success"});
                    AcceptOnServer(conn);
                } else {
                    conn.Send(PasswordResponse{200, "Invalid Credentials"});
                    RejectOnServer(conn);
                }
            },
            false);
    }
    void OnStartClient() override {
        manager()->client().RegisterHandler<PasswordResponse>(
            [this](Connection& conn, const PasswordResponse& msg) {
                // Counts refusals as well as acceptances; code 100 alone accepts, so 200 or an
                // unset 0 rejects.
                ++responses;
                if (msg.code == 100)
                    AcceptOnClient(conn);
                else
                    RejectOnClient(conn);
            },
            false);
    }
    void OnServerAuthenticate(Connection&) override {}  // waits for the request
    void OnClientAuthenticate(Connection& conn) override { conn.Send(PasswordRequest{password}); }
};

class TestManager : public NetworkManager {
public:
    int clientIndex = -1;
    // Borrowed pointers, indexed by the number each client announces; a slot is null until the
    // hello arrives and again after the connection ends.
    std::vector<Connection*> byClient = std::vector<Connection*>(8, nullptr);
    int serverConnects = 0, serverDisconnects = 0, serverReady = 0;
    int clientConnects = 0, clientDisconnects = 0;

    void OnStartServer() override {
        server().RegisterHandler<HelloMessage>([this](Connection& conn, const HelloMessage& m) {
            // The signed test comes before the cast to size_t, where -1 would become a huge index.
            // With eight slots, 0 to 7 are stored and 8 is ignored.
            if (m.clientIndex >= 0 && m.clientIndex < int(byClient.size()))
                byClient[size_t(m.clientIndex)] = &conn;
        });
    }
    void OnConnectionAccepted(Connection&) override { ++serverConnects; }
    void OnConnectionEnded(Connection& conn) override {
        ++serverDisconnects;
        // Clears every slot holding this connection, since one that announced two indices sits in
        // two slots; a pointer left behind would outlive its use.
        for (auto& c : byClient)
            if (c == &conn) c = nullptr;
    }
    void OnConnectionReady(Connection&) override { ++serverReady; }
    void OnClientConnect(Connection& conn) override {
        // The override replaces the base handling, so it has to be called explicitly; it runs
        // before the hello is sent.
        NetworkManager::OnClientConnect(conn);
        ++clientConnects;
        client().Send(HelloMessage{clientIndex});
    }
    void OnClientDisconnect(Connection&) override { ++clientDisconnects; }
};

class Crate : public NetComponent {
public:
    Replicated<int32_t> health{this, 100, &Crate::OnHealthChanged};
    Replicated<std::string> label{this, ""};

    Command<int32_t> CmdHit{this, "CmdHit", &Crate::ServerHit};
    Command<std::string> CmdLabel{this, "CmdLabel", &Crate::ServerLabel, CommandAuth::AnyClient};
    // Shares OnSay with RpcShout, so texts from both calls land in the same list in order of
    // arrival.
    BroadcastCall<std::string> RpcSay{this, "RpcSay", &Crate::OnSay, BroadcastTo::ExcludeOwner};
    BroadcastCall<std::string> RpcShout{this, "RpcShout", &Crate::OnSay};
    TargetedCall<int32_t> TargetPing{this, "TargetPing", &Crate::OnPing};
    BroadcastCall<Vec3, Bytes, int32_t> RpcBlob{this, "RpcBlob", &Crate::OnBlob};
    Command<float, Vec3, Quat> CmdAim{this, "CmdAim", &Crate::ServerAim, CommandAuth::AnyClient};

    std::vector<std::pair<int32_t, int32_t>> healthChanges;
    std::vector<std::string> said;
    std::vector<int32_t> pings;
    Bytes blob;
    int lastCaller = -1;
    int aims = 0;
    int startedClient = 0, startedServer = 0, gainedOwnership = 0, startedOwnPlayer = 0;

    void OnStartServer() override { ++startedServer; }
    void OnStartClient() override { ++startedClient; }
    void OnOwnershipGained() override { ++gainedOwnership; }
    void OnOwnPlayerStart() override { ++startedOwnPlayer; }

private:
    void OnHealthChanged(int32_t previous, int32_t next) { healthChanges.emplace_back(previous, next); }
    void ServerHit(Connection& caller, int32_t damage) {
        lastCaller = caller.connectionId();
        // Reads the current value and assigns the result: a hit of 30 takes 100 to 70. Nothing
        // clamps it, so a hit of 130 gives -30.
        health = health - damage;
    }
    // Takes no Connection, unlike ServerHit, so this command leaves lastCaller unchanged.
    void ServerLabel(const std::string& text) { label = text; }
    void ServerAim(float, const Vec3&, const Quat&) { ++aims; }
    void OnSay(const std::string& text) { said.push_back(text); }
    void OnPing(int32_t value) { pings.push_back(value); }
    // Keeps the latest bytes only; the vector and the number are dropped.
    void OnBlob(const Vec3&, const Bytes& data, int32_t) { blob = data; }
};

// The world object: created by the game on every peer, networked by its preset id.
class World : public NetComponent {
public:
    Replicated<float> islandRadiusParam{this, 50.0f};
    float radiusAtClientStart = -1;
    void OnStartServer() override { islandRadiusParam = 100.0f; }
    // Captures the value at the moment of the hook: 100 means the server's value was already in
    // place, 50 that the default still stood, and -1 that the hook has not run.
    void OnStartClient() override { radiusAtClientStart = islandRadiusParam; }
};

inline World& MakeWorld(Runtime& rt) {
    SceneObject& o = rt.scene().CreateObject("World");
    // The id must be the same on every peer, as it is what pairs their separately created objects.
    o.AddComponent<NetObject>().presetId = 1;
    return o.AddComponent<World>();
}

inline void RegisterCrate(Runtime& rt) {
    rt.templates().Register("Crate", [](SceneObject& o) {
        o.AddComponent<NetObject>();
        o.AddComponent<Crate>();
    });
}

// A manager object with the password authenticator; the test's usual cluster set-up.
inline TestManager& MakeManager(Runtime& rt, int index, const std::string& password) {
    RegisterCrate(rt);
    SceneObject& o = rt.scene().CreateObject("NetworkManager");
    auto& m = o.AddComponent<TestManager>();
    m.clientIndex = index;
    // Passing a client a different password from the server's is enough to get it refused with
    // code 200.
    o.AddComponent<PasswordAuthenticator>().password = password;
    return m;
}

inline Crate* FindCrate(Runtime& rt) {
    // Makes this runtime the current one for the lookup; the scope ends on return, while the
    // returned pointer still belongs to the scene.
    RuntimeScope scope(rt);
    return rt.scene().FindComponent<Crate>();
}

}  // namespace gh::test
