/*
 * Checks an address and hands it to xdg-open as a separate process, without waiting for the
 * browser.
 */
#include "platform/services/WebPageOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

extern char** environ;

namespace gh {

bool WebPageOpener::IsWebAddress(const std::string& url) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // it is case-sensitive.
    auto starts = [&](const char* p) { return url.rfind(p, 0) == 0; };
    if (!starts("https://") && !starts("http://")) return false;
    // Unsigned, so that bytes from 0x80 up do not turn negative and count as control characters.
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7f) return false;
    return url.size() < 2048;
}

bool WebPageOpener::Open(const std::string& url) {
    if (!IsWebAddress(url)) {
        LogWarning("not opening '" + url + "': not an http or https address");
        return false;
    }
    Runtime* rt = Runtime::CurrentOrNull();
    if (!rt || rt->headless()) {
        LogInfo("web page: " + url);
        return true;
    }
    // The address is one argument of the opener, never part of a shell line.
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        LogWarning("could not start xdg-open for " + url);
        return false;
    }
    // A finished child stays a zombie until it is waited for; a detached thread does this without
    // holding up the caller.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    LogInfo("opened web page " + url);
    return true;
}

}  // namespace gh
