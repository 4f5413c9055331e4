#pragma once
// The one advert manager of the process, on the scene object "ADVERTMANAGER": it keeps one
// rewarded and one interstitial advert loaded (retrying with back-off), stops time and the
// playing sounds while an advert is on screen, and grants the reward named by the request when
// the service says it was earned.
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/PerRuntime.h"

namespace gh {

class Animator;
class AudioSource;
class LocalInventory;
class VoxelWorld;

class AdvertManager : public Component {
public:
    static inline PerRuntime<Ref<AdvertManager>> _instance{};

    float flyTimeReward = 30;
    int TntReward = 5;
    Ref<Animator> flyAnim;
    Ref<Animator> TntAnim;
    Ref<Animator> flyIngameAnim, TntIngameAnim, BoostIngameAnim;
    VoxelWorld* env = nullptr;
    LocalInventory* localInventory = nullptr;
    // Settings of the advertising service.
    static inline PerRuntime<std::string> interstitialAdUnitId{};
    static inline PerRuntime<std::string> rewardedAdUnitId{};
    std::string sdkKey;
    int retryAttempt = 0;
    std::string currentreward;
    std::string currentInter;
    std::vector<Ref<AudioSource>> allAudioSources;
    std::vector<Ref<AudioSource>> allAudioSourcesStopped;

    AdvertManager();
    static AdvertManager* Instance() { return _instance.get().get(); }

    void ShowRewarded(const std::string& value);
    void ShowInter(const std::string& value);
    void ContinueGame();
    void AddTNT(int give);
    void stopAnim();
    // "Play" plays the sounds the last pause stopped; any other value stops the playing ones.
    void StopMusic(const std::string& value);
    void LoadInterstitial();
    void LoadRewardedAd();

    void OnCreate() override;
    void OnBegin() override;
    void OnFrame() override;
    void OnRemove() override;

    // The local date as the reward events name it: year_month_day without leading zeros.
    static std::string DateTag();

private:
    void InitializeInterstitialAds();
    void InitializeRewardedAds();
    void OnInterstitialLoadedEvent();
    void OnInterstitialFailedEvent();
    void InterstitialFailedToDisplayEvent();
    void OnInterstitialDismissedEvent();
    void OnRewardedAdLoadedEvent();
    void OnRewardedAdFailedEvent();
    void OnRewardedAdFailedToDisplayEvent();
    void OnRewardedAdDismissedEvent();
    void OnRewardedAdReceivedRewardEvent();
    void GiveReward();
    // Seconds before the next load after a failure: 2, 4, 8, ..., 64.
    float RetryDelay() const;
    void TakeWorld();
    void Event(const std::string& name);
    // Adds to a stored counter and returns its new value.
    int Count(const char* key);

    bool duplicate_ = false;
};

}  // namespace gh
