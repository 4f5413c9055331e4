/*
 * Models playback as timestamps in game time instead of producing sound. Play and PlayOnce store
 * when something started or will end, and isPlaying and time work out the state from the clock
 * when asked, so playing_ stays true after a clip has run out. Because pitch is read at that
 * moment, changing it mid-play rescales all the time already elapsed.
 */
#include "platform/engine/AudioSource.h"

#include <algorithm>

#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"

namespace gh {

namespace {
constexpr size_t kHistory = 32;
}

double AudioSource::Now() const {
    return runtime().clock().time();
}

void AudioSource::Record(const std::string& name, float vol, bool once) {
    history_.push_back({name, Now(), vol, once});
    if (history_.size() > kHistory) history_.pop_front();
}

void AudioSource::OnCreate() {
    if (playOnCreate && clip) Play();
}

void AudioSource::Play() {
    if (!clip) return;
    playing_ = true;
    paused_ = false;
    startedAt_ = Now();
    Record(clip->name, volume, false);
}

void AudioSource::PlayOnce(const AudioClip& once, float volumeScale) {
    // The floor on pitch avoids dividing by zero; a 2 s clip at pitch 0.5 lasts 4 s.
    double until = Now() + double(std::max(once.length, 0.0f)) / double(std::max(pitch, 1e-3f));
    oncesUntil_ = std::max(oncesUntil_, until);
    Record(once.name, volume * volumeScale, true);
}

void AudioSource::Stop() {
    playing_ = paused_ = false;
    oncesUntil_ = -1;
}

void AudioSource::Pause() {
    if (!playing_ || paused_) return;
    paused_ = true;
    pausedAt_ = Now();
}

void AudioSource::Resume() {
    if (!paused_) return;
    paused_ = false;
    // Shifts the start past the pause: started at 10, paused at 12 and resumed at 15 gives 13, so
    // 2 s stay elapsed.
    startedAt_ += Now() - pausedAt_;
}

float AudioSource::time() const {
    if (!playing_ || !clip) return 0;
    double elapsed = ((paused_ ? pausedAt_ : Now()) - startedAt_) * double(pitch);
    double len = clip->length;
    // Wraps by whole loops: 5 s into a 2 s clip gives 1.
    if (loop && len > 0) return float(elapsed - len * double(int64_t(elapsed / len)));
    return float(std::min(elapsed, len));
}

bool AudioSource::isPlaying() const {
    if (!paused_ && Now() < oncesUntil_) return true;
    if (!playing_ || paused_ || !clip) return false;
    if (loop) return true;
    return (Now() - startedAt_) * double(pitch) < double(clip->length);
}

void AudioSource::PlayAt(const AudioClip& clip, const Vec3& position, float volume) {
    Runtime& rt = Runtime::Current();
    SceneObject& o = rt.scene().CreateObject("One shot audio");
    o.transform().SetPosition(position);
    auto& source = o.AddComponent<AudioSource>();
    source.blend3d = 1;
    source.volume = volume;
    source.PlayOnce(clip);
    rt.scene().Destroy(&o, std::max(clip.length, 0.0f));
}

}  // namespace gh
