// gullhaven: the whole game in one program; the command line picks what this process is.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "app/RealTimeLoop.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/StoredSettings.h"

namespace {

constexpr int kUsageError = 2;

void PrintMenu() {
    std::printf(
        "Gullhaven %s\n"
        "  gullhaven host   [--port N] [--password P]   host a game and play in it\n"
        "  gullhaven server [--port N] [--password P]   run a dedicated server\n"
        "  gullhaven join ADDRESS[:PORT] [--password P] join a game\n"
        "  gullhaven --help                             all options\n",
        GH_VERSION);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Gullhaven: a multiplayer voxel island game", "gullhaven"};
    app.set_version_flag("--version", std::string("gullhaven ") + GH_VERSION);
    double seconds = 0;
    app.add_option("--seconds", seconds, "stop after this many seconds (0: run until stopped)")
        ->check(CLI::NonNegativeNumber);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "gullhaven: %s\nRun 'gullhaven --help' for the options.\n", e.what());
        return kUsageError;
    }

    gh::RuntimeOptions options;
    options.name = "";
    options.settingsPath = gh::StoredSettings::DefaultPath();
    options.logPath = gh::StoredSettings::DataFolder() + "/gullhaven.log";
    gh::Runtime runtime(options);
    PrintMenu();
    if (seconds > 0) {
        gh::RealTimeLoop::InstallSignalHandlers();
        gh::RealTimeLoop::Run(runtime, seconds);
    }
    return 0;
}
