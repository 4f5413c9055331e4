#pragma once
// The advertising service of a runtime: one interstitial and one rewarded unit, each loaded,
// checked for readiness and shown; what the provider reports reaches the handlers the game set.
// The desktop provider serves by default; tests put a scripted one in its place.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/PerRuntime.h"
#include "platform/services/AdvertProvider.h"

namespace gh {

class Runtime;

class AdvertService {
public:
    explicit AdvertService(Runtime& runtime);
    ~AdvertService();
    AdvertService(const AdvertService&) = delete;
    AdvertService& operator=(const AdvertService&) = delete;

    // The current runtime's service, made on first use.
    static AdvertService& Current();

    void SetProvider(std::unique_ptr<AdvertProvider> provider);
    AdvertProvider& provider() { return *provider_; }

    void SetKey(std::string key) { key_ = std::move(key); }
    void Initialize();
    bool initialized() const { return initialized_; }
    void Load(AdvertKind kind, const std::string& unitId);
    bool IsReady(AdvertKind kind) const { return ready_[Index(kind)]; }
    // Shows a loaded advert; does nothing when none is ready.
    void Show(AdvertKind kind, const std::string& unitId);

    // One handler for each kind and event; setting one again replaces it.
    void SetHandler(AdvertKind kind, AdvertEvent event, std::function<void()> handler);
    std::function<void()> onInitialized;

private:
    static size_t Index(AdvertKind kind) { return kind == AdvertKind::Rewarded ? 1 : 0; }
    void Received(AdvertKind kind, AdvertEvent event);

    Runtime& runtime_;
    std::unique_ptr<AdvertProvider> provider_;
    std::string key_;
    bool initialized_ = false;
    std::array<bool, 2> ready_{false, false};
    std::array<std::array<std::function<void()>, 8>, 2> handlers_;
    int hook_ = 0;

    static inline PerRuntime<std::shared_ptr<AdvertService>> current_{};
};

}  // namespace gh
