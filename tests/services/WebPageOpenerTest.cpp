// Web pages: only web addresses reach the opener; a headless runtime logs them.
#include <gtest/gtest.h>

#include "platform/engine/Runtime.h"
#include "platform/services/WebPageOpener.h"
#include "tests/support/QuietOptions.h"

namespace gh {
namespace {

TEST(WebPageOpenerTest, OnlyWebAddressesAreOpened) {
    for (const char* ok : {"https://gullhaven.example/terms", "http://127.0.0.1/privacy"})
        EXPECT_TRUE(WebPageOpener::IsWebAddress(ok)) << ok;
    // The two https entries show that the right prefix is not enough: a space or a newline inside
    // the address also refuses it. "--help" would read as an option if it were passed to a
    // program.
    for (const char* bad : {"", "file:///etc/passwd", "--help", "javascript:alert(1)", "https://a b",
                            "https://x\n--y", "/usr/bin/xterm", "ftp://host"})
        EXPECT_FALSE(WebPageOpener::IsWebAddress(bad)) << bad;

    Runtime rt(test::QuietOptions());
    RuntimeScope scope(rt);
    EXPECT_FALSE(WebPageOpener::Open("file:///etc/passwd"));
    EXPECT_TRUE(rt.log().Contains(LogLevel::Warning, "not an http or https address"));
    // Open returns true here although no browser starts, because the headless runtime counts the
    // logged address as success.
    EXPECT_TRUE(WebPageOpener::Open("https://gullhaven.example/terms"));
    EXPECT_TRUE(rt.log().Contains(LogLevel::Info, "web page: https://gullhaven.example/terms"));
}

}  // namespace
}  // namespace gh
