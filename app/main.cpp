// gullhaven: the whole game in one program; the command line picks what this process is.
#include <cstdio>
#include <string>

#include "app/BotRunner.h"
#include "app/GameSession.h"
#include "app/LanSearch.h"
#include "app/LaunchOptions.h"
#include "platform/voxel/Content.h"

int main(int argc, char** argv) {
    gh::LaunchOptions options;
    if (auto code = gh::ParseCommandLine(argc, argv, options)) return *code;

    std::string error;
    auto content = gh::Content::Load(gh::Content::FindFolder(argv[0]), error);
    if (!content) {
        std::fprintf(stderr, "gullhaven: the game content cannot be read: %s\n", error.c_str());
        return gh::Content::kExitCode;
    }
    gh::Content::SetDefault(content);

    if (options.mode == gh::LaunchMode::Bot) return gh::BotRunner::Run(options);
    if (options.mode == gh::LaunchMode::Find) return gh::LanSearch::Run(options);
    return gh::GameSession::Run(options);
}
