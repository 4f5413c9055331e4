#pragma once
// The script a headless bot follows: one command a line, "#" starts a comment. The whole
// script is checked before the bot connects, so a mistake is reported with its line number.
#include <istream>
#include <string>
#include <vector>

namespace gh {

struct BotCommand {
    enum class Kind {
        Wait,
        Look,
        LookAtPoint,
        LookAtPlayer,
        LookAtCreature,
        Walk,
        GotoPoint,
        GotoPlayer,
        GotoCreature,
        Hunt,
        Jump,
        Sprint,
        Select,
        Unselect,
        Attack,
        Build,
        Fly,
        Drop,
        Throw,
        Use,
        Chat,
        Respawn,
        Tnt,
        Snapshot,
        Probe,
        Screenshot,
    };
    Kind kind = Kind::Wait;
    int line = 0;               // 1-based
    std::string source;         // the line as written
    float a = 0, b = 0, c = 0;  // numbers in their order (yaw pitch; forward right; x y z; x z;
                                // a creature's stop distance)
    float seconds = 0;
    bool on = false;   // sprint
    int index = -1;    // select by index
    std::string text;  // a player, item or creature class name, the chat text or a picture's file
};

class BotScript {
public:
    static constexpr float kGotoDefaultSeconds = 30;
    static constexpr float kHuntDefaultSeconds = 60;
    static constexpr float kMaxSeconds = 86400;
    static constexpr float kArriveDistance = 1.5f;  // goto is there within this, horizontally
    // ... unless its feet are more than this above the player's or creature's it goes to.
    static constexpr float kAboveTarget = 1.5f;

    // Reads a whole script. On the first bad line: false, and `error` names the line.
    static bool Parse(std::istream& in, BotScript& out, std::string& error);
    // Reads FILE, or standard input for "-".
    static bool Load(const std::string& path, BotScript& out, std::string& error);

    const std::vector<BotCommand>& commands() const { return commands_; }

private:
    std::vector<BotCommand> commands_;
};

}  // namespace gh
