#pragma once
// What the server remembers about each client address: how many new connections it may still
// open (a connection that passes authentication gives its place back, so only churn runs out)
// and its recent failed authentications (too many in a window refuse it for a while).
#include <deque>
#include <string>
#include <unordered_map>

#include "platform/engine/TokenBucket.h"
#include "platform/net/NetSettings.h"

namespace gh {

class AddressGate {
public:
    enum class Verdict { Admit, TooManyConnections, TooManyFailures };

    explicit AddressGate(const NetSettings& settings = {});

    // A new connection from `host`: admitted, or why not.
    Verdict Admit(const std::string& host, double now);
    // The connection from `host` passed authentication.
    void Authenticated(const std::string& host);
    // A failed authentication; true when it makes the address refused.
    bool Failed(const std::string& host, double now);

    // "1.2.3.4:5678" -> "1.2.3.4"; an address without a port is its own host.
    static std::string HostOf(const std::string& address);

private:
    struct Record {
        TokenBucket connections;
        std::deque<double> failures;
        double refusedUntil = -1;
    };
    Record& Find(const std::string& host, double now);

    NetSettings settings_;
    std::unordered_map<std::string, Record> records_;
};

}  // namespace gh
