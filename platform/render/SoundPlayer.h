#pragma once
// Plays what the scene's audio sources play through SDL2's audio device: each new play in a
// source's history starts a voice, looping clips sound while their source plays, and a source's
// 3D blend fades it with distance from the listener and pans it left or right. There are no
// sound files yet: every clip is a short generated sound, a noise burst for breaking and
// explosions, a blip for building and picking up, a soft tone otherwise. The stored setting
// "sound" at 0 mutes it all. No audio device is normal (servers, test machines): then it stays
// silent.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Math.h"

namespace gh {

class Runtime;

class SoundPlayer {
public:
    static constexpr int kRate = 22050;

    // Null, with the reason in `error`, where no audio device opens.
    static std::unique_ptr<SoundPlayer> Open(std::string& error);
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // After a frame: starts the plays the sources made since the last call.
    void Hear(Runtime& runtime, const Vec3& listener, const Quat& listenerRotation);
    // Samples in -1..1 at kRate for a clip name; the same name gives the same sound.
    static std::vector<float> MakeSound(const std::string& clipName, float seconds);
    // Gain of the left and right channels for a source at `offset` from the listener.
    static Vec2 Gains(const Vec3& offset, const Quat& listenerRotation, float volume, float blend3d);
    int voiceCount() const;

private:
    struct Voice {
        std::shared_ptr<const std::vector<float>> samples;
        size_t position = 0;
        Vec2 gain{1, 1};
        bool loop = false;
        uint64_t source = 0;  // the component a looping voice follows; 0 for one-shots
    };
    explicit SoundPlayer(SDL_AudioDeviceID device);
    static void Mix(void* self, Uint8* stream, int bytes);
    std::shared_ptr<const std::vector<float>> SoundOf(const std::string& clip, float seconds);

    SDL_AudioDeviceID device_ = 0;
    mutable std::mutex mutex_;
    std::vector<Voice> voices_;
    std::unordered_map<std::string, std::shared_ptr<const std::vector<float>>> sounds_;
    std::unordered_map<uint64_t, double> heardUntil_;  // per source: the time of the last play taken
};

}  // namespace gh
