/*
 * Starts three ambient sources together and then shifts only their volumes according to the
 * listener's biome. PlayAmbience sets the listener, and until then OnFrame does nothing. The biome
 * is looked up again only after enough movement, while the volumes are adjusted on every frame in
 * which a biome is known.
 */
#include "survival/AmbientSoundMixer.h"

#include <algorithm>

#include "platform/engine/AudioSource.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/voxel/VoxelWorld.h"

namespace gh {

void AmbientSoundMixer::OnBegin() {
    env = VoxelWorld::instance();
}

void AmbientSoundMixer::PlayAmbience(Transform& incPlayer) {
    player = &incPlayer.object();
    ToggleMusic(true);
}

void AmbientSoundMixer::ToggleMusic(bool state) {
    for (AudioSource* s : {jungleAudioSource.get(), beachAudioSource.get(), mountainAudioSource.get()}) {
        if (!s) continue;
        if (state)
            s->Play();
        else
            s->Stop();
    }
}

void AmbientSoundMixer::FadeIn(AudioSource* source, float step) const {
    if (source) source->volume = std::clamp(source->volume + step, 0.0f, 1.0f);
}

void AmbientSoundMixer::FadeOut(AudioSource* source, float floor, float step) const {
    // The floor is tested before the step, so the last step can end just under it: with floor 0.1
    // and step 0.005, 0.103 becomes 0.098.
    if (source && source->volume > floor) source->volume = std::clamp(source->volume - step, 0.0f, 1.0f);
}

void AmbientSoundMixer::OnFrame() {
    SceneObject* listener = player.get();
    if (!listener) return;
    if (!env) env = VoxelWorld::instance();
    const Vec3 here = listener->transform().position();
    const Vec3 moved = here - oldPosition;
    // The squared length spares a square root; since the limit is 1, it means more than one unit
    // away from the place of the last lookup.
    if (glm::dot(moved, moved) > 1) {
        oldPosition = here;
        currentBiome = env ? env->GetBiome(env->ToVoxel(here)) : nullptr;
    }
    if (!currentBiome) return;
    AudioSource* jungle = jungleAudioSource.get();
    AudioSource* beach = beachAudioSource.get();
    AudioSource* mountain = mountainAudioSource.get();
    // Scaling by frame time makes 0.25 a change per second, so a full fade takes 4 s at any frame
    // rate.
    const float step = transitionSpeed * runtime().clock().frameTime();
    // Biomes are compared by address, so the settings must point to the same objects that GetBiome
    // returns.
    if (currentBiome == jungleBiome) {
        if (jungle && jungle->volume < 1) {
            jungle->volume = 0.01f;
            FadeOut(beach, 0, step);
            FadeOut(mountain, 0.1f, step);
        }
    } else if (currentBiome == beachBiome) {
        if (beach && beach->volume < 1) {
            beach->volume = 0.1f;
            FadeOut(jungle, 0.1f, step);
            FadeOut(mountain, 0, step);
        }
    } else if (currentBiome == mountainBiome) {
        if (mountain && mountain->volume < 1) {
            FadeIn(mountain, step);
            FadeOut(jungle, 0.1f, step);
            FadeOut(beach, 0, step);
        }
    }
}

}  // namespace gh
