/*
 * Runs the advert cycle through callbacks: OnBegin registers handlers and starts the first loads,
 * a failed load is retried later, and a finished advert leads to the next load. ShowRewarded and
 * ShowInter remember the request's name, because the service's events carry none, and GiveReward
 * or OnInterstitialDismissedEvent acts on it afterwards. Showing an advert sets the time scale to
 * 0, so the handlers that end one must set it back to 1. Rewards go to the stored settings, to the
 * live inventory or to both, depending on the request.
 */
#include "rewards/AdvertManager.h"

#include <algorithm>
#include <ctime>

#include "frontend/nameSave.h"
#include "frontend/pocketMainMenu.h"
#include "frontend/selectTypesc.h"
#include "platform/engine/Animator.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Input.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/StoredSettings.h"
#include "platform/services/AdvertService.h"
#include "platform/services/AnalyticsService.h"
#include "platform/voxel/LocalInventory.h"
#include "platform/voxel/VoxelWorld.h"

namespace gh {

namespace {

constexpr const char* kFlyTimeKey = "FlyTime";
// Used when nothing is stored yet, so a first reward of 30 seconds stores 60.
constexpr float kFlyTimeDefault = 30;

Animator* AnimatorTagged(Scene& scene, const char* tag) {
    SceneObject* o = scene.FindByTag(tag);
    return o ? o->FindInChildren<Animator>(true) : nullptr;
}

// An empty or expired reference is skipped, so a reward is still granted in a scene that lacks its
// animation.
void SetBoolOn(const Ref<Animator>& anim, const char* name, bool value) {
    if (Animator* a = anim.get()) a->SetBool(name, value);
}

}  // namespace

// CallLater finds its target by name, so each method scheduled that way needs its registration
// here under exactly the same string.
AdvertManager::AdvertManager() {
    RegisterMethod("LoadInterstitial", std::function<void()>([this] { LoadInterstitial(); }));
    RegisterMethod("LoadRewardedAd", std::function<void()>([this] { LoadRewardedAd(); }));
    RegisterMethod("stopAnim", std::function<void()>([this] { stopAnim(); }));
}

// The first instance stays. A later one marks itself before asking for its own destruction, and
// the mark keeps its OnBegin from replacing the service's handlers and its OnRemove from clearing
// the first one's reference.
void AdvertManager::OnCreate() {
    if (_instance.get()) {
        duplicate_ = true;
        runtime().scene().Destroy(&object());
        return;
    }
    _instance = Ref<AdvertManager>(this);
}

void AdvertManager::OnRemove() {
    if (!duplicate_ && _instance.get() == this) _instance = Ref<AdvertManager>();
}

void AdvertManager::OnBegin() {
    if (duplicate_) return;
    runtime().clock().SetTimeScale(1);
    AdvertService& service = AdvertService::Current();
    service.onInitialized = [] {};
    // The key has to be in place before Initialize starts the service.
    service.SetKey(sdkKey);
    service.Initialize();
    InitializeInterstitialAds();
    InitializeRewardedAds();
    // Overwrites whatever the two public fields held before, so a value set earlier from outside
    // does not last past this point.
    flyTimeReward = 30;
    TntReward = 5;
    TakeWorld();
}

void AdvertManager::OnFrame() {
    // A developer's key: charges for the inventory, the stored stock stays as it is.
    if (runtime().input().KeyPressed("Z")) AddTNT(TntReward);
}

// Fills only the pointers that are still null. The methods that need the world call it again,
// since the world may not exist yet when OnBegin runs.
void AdvertManager::TakeWorld() {
    if (!env) env = VoxelWorld::instance();
    if (!localInventory) localInventory = LocalInventory::instance();
}

void AdvertManager::InitializeInterstitialAds() {
    AdvertService& s = AdvertService::Current();
    s.SetHandler(AdvertKind::Interstitial, AdvertEvent::Loaded, [this] { OnInterstitialLoadedEvent(); });
    s.SetHandler(AdvertKind::Interstitial, AdvertEvent::LoadFailed, [this] { OnInterstitialFailedEvent(); });
    s.SetHandler(AdvertKind::Interstitial, AdvertEvent::DisplayFailed,
                 [this] { InterstitialFailedToDisplayEvent(); });
    s.SetHandler(AdvertKind::Interstitial, AdvertEvent::Hidden, [this] { OnInterstitialDismissedEvent(); });
    // Loading comes after the handlers are set, so the outcome of the first load already has a
    // receiver.
    LoadInterstitial();
}

void AdvertManager::InitializeRewardedAds() {
    AdvertService& s = AdvertService::Current();
    s.SetHandler(AdvertKind::Rewarded, AdvertEvent::Loaded, [this] { OnRewardedAdLoadedEvent(); });
    s.SetHandler(AdvertKind::Rewarded, AdvertEvent::LoadFailed, [this] { OnRewardedAdFailedEvent(); });
    s.SetHandler(AdvertKind::Rewarded, AdvertEvent::DisplayFailed,
                 [this] { OnRewardedAdFailedToDisplayEvent(); });
    s.SetHandler(AdvertKind::Rewarded, AdvertEvent::Displayed, [] {});
    s.SetHandler(AdvertKind::Rewarded, AdvertEvent::Clicked, [] {});
    s.SetHandler(AdvertKind::Rewarded, AdvertEvent::Hidden, [this] { OnRewardedAdDismissedEvent(); });
    s.SetHandler(AdvertKind::Rewarded, AdvertEvent::RewardReceived,
                 [this] { OnRewardedAdReceivedRewardEvent(); });
    LoadRewardedAd();
}

void AdvertManager::LoadInterstitial() {
    AdvertService::Current().Load(AdvertKind::Interstitial, interstitialAdUnitId);
}

void AdvertManager::LoadRewardedAd() {
    AdvertService::Current().Load(AdvertKind::Rewarded, rewardedAdUnitId);
}

float AdvertManager::RetryDelay() const {
    // The failure handlers raise retryAttempt before asking, so the first failure waits 1 << 1 = 2
    // seconds. The cap at 6 holds the wait at 64 seconds and keeps the shift in range however long
    // the failures go on. The count is shared by both kinds of advert.
    return float(1 << std::min(6, retryAttempt));
}

void AdvertManager::OnInterstitialLoadedEvent() {
    retryAttempt = 0;
}

void AdvertManager::OnInterstitialFailedEvent() {
    ++retryAttempt;
    CallLater("LoadInterstitial", RetryDelay());
}

void AdvertManager::OnRewardedAdLoadedEvent() {
    retryAttempt = 0;
}

void AdvertManager::OnRewardedAdFailedEvent() {
    ++retryAttempt;
    CallLater("LoadRewardedAd", RetryDelay());
}

void AdvertManager::ShowRewarded(const std::string& value) {
    AdvertService& s = AdvertService::Current();
    // With no advert ready the request is dropped before time, sound or currentreward is touched,
    // so the game simply goes on.
    if (!s.IsReady(AdvertKind::Rewarded)) return;
    runtime().clock().SetTimeScale(0);
    StopMusic("Pause");
    // Kept until the reward event arrives, where GiveReward compares it with the names it knows.
    currentreward = value;
    s.Show(AdvertKind::Rewarded, rewardedAdUnitId);
}

void AdvertManager::ShowInter(const std::string& value) {
    AdvertService& s = AdvertService::Current();
    if (!s.IsReady(AdvertKind::Interstitial)) return;
    runtime().clock().SetTimeScale(0);
    StopMusic("Pause");
    currentInter = value;
    s.Show(AdvertKind::Interstitial, interstitialAdUnitId);
}

// The stopped list outlives a pause and is emptied only by "Play". A second pause in between adds
// just the sources playing at that moment, so those already stopped are not listed twice. The
// references are checked before use because a source may be destroyed while an advert is on
// screen.
void AdvertManager::StopMusic(const std::string& value) {
    allAudioSources.clear();
    for (AudioSource* source : runtime().scene().FindComponents<AudioSource>(true)) {
        allAudioSources.emplace_back(source);
        if (source->isPlaying()) allAudioSourcesStopped.emplace_back(source);
    }
    if (value == "Play") {
        for (const Ref<AudioSource>& s : allAudioSourcesStopped)
            if (AudioSource* source = s.get()) source->Play();
        allAudioSourcesStopped.clear();
    } else {
        for (const Ref<AudioSource>& s : allAudioSourcesStopped)
            if (AudioSource* source = s.get()) source->Stop();
    }
}

void AdvertManager::OnRewardedAdFailedToDisplayEvent() {
    runtime().clock().SetTimeScale(1);
    LoadRewardedAd();
}

void AdvertManager::OnRewardedAdDismissedEvent() {
    // The sounds stay stopped unless a reward was granted.
    runtime().clock().SetTimeScale(1);
    LoadRewardedAd();
}

void AdvertManager::OnRewardedAdReceivedRewardEvent() {
    GiveReward();
    LoadRewardedAd();
}

void AdvertManager::InterstitialFailedToDisplayEvent() {
    runtime().clock().SetTimeScale(1);
    LoadInterstitial();
}

void AdvertManager::OnInterstitialDismissedEvent() {
    runtime().clock().SetTimeScale(1);
    // This request was made on the way to choosing a character type, so the choice opens only once
    // the advert is closed. Two events go out: the plain name, and the name with its running
    // count, such as characterType3 the third time.
    if (currentInter == "characterType") {
        if (SceneObject* canvas = runtime().scene().Find("selectTypeCanvas"))
            if (auto* select = canvas->GetComponent<selectTypesc>())
                if (SceneObject* panel = select->typePanel.get()) panel->SetActive(true);
        Event("characterType");
        Event("characterType" + std::to_string(Count("characterType")));
    }
    StopMusic("Play");
    LoadInterstitial();
}

std::string AdvertManager::DateTag() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The tm fields count years from 1900 and months from 0, so tm_year 100 and tm_mon 0 become
    // 2000 and 1.
    return std::to_string(tm.tm_year + 1900) + "_" + std::to_string(tm.tm_mon + 1) + "_" +
           std::to_string(tm.tm_mday);
}

void AdvertManager::Event(const std::string& name) {
    AnalyticsService::Current().ProgressionComplete(name);
}

// An absent key counts as 0, so the first call stores and returns 1.
int AdvertManager::Count(const char* key) {
    StoredSettings& settings = runtime().settings();
    int value = settings.GetInt(key, 0) + 1;
    settings.SetInt(key, value);
    return value;
}

// Grants what currentreward names. Whatever the branch, time runs again, the sounds resume and
// stopAnim is scheduled, so a new reward needs only its own branch here.
void AdvertManager::GiveReward() {
    runtime().clock().SetTimeScale(1);
    Scene& scene = runtime().scene();
    // The in-game animators belong to the current scene, so they are looked up at each grant. When
    // a tag is not found, the earlier reference is kept.
    if (Animator* a = AnimatorTagged(scene, "FLYREWARDINGAME")) flyIngameAnim = a;
    if (Animator* a = AnimatorTagged(scene, "TNTREWARDINGAME")) TntIngameAnim = a;
    if (Animator* a = AnimatorTagged(scene, "BOOSTREWARDINGAME")) BoostIngameAnim = a;

    StoredSettings& settings = runtime().settings();
    auto addFly = [&](float seconds) {
        settings.SetFloat(kFlyTimeKey, settings.GetFloat(kFlyTimeKey, kFlyTimeDefault) + seconds);
    };
    auto addStock = [&](int charges) {
        settings.SetInt(
            LocalInventory::kTntStockKey,
            settings.GetInt(LocalInventory::kTntStockKey, LocalInventory::kTntStockDefault) + charges);
    };
    const std::string date = DateTag();
    const std::string& r = currentreward;
    if (r == "FLY" || r == "FLYIngame") {
        addFly(flyTimeReward);
        // Both requests add the same flying time and differ only in which animator shows it.
        SetBoolOn(r == "FLY" ? flyAnim : flyIngameAnim, "FLY", true);
        Event("REWARD_FLY_" + date);
        Event("REWARD_FLY_PP_" + std::to_string(Count("REWARD_FLY_PP")));
    } else if (r == "TNT") {
        // The main menu's reward goes into the stored stock only, while the in-game one below also
        // fills the live inventory.
        addStock(TntReward);
        if (Animator* a = AnimatorTagged(scene, "TNTREWARDMAINMENU")) TntAnim = a;
        SetBoolOn(TntAnim, "TNT", true);
        Event("REWARD_TNT_" + date);
        Event("REWARD_TNT_PP_" + std::to_string(Count("REWARD_TNT_PP")));
        Count("GiveTNT");
    } else if (r == "EntranceBoost") {
        // The boost pays double of both rewards: with 30 and 5 that is 60 seconds of flying and 10
        // charges, the charges going to the stored stock and to the inventory alike.
        addFly(2 * flyTimeReward);
        addStock(2 * TntReward);
        AddTNT(2 * TntReward);
        SetBoolOn(BoostIngameAnim, "Boost", true);
        Event("REWARD_ENTRANCEBOOST_" + date);
        Event("REWARD_ENTRANCEBOOST_PP_" + std::to_string(Count("REWARD_ENTRANCEBOOST_PP")));
    } else if (r == "TNTIngame") {
        addStock(TntReward);
        AddTNT(TntReward);
        SetBoolOn(TntIngameAnim, "TNT", true);
        Event("REWARD_TNT_" + date);
        Event("REWARD_TNT_PP_" + std::to_string(settings.GetInt("REWARD_TNT_PP", 0)));
    } else if (r == "TNTInmenu") {
        addStock(TntReward);
        SetBoolOn(TntIngameAnim, "TNT", true);
    } else if (r == "GOLD") {
        // The running total is changed first and then stored, so the setting and coinCount agree.
        pocketMainMenu::coinCount = pocketMainMenu::coinCount + 50;
        settings.SetInt(pocketMainMenu::kCoinKey, pocketMainMenu::coinCount);
    } else if (r == "NAMECHANGE") {
        if (SceneObject* info = scene.Find("UserInfo"))
            if (auto* names = info->GetComponent<nameSave>()) names->nameChange();
    } else {
        LogWarning("rewarded advert for an unknown request '" + r + "': nothing granted");
    }
    // The animation flags set above stay on for two seconds, then stopAnim clears the in-game
    // ones.
    CallLater("stopAnim", 2);
    StopMusic("Play");
}

void AdvertManager::ContinueGame() {
    // The health component belongs to the local player: the object the voxel world follows.
    TakeWorld();
    if (!env) return;
    if (SceneObject* player = env->followedObject.get()) player->CallOnObject("Restart", {}, false);
}

// Does nothing without a world, an inventory or a known TNT item. The stored stock is not touched
// here, so a caller that wants the charges to last must add them there as well.
void AdvertManager::AddTNT(int give) {
    TakeWorld();
    if (!env || !localInventory) return;
    if (const ItemDef* tnt = env->FindItem(LocalInventory::kTntItem))
        localInventory->AddItem(tnt, float(give));
}

void AdvertManager::stopAnim() {
    SetBoolOn(TntIngameAnim, "TNT", false);
    SetBoolOn(flyIngameAnim, "FLY", false);
}

}  // namespace gh
