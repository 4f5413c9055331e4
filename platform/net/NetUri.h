#pragma once
// A server's address as discovery hands it out: scheme://host:port, host an IPv4 address.
#include <cstdint>
#include <string>

namespace gh {

struct NetUri {
    static constexpr const char* kScheme = "gullhaven";

    std::string scheme = kScheme;
    std::string host;
    uint16_t port = 0;

    // False for anything but scheme://host:port with a port from 1 to 65535.
    static bool Parse(const std::string& text, NetUri& out);
    std::string ToString() const { return scheme + "://" + host + ":" + std::to_string(port); }
};

}  // namespace gh
