/*
 * Keeps one record per client host and decides from it whether a new connection may go on. Admit
 * checks for a running refusal and then takes a token from the host's bucket. Authenticated puts
 * that token back, while Failed counts failures in a sliding window until they start a refusal.
 * Admit and Failed must get their times from the same clock.
 */
#include "platform/net/AddressGate.h"

#include <algorithm>

namespace gh {

namespace {
// Idle records are forgotten once there are this many, so spoofed variety cannot grow the map.
constexpr size_t kPruneAbove = 4096;
}  // namespace

AddressGate::AddressGate(const NetSettings& settings) : settings_(settings) {}

std::string AddressGate::HostOf(const std::string& address) {
    size_t colon = address.rfind(':');
    return colon == std::string::npos ? address : address.substr(0, colon);
}

AddressGate::Record& AddressGate::Find(const std::string& host, double now) {
    // Pruning runs only when a new host is about to be added, and drops records with nothing left
    // to remember: a full bucket, no refusal, no failure in the window.
    if (records_.size() > kPruneAbove && !records_.count(host)) {
        std::erase_if(records_, [&](const auto& entry) {
            const Record& r = entry.second;
            return r.connections.Full(now) && now >= r.refusedUntil &&
                   (r.failures.empty() || now - r.failures.back() > settings_.failedAuthenticationWindow);
        });
    }
    auto it = records_.find(host);
    if (it == records_.end()) {
        // A zero interval would divide by zero below.
        double every = settings_.newConnectionSeconds > 0 ? settings_.newConnectionSeconds : 1e-9;
        // At least as many at once as one address may hold: a load test's bots all join together.
        int burst = std::max(settings_.newConnectionBurst, settings_.transport.maxConnectionsPerAddress);
        it = records_.emplace(host, Record{TokenBucket(1.0 / every, burst), {}, -1}).first;
    }
    return it->second;
}

AddressGate::Verdict AddressGate::Admit(const std::string& host, double now) {
    Record& r = Find(host, now);
    // Checked before Take, so a refused host spends no token.
    if (now < r.refusedUntil) return Verdict::TooManyFailures;
    if (!r.connections.Take(now)) return Verdict::TooManyConnections;
    return Verdict::Admit;
}

void AddressGate::Authenticated(const std::string& host) {
    auto it = records_.find(host);
    if (it != records_.end()) it->second.connections.Refund();
}

bool AddressGate::Failed(const std::string& host, double now) {
    Record& r = Find(host, now);
    r.failures.push_back(now);
    while (!r.failures.empty() && now - r.failures.front() > settings_.failedAuthenticationWindow)
        r.failures.pop_front();
    if (int(r.failures.size()) < settings_.failedAuthenticationsAllowed) return false;
    // After the refusal the host starts again with a clean count.
    r.failures.clear();
    r.refusedUntil = now + settings_.failedAuthenticationBlock;
    return true;
}

}  // namespace gh
