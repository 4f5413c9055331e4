#include "app/LaunchOptions.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace gh {

namespace {
constexpr int kUsageError = 2;

// "ADDRESS[:PORT]": the port, when given, must be a number from 1 to 65535.
bool SplitAddress(const std::string& text, LaunchOptions& out, std::string& error) {
    size_t colon = text.rfind(':');
    out.address = text.substr(0, colon);
    if (colon == std::string::npos) return true;
    std::string portText = text.substr(colon + 1);
    int port = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() || port < 1 ||
        port > 65535) {
        error = "the port in '" + text + "' must be a number from 1 to 65535";
        return false;
    }
    out.port = port;
    return true;
}
}  // namespace

std::optional<int> ParseCommandLine(int argc, char** argv, LaunchOptions& out) {
    CLI::App app{
        "Gullhaven: a multiplayer voxel island game.\n"
        "Without a command it shows the main menu, or starts a dedicated server when a\n"
        "server.config file lies in the working directory.",
        "gullhaven"};
    app.set_version_flag("--version", std::string("gullhaven ") + GH_VERSION);
    app.require_subcommand(0, 1);
    app.fallthrough();  // --seconds may follow the command too
    app.add_option("--seconds", out.seconds, "stop after this many seconds (default: run until stopped)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--port", out.port, "UDP port of a server started by server.config (default 7777)")
        ->check(CLI::Range(1, 65535));

    std::string password;
    std::vector<CLI::Option*> passwordOptions;
    auto addPassword = [&](CLI::App* sub) {
        passwordOptions.push_back(
            sub->add_option("--password", password, "game password (or set GULLHAVEN_PASSWORD)"));
    };
    auto addPort = [&](CLI::App* sub) {
        sub->add_option("--port", out.port, "UDP port (default 7777)")->check(CLI::Range(1, 65535));
    };
    auto addLimits = [&](CLI::App* sub) {
        sub->add_option("--max-connections", out.maxConnections, "players at once (default 32)")
            ->check(CLI::Range(1, 4000));
        sub->add_option("--max-per-address", out.maxConnectionsPerAddress,
                        "connections from one IP address (default 16; raise it for local load tests)")
            ->check(CLI::Range(1, 4000));
    };

    CLI::App* server = app.add_subcommand("server", "run a dedicated server");
    addPort(server);
    addPassword(server);
    addLimits(server);
    CLI::App* host = app.add_subcommand("host", "host a game: server and local player");
    addPort(host);
    addPassword(host);
    addLimits(host);
    host->add_option("--character", out.character, "character number");

    std::string target;
    CLI::App* join = app.add_subcommand("join", "join a game by IPv4 address");
    join->add_option("address", target, "ADDRESS[:PORT]")->required();
    addPassword(join);
    join->add_option("--character", out.character, "character number");

    CLI::App* bot = app.add_subcommand("bot", "headless scripted clients for load tests");
    bot->add_option("address", target, "ADDRESS[:PORT]")->required();
    addPassword(bot);
    bot->add_option("--count", out.botCount, "number of clients (default 1)")->check(CLI::Range(1, 256));
    bot->add_option("--seconds", out.botSeconds, "seconds each stays connected (default 10)")
        ->check(CLI::Range(0.0, 86400.0));
    bot->add_option("--character", out.character, "character number");
    bot->add_option("--report", out.reportPath, "write the JSON report here (default: standard output)");
    bot->add_option(
        "--script", out.botScript,
        "commands each bot follows, one a line (FILE, or - for standard input); with a script a bot "
        "leaves once it has run and --seconds have passed");

    CLI::App* find = app.add_subcommand("find", "list servers that answer on the local network");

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

    if (*server)
        out.mode = LaunchMode::Server;
    else if (*host)
        out.mode = LaunchMode::Host;
    else if (*join)
        out.mode = LaunchMode::Join;
    else if (*bot)
        out.mode = LaunchMode::Bot;
    else if (*find)
        out.mode = LaunchMode::Find;

    if (!target.empty()) {
        std::string error;
        if (!SplitAddress(target, out, error)) {
            std::fprintf(stderr, "gullhaven: %s\n", error.c_str());
            return kUsageError;
        }
    }
    bool passwordGiven = false;
    for (CLI::Option* o : passwordOptions) passwordGiven |= o->count() > 0;
    if (passwordGiven) {
        out.password = password;
    } else if (const char* env = std::getenv("GULLHAVEN_PASSWORD")) {
        out.password = std::string(env);
    }
    return std::nullopt;
}

}  // namespace gh
