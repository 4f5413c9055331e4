#pragma once
// Hostile peers at the transport level, for the hostile-client tool and the tests that replay
// its attacks: forged connect requests, handshakes left half-open, connections that churn without
// ever authenticating, and packets above the size limit. Every one aims at loopback only and
// is bounded in count; sources are loopback addresses (127.0.0.0/8 all reach this machine).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/EnetTransport.h"

namespace gh::hostile {

// Whether `address` is an IPv4 address in 127.0.0.0/8; the tool refuses any other target.
bool IsLoopback(const std::string& address);

// Sends `count` well-formed connect requests from as many source addresses starting at
// 127.0.`firstSourceByte`.2, none with a valid cookie: what a forger who cannot see the answers
// sends. Returns the number sent.
int ForgedConnects(const std::string& server, uint16_t port, int count, int firstSourceByte = 50);

// From one source address, fetches a cookie and starts `count` connects with it that never
// finish their handshake. Returns the number started (0 if no cookie came within a second).
int HalfOpenConnects(const std::string& server, uint16_t port, int count, const std::string& source);

// Clients from one source address that connect, never authenticate, and reconnect as soon as
// they are dropped, as long as Step is called.
class ChurnClients {
public:
    ChurnClients(std::string server, uint16_t port, int count, std::string source);
    void Step();
    int connects() const { return connects_; }
    int connected() const;

private:
    struct Client {
        std::unique_ptr<EnetTransport> transport;
        bool connected = false, dropped = false;
    };
    void Start(Client& c);

    std::string server_, source_;
    uint16_t port_;
    std::vector<Client> clients_;
    int connects_ = 0;
};

// Connects from `source`, sends one packet of `bytes`, and waits up to `seconds` for the server
// to close the connection. Returns the seconds it took, or a negative number if it stayed open.
double OversizePacket(const std::string& server, uint16_t port, const std::string& source, size_t bytes,
                      double seconds);

}  // namespace gh::hostile
