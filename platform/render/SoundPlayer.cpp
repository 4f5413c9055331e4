/*
 * Plays the scene's audio sources through SDL with sounds synthesised from clip names. On the
 * game's side, Hear looks for plays it has not yet seen, works out left and right gains and starts
 * voices; on SDL's audio thread, Mix adds the voices together and drops finished ones. The voice
 * list is shared between the two and guarded by the mutex. Samples are made once for a clip name
 * and shared by its voices.
 */
#include "platform/render/SoundPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/engine/AudioSource.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/StoredSettings.h"
#include "platform/engine/Transform.h"

namespace gh {

namespace {

constexpr float kHearingDistance = 40;  // a fully 3D source fades out by here
constexpr int kMostVoices = 32;

bool Has(const std::string& s, const char* word) {
    return s.find(word) != std::string::npos;
}

// Whether the machine has anything to play on; asking ALSA on one without fills the terminal.
bool AudioDevicePresent() {
    // A driver named in the environment is taken at its word, so a choice that needs no hardware
    // still passes the check.
    if (const char* driver = std::getenv("SDL_AUDIODRIVER"); driver && *driver) return true;
    std::error_code ec;
    if (std::filesystem::exists("/dev/snd", ec)) return true;
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (!runtimeDir) return false;
    const std::string dir = runtimeDir;
    return std::filesystem::exists(dir + "/pulse/native", ec) ||
           std::filesystem::exists(dir + "/pipewire-0", ec);
}

}  // namespace

std::unique_ptr<SoundPlayer> SoundPlayer::Open(std::string& error) {
    if (!AudioDevicePresent()) {
        error = "no audio device";
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no audio: ") + SDL_GetError();
        return nullptr;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &SoundPlayer::Mix;
    // Made before the device is opened because the callback needs its address. Its device id stays
    // 0 until then, so if opening fails the destructor neither closes a device nor shuts the
    // subsystem down a second time.
    std::unique_ptr<SoundPlayer> player(new SoundPlayer(0));
    want.userdata = player.get();
    // The final 0 allows no change of format, so SDL converts if it must and Mix can rely on
    // stereo floats.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device) {
        error = std::string("no audio device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    player->device_ = device;
    SDL_PauseAudioDevice(device, 0);
    return player;
}

SoundPlayer::SoundPlayer(SDL_AudioDeviceID device) : device_(device) {}

SoundPlayer::~SoundPlayer() {
    if (device_) {
        // Closing the device ends the callbacks, so Mix can no longer run when the voices and the
        // mutex are destroyed.
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// The same name and length always give the same samples: an FNV-1a hash of the name sets the
// pitch, from 220 to 659 Hz, and seeds the noise. Words within the name choose between noise, a
// rising blip and a plain tone.
std::vector<float> SoundPlayer::MakeSound(const std::string& clip, float seconds) {
    uint32_t h = 2166136261u;
    for (char c : clip) h = (h ^ uint8_t(c)) * 16777619u;
    const size_t count = size_t(std::clamp(seconds, 0.05f, 2.0f) * kRate);
    std::vector<float> out(count);
    const bool noisy = Has(clip, "break") || Has(clip, "explo") || Has(clip, "destr") || Has(clip, "hit");
    const bool blip = Has(clip, "build") || Has(clip, "pick") || Has(clip, "click") || Has(clip, "coin");
    const float pitch = 220.0f + float(h % 440);
    // The xorshift below never leaves zero, so the lowest bit is set to make sure the seed is not
    // zero.
    uint32_t noise = h | 1;
    for (size_t i = 0; i < count; ++i) {
        const float t = float(i) / kRate;
        const float fade = 1 - float(i) / float(count);
        float v;
        if (noisy) {
            noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
            v = (float(noise & 0xFFFF) / 32767.5f - 1) * fade * fade;
        } else if (blip) {
            // The growing phase makes the pitch climb: it starts at twice the base and, after 0.1
            // seconds, stands at 3.6 times it.
            v = std::sin(6.2831853f * pitch * 2 * t * (1 + t * 4)) * fade;
        } else {
            v = std::sin(6.2831853f * pitch * t) * fade;
        }
        out[i] = v * 0.4f;
    }
    return out;
}

// Returns the left and right gains. A full 3D source at volume 1, 20 units straight to the right,
// falls to 0.5 and pans to 1, giving (0, 0.5). With a blend of 0, distance and direction drop out
// and both sides get the volume.
Vec2 SoundPlayer::Gains(const Vec3& offset, const Quat& listenerRotation, float volume, float blend3d) {
    const float distance = glm::length(offset);
    const float fall = std::clamp(1 - distance / kHearingDistance, 0.0f, 1.0f);
    // At the listener's own position there is no direction to normalise, so the sound stays
    // centred.
    const float right = distance > 1e-3f ? glm::dot(offset / distance, listenerRotation * Vec3(1, 0, 0)) : 0;
    const float b = std::clamp(blend3d, 0.0f, 1.0f);
    const float gain = volume * ((1 - b) + b * fall);
    const float pan = right * b;  // -1 left .. 1 right
    return Vec2(gain * std::min(1.0f, 1 - pan), gain * std::min(1.0f, 1 + pan));
}

std::shared_ptr<const std::vector<float>> SoundPlayer::SoundOf(const std::string& clip, float seconds) {
    auto& s = sounds_[clip];
    // The cache goes by name alone, so the length of the first request stays in force for that
    // clip.
    if (!s) s = std::make_shared<const std::vector<float>>(MakeSound(clip, seconds > 0 ? seconds : 0.2f));
    return s;
}

void SoundPlayer::Hear(Runtime& runtime, const Vec3& listener, const Quat& listenerRotation) {
    const bool muted = runtime.settings().GetInt("sound", 1) == 0;
    std::vector<Voice> started;
    std::unordered_map<uint64_t, Vec2> looping;  // sources that still play a looping clip
    std::unordered_map<uint64_t, double> heardNow;
    for (const AudioSource* source : runtime.scene().FindComponents<AudioSource>()) {
        // The time of the last play taken from this source. A new source starts at -1, so a play
        // at time 0 still counts as new.
        double& heard = heardUntil_.try_emplace(source->id(), -1.0).first->second;
        const Vec2 gain = source->muted || muted ? Vec2(0)
                                                 : Gains(source->object().transform().position() - listener,
                                                         listenerRotation, source->volume, source->blend3d);
        if (source->loop && source->isPlaying() && source->clip) looping[source->id()] = gain;
        for (const AudioSource::Played& p : source->history()) {
            if (p.at <= heard) continue;
            heard = p.at;
            // A play that cannot be heard is still marked as heard, so it does not start late when
            // the listener comes closer.
            if (gain.x + gain.y <= 0) continue;
            const bool loops = !p.once && source->loop;
            const float length = !p.once && source->clip ? source->clip->length : 0.2f;
            // The gain already contains the source's volume, so dividing by it puts the play's own
            // in its place: 0.25 recorded on a source at 0.5 halves the gain. Samples are prepared
            // here, before the lock, so that the audio thread does not wait for them.
            started.push_back({SoundOf(p.clip, length), 0,
                               gain * (p.volume / std::max(1e-3f, source->volume)), loops,
                               loops ? source->id() : 0});
        }
        heardNow[source->id()] = heard;
    }
    heardUntil_ = std::move(heardNow);  // sources that went are forgotten
    std::lock_guard lock(mutex_);
    // Looping voices follow their source: its place, its volume, and its end.
    std::erase_if(voices_, [&](Voice& v) {
        // A source of 0 marks a voice that does not loop; it keeps the gain it started with and
        // runs to its end.
        if (!v.source) return false;
        auto it = looping.find(v.source);
        if (it == looping.end()) return true;
        v.gain = it->second;
        return false;
    });
    for (Voice& v : started)
        if (int(voices_.size()) < kMostVoices) voices_.push_back(std::move(v));
}

int SoundPlayer::voiceCount() const {
    std::lock_guard lock(mutex_);
    return int(voices_.size());
}

void SoundPlayer::Mix(void* self, Uint8* stream, int bytes) {
    auto* player = static_cast<SoundPlayer*>(self);
    auto* out = reinterpret_cast<float*>(stream);
    // A frame is one float for each side, 8 bytes, so 4096 bytes hold 512 frames.
    const size_t frames = size_t(bytes) / (2 * sizeof(float));
    std::fill(out, out + frames * 2, 0.0f);
    std::lock_guard lock(player->mutex_);
    for (Voice& v : player->voices_) {
        const std::vector<float>& s = *v.samples;
        for (size_t i = 0; i < frames && v.position < s.size(); ++i) {
            const float x = s[v.position];
            out[i * 2] += x * v.gain.x;
            out[i * 2 + 1] += x * v.gain.y;
            // A looping voice wraps within the same buffer, so there is no gap at the seam; any
            // other stops at its end and is removed below.
            if (++v.position == s.size() && v.loop) v.position = 0;
        }
    }
    std::erase_if(player->voices_, [](const Voice& v) { return !v.loop && v.position >= v.samples->size(); });
    // Voices are simply summed and can exceed full scale together, so the total is limited only
    // after all have been added.
    for (size_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace gh
