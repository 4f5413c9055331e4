/*
 * Makes a folder with mkdtemp, which fills in the trailing X characters in place, and removes it
 * without throwing on file system errors.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>

namespace gh::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gullhaven-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    path_ = made ? made : std::filesystem::temp_directory_path().string();
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace gh::test
