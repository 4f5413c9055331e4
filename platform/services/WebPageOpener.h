#pragma once
// Opens a web page in the system's browser (xdg-open on a desktop); a headless runtime logs
// the address instead. Only http and https addresses are opened: the address is a setting,
// and a file or program path must never reach the opener.
#include <string>

namespace gh {

class WebPageOpener {
public:
    static bool IsWebAddress(const std::string& url);
    // False when the address is refused or the opener could not be started.
    static bool Open(const std::string& url);
};

}  // namespace gh
