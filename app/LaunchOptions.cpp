/*
 * Turns the command line into `LaunchOptions`. CLI11 writes most values straight into the result
 * and checks their ranges; the window size, address, creature amounts and password first land in
 * local strings and are worked out after parsing. An empty return means the game should start,
 * while a number is the exit code to end with, also after help or the version. On an error the
 * result may be partly filled.
 */
#include "app/LaunchOptions.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "world/GameScene.h"

namespace gh {

namespace {
constexpr int kUsageError = 2;
constexpr double kMaxSeconds = 31536000;  // a year

// The whole text must be the number: from_chars stops at the first other character, so "7777x"
// fails on the end test. "0" and "65536" fail on the range, and a number too large for int fails
// on the error code.
bool ParsePort(const std::string& text, int& port) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && port >= 1 &&
           port <= 65535;
}

// "ADDRESS[:PORT]": the port, when given, must be a number from 1 to 65535.
bool SplitAddress(const std::string& text, LaunchOptions& out, std::string& error) {
    // Splits at the last colon. Without one, substr up to npos takes the whole text and the port
    // stays as it was. "host:" has an empty port and is refused.
    size_t colon = text.rfind(':');
    out.address = text.substr(0, colon);
    if (colon == std::string::npos) return true;
    int port = 0;
    if (!ParsePort(text.substr(colon + 1), port)) {
        error = "the port in '" + text + "' must be a number from 1 to 65535";
        return false;
    }
    // Runs after parsing, so a port in the address replaces one given with `--port`.
    out.port = port;
    return true;
}

// "WxH", both whole numbers from 64 to 8192.
bool ParseWindowSize(const std::string& text, LaunchOptions& out) {
    // Splits at the first x: "1280x720" gives 1280 and 720, while "1280x720x2" leaves "720x2" as
    // the height, which fails the end test. The result is written only once both numbers have
    // passed.
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    int size[2] = {0, 0};
    const std::string parts[2] = {text.substr(0, x), text.substr(x + 1)};
    for (int i = 0; i < 2; ++i) {
        const char* end = parts[i].data() + parts[i].size();
        auto [stop, ec] = std::from_chars(parts[i].data(), end, size[i]);
        if (parts[i].empty() || ec != std::errc() || stop != end || size[i] < 64 || size[i] > 8192)
            return false;
    }
    out.windowWidth = size[0];
    out.windowHeight = size[1];
    return true;
}

// A finite number in [lo, hi]; the message names the range rather than the number typed.
CLI::Validator FiniteRange(double lo, double hi) {
    char range[96];
    // Fifteen digits keep the year's limit readable: 31536000 rather than 3.1536e+07.
    std::snprintf(range, sizeof range, "a finite number from %.15g to %.15g", lo, hi);
    std::string description = range;
    return CLI::Validator(
        [lo, hi, description](std::string& text) -> std::string {
            // CLI11 takes an empty string as valid and any other as the error message. strtod also
            // reads "inf" and "nan", hence the finite test. The description is captured by value
            // because the validator outlives this function.
            char* end = nullptr;
            double v = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || !std::isfinite(v) || v < lo || v > hi)
                return "must be " + description;
            return {};
        },
        "SECONDS");
}

// "A,B,W": three creature amounts from 0 to 2.
bool ParseCreatures(const std::string& text, std::array<int, 3>& out) {
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        size_t comma = text.find(',', start);
        // The first two amounts must be followed by a comma and the third must not: "1,1" fails at
        // the second part, "1,1,0,2" at the third.
        if ((i < 2) != (comma != std::string::npos)) return false;
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out[size_t(i)]);
        if (part.empty() || ec != std::errc() || end != part.data() + part.size() || out[size_t(i)] < 0 ||
            out[size_t(i)] > 2)
            return false;
        // After the third part `comma` is npos and this wraps to 0, which goes unused because the
        // loop ends.
        start = comma + 1;
    }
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
    // At most one command, and none at all is valid too.
    app.require_subcommand(0, 1);
    app.fallthrough();  // the common options may follow the command too
    app.add_option("--seconds", out.seconds,
                   "stop after this many seconds, 0 at once (default: until stopped; bots 10)")
        ->check(FiniteRange(0, kMaxSeconds));
    app.add_option("--log-level", out.logLevel, "debug, info, warning or error (default info)")
        ->check(CLI::IsMember({"debug", "info", "warning", "error"}));
    app.add_flag("--dump-screen", out.dumpScreen, "print the main menu's screen elements as JSON and stop");
    app.add_option("--panel", out.panel,
                   "open this menu panel first, as its button would (with --dump-screen or --screenshot)");
    // The window's options follow the menu, host and join alike.
    app.add_option("--screenshot", out.screenshotPath, "write a PNG of the last frame here on the way out");
    std::string windowSize;
    app.add_option("--window", windowSize, "window size WxH in pixels (default 1280x720)");
    app.add_option("--view-distance", out.viewDistance, "chunk columns drawn around the camera (default 6)")
        ->check(CLI::Range(1, 32));

    // The password options share this one string. They are collected because only their counts
    // tell an empty password that was typed from one that was not given.
    std::string password;
    std::vector<CLI::Option*> passwordOptions;
    auto addPassword = [&](CLI::App* sub) {
        passwordOptions.push_back(
            sub->add_option("--password", password, "game password (or set GULLHAVEN_PASSWORD)"));
    };
    auto addPort = [&](CLI::App* sub) {
        sub->add_option("--port", out.port, "UDP port (default 7777)")->check(CLI::Range(1, 65535));
    };
    // Shared in the same way by the `--creatures` options of the bare program, `server` and
    // `host`.
    std::string creatures;
    std::vector<CLI::Option*> creatureOptions;
    // What a server takes: the settings file's values and the world's.
    auto addServer = [&](CLI::App* sub) {
        // The options bind by reference to `out` and to locals of this function, so whichever
        // command they follow, the value lands in the same place.
        addPort(sub);
        addPassword(sub);
        sub->add_option("--max-connections", out.maxConnections, "players at once (default 32)")
            ->check(CLI::Range(1, 4000));
        sub->add_option("--max-per-address", out.maxConnectionsPerAddress,
                        "connections from one IP address (default 16; raise it for local load tests)")
            ->check(CLI::Range(1, 4000));
        sub->add_option("--island-size", out.islandSize, "0 small, 1 medium, 2 large")
            ->check(CLI::Range(0, 2));
        creatureOptions.push_back(sub->add_option(
            "--creatures", creatures,
            "cannibals,birds,wildlife amounts, each 0 to 2 (e.g. 1,1,0), or off for no creatures"));
        sub->add_option("--config", out.configPath, "settings file to read instead of ./server.config");
        sub->add_option("--world", out.worldFolder,
                        "world folder (default: worlds/default in the data folder)");
        // The range starts at 1, so 0 cannot be asked for as a seed.
        sub->add_option("--seed", out.seed, "terrain seed of a new world (default: random)")
            ->check(CLI::Range(uint32_t(1), uint32_t(0xFFFFFFFFu)));
        sub->add_option("--status-port", out.statusPort, "serve /metrics and /players on this TCP port")
            ->check(CLI::Range(1, 65535));
        sub->add_option("--status-address", out.statusAddress,
                        "address of the status port (default 127.0.0.1)");
    };
    auto addCharacter = [&](CLI::App* sub) {
        // Characters count from 0, so the highest number is one below the count.
        sub->add_option("--character", out.character, "character number")
            ->check(CLI::Range(0, GameScene::kCharacterCount - 1));
    };

    addServer(&app);  // for a server started by its settings file
    CLI::App* server = app.add_subcommand("server", "run a dedicated server");
    addServer(server);
    CLI::App* host = app.add_subcommand("host", "host a game: server and local player");
    addServer(host);
    addCharacter(host);
    auto addPlayerScript = [&](CLI::App* sub) {
        sub->add_option("--script", out.botScript,
                        "commands this player follows, as a bot's (FILE, or - for standard input); the game "
                        "ends once they have run and --seconds have passed");
    };
    addPlayerScript(host);

    // `join` and `bot` both require an address and write it here; it stays empty for the other
    // commands.
    std::string target;
    CLI::App* join = app.add_subcommand("join", "join a game by IPv4 address");
    join->add_option("address", target, "ADDRESS[:PORT]")->required();
    addPassword(join);
    addCharacter(join);
    addPlayerScript(join);

    CLI::App* bot = app.add_subcommand("bot", "headless scripted clients for load tests");
    bot->add_option("address", target, "ADDRESS[:PORT]")->required();
    addPassword(bot);
    bot->add_option("--count", out.botCount, "number of clients (default 1)")->check(CLI::Range(1, 256));
    addCharacter(bot);
    bot->add_option("--report", out.reportPath, "write the JSON report here (default: standard output)");
    bot->add_option(
        "--script", out.botScript,
        "commands each bot follows, one a line (FILE, or - for standard input); with a script a bot "
        "leaves once it has run and --seconds have passed");

    CLI::App* find = app.add_subcommand("find", "list servers that answer on the local network");
    find->add_option("--broadcast", out.broadcastAddress,
                     "address to search (default 127.255.255.255, this machine only)");

    try {
        // Help and version arrive as exceptions derived from ParseError, so their handlers must
        // stand before the general one, or they would be reported as errors. For them app.exit
        // prints the text and returns 0.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "gullhaven: %s\nRun 'gullhaven --help' for the options.\n", e.what());
        return kUsageError;
    }

    // An App converts to true when its command was given. Without a command `mode` keeps its
    // default.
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

    if (!windowSize.empty() && !ParseWindowSize(windowSize, out)) {
        std::fprintf(stderr, "gullhaven: --window wants WIDTHxHEIGHT, each from 64 to 8192, not '%s'\n",
                     windowSize.c_str());
        return kUsageError;
    }
    if (!target.empty()) {
        std::string error;
        if (!SplitAddress(target, out, error)) {
            std::fprintf(stderr, "gullhaven: %s\n", error.c_str());
            return kUsageError;
        }
    }
    bool creaturesGiven = false;
    // The option exists on the program and on its server commands, so it counts as given wherever
    // it stood.
    for (CLI::Option* o : creatureOptions) creaturesGiven |= o->count() > 0;
    if (creaturesGiven) {
        std::array<int, 3> amounts{};
        // With `off` the amounts stay three zeros and are still stored below, so the menu's
        // sliders go to 0 besides the flag being set.
        out.creaturesOff = creatures == "off";
        if (!out.creaturesOff && !ParseCreatures(creatures, amounts)) {
            std::fprintf(stderr,
                         "gullhaven: --creatures takes three amounts from 0 to 2, as in 1,1,0, or off\n");
            return kUsageError;
        }
        out.creatures = amounts;
    }
    bool passwordGiven = false;
    for (CLI::Option* o : passwordOptions) passwordGiven |= o->count() > 0;
    // A typed password wins over the environment, even an empty one. With neither, `out.password`
    // stays unset and a server keeps what its settings file gave.
    if (passwordGiven) {
        out.password = password;
    } else if (const char* env = std::getenv("GULLHAVEN_PASSWORD")) {
        out.password = std::string(env);
    }
    return std::nullopt;
}

}  // namespace gh
