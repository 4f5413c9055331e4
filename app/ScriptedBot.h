#pragma once
// One headless bot following its script through the same input its player reads (the input
// controller's keys and axes, the look axes that turn the camera, the inventory selection and
// the console), and the per-bot fields of the report: what this client saw.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/BotScript.h"
#include "app/BotWalk.h"
#include "app/CreatureHunt.h"
#include "app/HuntLog.h"
#include "platform/engine/Math.h"

namespace gh {

class Runtime;
class NetworkPlayer;
class NetworkMob;

// Where a bot in a window takes its pictures: whether the view has caught up with the world,
// and the saving itself. A headless bot has none.
struct ScreenshotSource {
    std::function<bool()> settled;
    std::function<bool(const std::string& path, std::string& error)> save;
};

class ScriptedBot {
public:
    // A picture waits at most this long for the view to catch up (a voxel just built, a chunk
    // just streamed in), then is taken as the view stands.
    static constexpr double kMostSecondsToSettle = 10;
    // ... and first gives what the commands before it set going (a voxel built, on its way to the
    // server and back) this long to happen.
    static constexpr double kLeastSecondsBeforePicture = 0.25;
    // The report lists the creatures and pickups this client shows within this of its player.
    static constexpr float kReportReach = 60;

    ScriptedBot(Runtime& runtime, const BotScript* script) : runtime_(runtime), script_(script) {}

    // Before each frame of the bot's runtime: runs the script once the bot's own player exists.
    void BeforeFrame();
    bool scriptDone() const;
    // The report's per-bot fields as this client sees them now.
    nlohmann::json Fields() const;
    nlohmann::json Snapshots() const { return snapshots_; }
    nlohmann::json Probes() const { return probes_; }
    int scriptLine() const { return lastLine_; }
    void SetScreenshotSource(ScreenshotSource source) { screenshots_ = std::move(source); }

private:
    NetworkPlayer* Own() const;
    // Starts the current command; true when it is done at once.
    bool Begin(const BotCommand& c);
    // Runs one frame of a command that takes time; true when it has ended.
    bool Continue(const BotCommand& c);
    void TurnTowards(float yaw, float pitch);
    void TurnTowards(const Vec3& point, bool keepPitch);
    // Eye position and heading of the own player.
    float Yaw() const;
    float Pitch() const;
    Vec3 Eye() const;
    NetworkPlayer* FindPlayer(const std::string& name) const;
    // Dead by the death countdown or by the survival bar.
    static bool Down(const NetworkPlayer& own);
    // Creatures this client shows within kReportReach of its own player, nearest first; only
    // those of the species when one is named.
    std::vector<NetworkMob*> ShownCreatures(const std::string& species = {},
                                            float reach = kReportReach) const;
    // The nearest of them still alive, or null.
    NetworkMob* NearestLivingCreature(const std::string& species, float reach = kReportReach) const;
    // A creature this client shows, by its network id, or null.
    NetworkMob* FindCreature(NetworkId id) const;
    // Walks at a point: a ledge or trunk in the way is jumped, then stepped round; with
    // `detours`, a walk no nearer after a while goes off at an angle for a bit. True while it does.
    bool WalkTowards(Vec3 target, bool detours = false);
    // Turns the view up or down towards a point, leaving the heading as it is.
    void PitchTowards(const Vec3& point);
    void StopWalking();
    // The hunt's own sprint, left alone while the script's sprint is on.
    void HuntSprint(bool on);
    // One frame of a hunt: after the creature, striking whenever a blow would land; true once it
    // is dead or the time is up.
    bool Hunt(const BotCommand& c, double elapsed);
    void EndHunt(const BotCommand& c, NetworkMob* prey, double elapsed);
    // Below half its health, a hunter drinks a potion when it carries one, and takes what it
    // held again: creatures about may be hunting it too. True when it drank.
    bool DrinkIfHurt(NetworkPlayer& own);
    void Tap(const char* key);
    void RecordStartStock();
    void TakeScreenshot(const BotCommand& c);

    Runtime& runtime_;
    const BotScript* script_;
    size_t next_ = 0;
    bool running_ = false;  // the current command takes time
    double startedAt_ = 0;
    double joinedAt_ = -1;
    int lastLine_ = 0;
    std::string tapped_;       // a key pressed for one frame, released at the next
    bool pulse_ = false;       // attack and build press their button every other frame
    BotWalk walk_;             // while going somewhere
    Vec3 stepOffTo_{0, 0, 0};  // stepping down from over a goto's target, until then
    double stepOffUntil_ = -1;
    bool stockRecorded_ = false;
    // Returns to life seen: the player's death countdown or its survival bar ended.
    bool wasDown_ = false;
    int respawns_ = 0;
    std::map<std::string, float> startStock_;
    bool sprintOn_ = false;       // by the script's own sprint
    bool huntSprinting_ = false;  // by a hunt's
    double drankAt_ = -1e9;
    CreatureHunt hunt_;  // the hunt under way
    HuntLog hunts_;
    nlohmann::json snapshots_ = nlohmann::json::array();
    nlohmann::json probes_ = nlohmann::json::array();
    ScreenshotSource screenshots_;
};

}  // namespace gh
