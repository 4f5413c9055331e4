// gullhaven: the whole game in one program; the command line picks what this process is.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/BotRunner.h"
#include "app/GameSession.h"
#include "app/LanSearch.h"
#include "app/LaunchOptions.h"
#include "platform/voxel/Content.h"

// Parses the command line, finds and loads the game content, then hands over to the bot runner,
// the LAN search or the game session, whose result becomes the exit code. Content comes before the
// choice of mode, so even a search fails without it.
int main(int argc, char** argv) {
    gh::LaunchOptions options;
    // A value here means the process ends now with that code.
    if (auto code = gh::ParseCommandLine(argc, argv, options)) return *code;

    // The program's own file, wherever PATH found it.
    std::error_code ec;
    std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) self = argv[0];
    std::string looked;
    std::string folder = gh::Content::FindFolder(self, looked);
    if (folder.empty()) {
        std::fprintf(stderr, "gullhaven: the game content was not found; looked in %s\n", looked.c_str());
        return gh::Content::kExitCode;
    }
    std::string error;
    auto content = gh::Content::Load(folder, error);
    if (!content) {
        std::fprintf(stderr, "gullhaven: the game content in %s cannot be read: %s\n", folder.c_str(),
                     error.c_str());
        return gh::Content::kExitCode;
    }
    // Set before any mode runs, since none is handed the content directly.
    gh::Content::SetDefault(content);

    if (options.mode == gh::LaunchMode::Bot) return gh::BotRunner::Run(options);
    if (options.mode == gh::LaunchMode::Find) return gh::LanSearch::Run(options);
    return gh::GameSession::Run(options);
}
