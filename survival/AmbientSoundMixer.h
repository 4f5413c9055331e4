#pragma once
// Blends three ambient loops (jungle, beach, mountain) by the biome the listener stands in.
// Headless sources are silent; their volumes are still computed.
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace gh {

class AudioSource;
class VoxelWorld;
struct Biome;

class AmbientSoundMixer : public Component {
public:
    // Settings.
    Ref<AudioSource> jungleAudioSource, beachAudioSource, mountainAudioSource;
    const Biome* jungleBiome = nullptr;
    const Biome* beachBiome = nullptr;
    const Biome* mountainBiome = nullptr;

    VoxelWorld* env = nullptr;
    ObjectHandle player;  // the listener, set by PlayAmbience
    float transitionSpeed = 0.25f;
    Vec3 oldPosition{0, 0, 0};
    const Biome* currentBiome = nullptr;

    void PlayAmbience(Transform& incPlayer);
    void ToggleMusic(bool state);

    void OnBegin() override;
    void OnFrame() override;

private:
    void FadeIn(AudioSource* source, float step) const;
    // Lowers the volume while it is above `floor`.
    void FadeOut(AudioSource* source, float floor, float step) const;
};

}  // namespace gh
