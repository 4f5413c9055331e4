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

void AudioSource::Record(const std::string& name, float vol, bool oneShot) {
    history_.push_back({name, Now(), vol, oneShot});
    if (history_.size() > kHistory) history_.pop_front();
}

void AudioSource::Awake() {
    if (playOnAwake && clip) Play();
}

void AudioSource::Play() {
    if (!clip) return;
    playing_ = true;
    paused_ = false;
    startedAt_ = Now();
    Record(clip->name, volume, false);
}

void AudioSource::PlayOneShot(const AudioClip& oneShot, float volumeScale) {
    double until = Now() + double(std::max(oneShot.length, 0.0f)) / double(std::max(pitch, 1e-3f));
    oneShotsUntil_ = std::max(oneShotsUntil_, until);
    Record(oneShot.name, volume * volumeScale, true);
}

void AudioSource::Stop() {
    playing_ = paused_ = false;
    oneShotsUntil_ = -1;
}

void AudioSource::Pause() {
    if (!playing_ || paused_) return;
    paused_ = true;
    pausedAt_ = Now();
}

void AudioSource::UnPause() {
    if (!paused_) return;
    paused_ = false;
    startedAt_ += Now() - pausedAt_;
}

float AudioSource::time() const {
    if (!playing_ || !clip) return 0;
    double elapsed = ((paused_ ? pausedAt_ : Now()) - startedAt_) * double(pitch);
    double len = clip->length;
    if (loop && len > 0) return float(elapsed - len * double(int64_t(elapsed / len)));
    return float(std::min(elapsed, len));
}

bool AudioSource::isPlaying() const {
    if (!paused_ && Now() < oneShotsUntil_) return true;
    if (!playing_ || paused_ || !clip) return false;
    if (loop) return true;
    return (Now() - startedAt_) * double(pitch) < double(clip->length);
}

void AudioSource::PlayClipAtPoint(const AudioClip& clip, const Vec3& position, float volume) {
    Runtime& rt = Runtime::Current();
    SceneObject& o = rt.scene().CreateObject("One shot audio");
    o.transform().SetPosition(position);
    auto& source = o.AddComponent<AudioSource>();
    source.spatialBlend = 1;
    source.volume = volume;
    source.PlayOneShot(clip);
    rt.scene().Destroy(&o, std::max(clip.length, 0.0f));
}

}  // namespace gh
