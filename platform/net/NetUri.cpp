#include "platform/net/NetUri.h"

#include <cctype>

namespace gh {

bool NetUri::Parse(const std::string& text, NetUri& out) {
    size_t sep = text.find("://");
    if (sep == std::string::npos || sep == 0) return false;
    std::string scheme = text.substr(0, sep);
    for (char c : scheme)
        if (!std::isalnum(uint8_t(c)) && c != '+' && c != '-' && c != '.') return false;
    std::string rest = text.substr(sep + 3);
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    size_t colon = rest.rfind(':');
    // A port has one to five digits: with the colon at 9, a rest of 16 characters fails because 9
    // + 6 < 16. The sum below therefore cannot overflow.
    if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size() || colon + 6 < rest.size())
        return false;
    std::string host = rest.substr(0, colon);
    for (char c : host)
        if (!std::isalnum(uint8_t(c)) && c != '.' && c != '-') return false;
    unsigned long port = 0;
    for (char c : rest.substr(colon + 1)) {
        if (!std::isdigit(uint8_t(c))) return false;
        port = port * 10 + unsigned(c - '0');
    }
    if (port == 0 || port > 65535) return false;
    out.scheme = scheme;
    out.host = host;
    out.port = uint16_t(port);
    return true;
}

}  // namespace gh
