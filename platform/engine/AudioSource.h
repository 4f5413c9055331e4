#pragma once
// A source of sound on an object. No sound is heard: the source keeps what it plays and for how
// long, in game time, so the game and its tests can tell what would be audible.
#include <deque>
#include <memory>
#include <string>

#include "platform/engine/AudioClip.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace gh {

class AudioSource : public Component {
public:
    std::shared_ptr<const AudioClip> clip;
    float volume = 1;
    float pitch = 1;
    float blend3d = 0;  // 0 flat, 1 fully three-dimensional
    bool loop = false;
    bool muted = false;
    bool playOnCreate = false;

    // Plays `clip` from its start.
    void Play();
    // Plays a clip once beside whatever else plays; volumeScale multiplies volume.
    void PlayOnce(const AudioClip& once, float volumeScale = 1);
    void Stop();
    void Pause();
    void Resume();
    // True while `clip` plays (looping, or its length has not yet passed) or a one-shot does.
    bool isPlaying() const;
    // Seconds into `clip`.
    float time() const;

    struct Played {
        std::string clip;
        double at;     // game time
        float volume;  // volume × scale when it started
        bool once;
    };
    // The most recent plays, oldest first (a bounded list).
    const std::deque<Played>& history() const { return history_; }

    // Plays a clip once at a world position from a temporary object that removes itself.
    static void PlayAt(const AudioClip& clip, const Vec3& position, float volume = 1);

    void OnCreate() override;

private:
    double Now() const;
    void Record(const std::string& name, float vol, bool once);

    bool playing_ = false;
    bool paused_ = false;
    double startedAt_ = 0;
    double pausedAt_ = 0;
    double oncesUntil_ = -1;
    std::deque<Played> history_;
};

}  // namespace gh
