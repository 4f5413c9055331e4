/*
 * Turns a script's text into a list of checked BotCommand records, or into one message about the
 * first bad line. Load opens the source and Parse goes through it line by line, splitting each
 * into words that ReadArguments checks against the command's form. The message grows on the way
 * back: ReadArguments gives the complaint, Parse adds the line number and text, and Load puts the
 * file's path in front.
 */
#include "app/BotScript.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace gh {

namespace {

using Kind = BotCommand::Kind;

// Splits at any run of white space, so no word is empty and a blank line gives an empty list.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The whole word must be a finite number: "1.5x" fails because parsing stops before its end, and
// "inf" and "nan" fail at isfinite. A leading "+" is refused too. After a failure `out` may
// already have changed, as "1.5x" leaves 1.5 in it.
bool Number(const std::string& w, float& out) {
    const char* end = w.data() + w.size();
    auto [p, ec] = std::from_chars(w.data(), end, out);
    return ec == std::errc() && p == end && std::isfinite(out);
}

// Fails for "2.5" and for values too large for an int, but "2.5" still leaves 2 in `out`.
bool WholeNumber(const std::string& w, int& out) {
    const char* end = w.data() + w.size();
    auto [p, ec] = std::from_chars(w.data(), end, out);
    return ec == std::errc() && p == end;
}

// Checks one line's arguments into `c`; returns the complaint, empty when the line is good.
std::string ReadArguments(const std::string& name, const std::vector<std::string>& args,
                          const std::string& rest, BotCommand& c) {
    auto seconds = [&](const std::string& w, float& out) -> std::string {
        if (!Number(w, out) || out < 0 || out > BotScript::kMaxSeconds)
            return "'" + w + "' is not a number of seconds from 0 to 86400";
        return {};
    };
    auto axis = [&](const std::string& w, float& out) -> std::string {
        if (!Number(w, out) || out < -1 || out > 1) return "'" + w + "' is not an axis value from -1 to 1";
        return {};
    };
    // Checks the number of arguments, both ends included, and must pass before args is indexed.
    // With none given, count(1, 1) says "wait takes 1 argument, not 0".
    auto count = [&](size_t lo, size_t hi) -> std::string {
        if (args.size() >= lo && args.size() <= hi) return {};
        return name + " takes " +
               (lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi)) +
               " argument" + (hi == 1 ? "" : "s") + ", not " + std::to_string(args.size());
    };
    std::string e;
    if (name == "wait") {
        c.kind = Kind::Wait;
        if (!(e = count(1, 1)).empty()) return e;
        return seconds(args[0], c.seconds);
    }
    if (name == "look") {
        c.kind = Kind::Look;
        if (!(e = count(2, 2)).empty()) return e;
        if (!Number(args[0], c.a) || !Number(args[1], c.b)) return "look takes two angles in degrees";
        // Only the pitch is limited; the yaw may be any finite number.
        if (c.b < -90 || c.b > 90) return "the pitch must lie from -90 to 90 degrees";
        return {};
    }
    if (name == "lookat") {
        // The keyword is tested before names, so a player called "creature" cannot be meant here.
        // Without a species the text stays empty.
        if (!args.empty() && args[0] == "creature") {
            c.kind = Kind::LookAtCreature;
            if (args.size() > 2) return "lookat creature takes at most a species, as in NetworkPig";
            if (args.size() == 2) c.text = args[1];
            return {};
        }
        // One word is a player's name even when it looks like a number.
        if (args.size() == 1) {
            c.kind = Kind::LookAtPlayer;
            c.text = args[0];
            return {};
        }
        c.kind = Kind::LookAtPoint;
        // The size is tested first, so the later arguments are read only when they exist.
        if (args.size() != 3 || !Number(args[0], c.a) || !Number(args[1], c.b) || !Number(args[2], c.c))
            return "lookat takes X Y Z, a player's name or creature [SPECIES]";
        return {};
    }
    if (name == "probe") {
        c.kind = Kind::Probe;
        if (args.size() != 3 || !Number(args[0], c.a) || !Number(args[1], c.b) || !Number(args[2], c.c))
            return "probe takes X Y Z";
        return {};
    }
    if (name == "walk") {
        c.kind = Kind::Walk;
        if (!(e = count(3, 3)).empty()) return e;
        if (!(e = axis(args[0], c.a)).empty() || !(e = axis(args[1], c.b)).empty()) return e;
        return seconds(args[2], c.seconds);
    }
    if (name == "goto") {
        // The default holds for all three forms unless the line gives its own time.
        c.seconds = BotScript::kGotoDefaultSeconds;
        float x = 0;
        // The first word picks the form. "goto 12 -8 20" starts with a number, so it is a point: a
        // = 12, b = -8 and 20 seconds.
        if (!args.empty() && Number(args[0], x)) {
            c.kind = Kind::GotoPoint;
            if (!(e = count(2, 3)).empty()) return e;
            c.a = x;
            if (!Number(args[1], c.b)) return "goto takes X Z [S] or a player's name [S]";
            return args.size() == 3 ? seconds(args[2], c.seconds) : std::string();
        }
        if (!args.empty() && args[0] == "creature") {
            c.kind = Kind::GotoCreature;
            c.c = BotScript::kArriveDistance;
            if (!(e = count(1, 4)).empty()) return e;
            size_t next = 1;
            float ignored = 0;
            // A word that is not a number is the species and moves `next` on. "goto creature
            // NetworkPig 20 3" gives that species, 20 seconds and a stop distance of 3; "goto
            // creature 20 3" gives the same numbers with no species.
            if (args.size() > next && !Number(args[next], ignored)) c.text = args[next++];
            // The count above leaves room for a species; without one, "goto creature 20 3 5"
            // passes it and is refused here.
            if (args.size() > next + 2) return "goto creature takes [SPECIES] [S [DISTANCE]]";
            if (args.size() > next && !(e = seconds(args[next], c.seconds)).empty()) return e;
            if (args.size() > next + 1 && (!Number(args[next + 1], c.c) || c.c < 0 || c.c > 60))
                return "goto creature stops within a distance from 0 to 60 units";
            return {};
        }
        c.kind = Kind::GotoPlayer;
        // A bare "goto" also ends up here and is refused before args[0] is read.
        if (!(e = count(1, 2)).empty()) return e;
        c.text = args[0];
        return args.size() == 2 ? seconds(args[1], c.seconds) : std::string();
    }
    if (name == "hunt") {
        c.kind = Kind::Hunt;
        c.seconds = BotScript::kHuntDefaultSeconds;
        if (!(e = count(0, 2)).empty()) return e;
        size_t next = 0;
        float ignored = 0;
        // "hunt 30" has no species and lasts 30 seconds. "hunt 30 40" leaves `next` at 0 and is
        // refused below for its second number.
        if (!args.empty() && !Number(args[0], ignored)) c.text = args[next++];
        if (args.size() > next + 1) return "hunt takes [SPECIES] [S]";
        return args.size() > next ? seconds(args[next], c.seconds) : std::string();
    }
    if (name == "sprint") {
        c.kind = Kind::Sprint;
        if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) return "sprint takes on or off";
        c.on = args[0] == "on";
        return {};
    }
    if (name == "select") {
        c.kind = Kind::Select;
        if (!(e = count(1, 1)).empty()) return e;
        if (WholeNumber(args[0], c.index)) {
            if (c.index < 0) return "an inventory index is 0 or more";
        } else {
            // Set back because a failed WholeNumber can leave a value behind, as for "2.5"; the
            // word is then taken as a name.
            c.index = -1;
            c.text = args[0];
        }
        return {};
    }
    if (name == "attack" || name == "build") {
        c.kind = name == "attack" ? Kind::Attack : Kind::Build;
        if (!(e = count(0, 1)).empty()) return e;
        // Without an argument the seconds stay 0.
        return args.empty() ? std::string() : seconds(args[0], c.seconds);
    }
    if (name == "screenshot") {
        c.kind = Kind::Screenshot;
        if (args.size() != 1) return "screenshot takes one file name";
        c.text = args[0];
        return {};
    }
    if (name == "chat") {
        c.kind = Kind::Chat;
        // Uses the raw rest of the line, not the words, so spacing inside the text survives.
        if (rest.empty()) return "chat takes a text";
        c.text = rest;
        return {};
    }
    // Commands without arguments. A new one needs only its Kind and an entry here to be parsed.
    static const std::map<std::string, Kind> bare = {
        {"jump", Kind::Jump},       {"unselect", Kind::Unselect}, {"fly", Kind::Fly},
        {"drop", Kind::Drop},       {"throw", Kind::Throw},       {"use", Kind::Use},
        {"respawn", Kind::Respawn}, {"snapshot", Kind::Snapshot}, {"tnt", Kind::Tnt},
    };
    auto it = bare.find(name);
    if (it == bare.end()) return "unknown command '" + name + "'";
    c.kind = it->second;
    return count(0, 0);
}

}  // namespace

// Empties `out` first. After a failure it holds the good commands before the bad line, so use it
// only when this returns true.
bool BotScript::Parse(std::istream& in, BotScript& out, std::string& error) {
    out.commands_.clear();
    std::string raw;
    // Blank and comment lines are counted too, so the number matches what an editor shows.
    for (int number = 1; std::getline(in, raw); ++number) {
        // getline leaves the "\r" of a Windows line end, which would otherwise end up in chat
        // texts and messages.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::vector<std::string> words = Words(raw);
        if (words.empty() || words[0][0] == '#') continue;
        BotCommand c;
        c.line = number;
        c.source = raw;
        // A chat line keeps its whole text, "#" included; other lines end at a comment.
        std::string rest;
        if (words[0] == "chat") {
            // The first word is "chat", so the first match is the command itself. For "  chat  hi
            // # all" `at` is 6, `from` is 8 and the rest is "hi # all".
            size_t at = raw.find("chat") + 4;
            size_t from = raw.find_first_not_of(" \t", at);
            rest = from == std::string::npos ? std::string() : raw.substr(from);
        } else {
            // Cuts at the first "#" even inside a word, so "lookat Bob#1" looks at "Bob". At least
            // one word remains, since lines starting with "#" were skipped above.
            size_t hash = raw.find('#');
            words = Words(hash == std::string::npos ? raw : raw.substr(0, hash));
        }
        std::vector<std::string> args(words.begin() + 1, words.end());
        std::string why = ReadArguments(words[0], args, rest, c);
        if (!why.empty()) {
            error = "line " + std::to_string(number) + ": " + why + ": " + raw;
            return false;
        }
        out.commands_.push_back(std::move(c));
    }
    return true;
}

// Standard input is read to its end, and its messages carry no path.
bool BotScript::Load(const std::string& path, BotScript& out, std::string& error) {
    if (path == "-") return Parse(std::cin, out, error);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the script " + path;
        return false;
    }
    if (!Parse(in, out, error)) {
        error = path + ", " + error;
        return false;
    }
    return true;
}

}  // namespace gh
