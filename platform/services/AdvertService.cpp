/*
 * Passes the game's load and show requests to the provider and turns the events it reports into a
 * ready flag for each advert kind and calls to the game's handlers. The provider is stepped from a
 * frame hook with real time, and its events come back through the report callback into Received. A
 * kind becomes ready with its Loaded event and stays so until a Load, a Show, a LoadFailed or a
 * change of provider.
 */
#include "platform/services/AdvertService.h"

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/services/DesktopAdvertProvider.h"

namespace gh {

AdvertService::AdvertService(Runtime& runtime) : runtime_(runtime) {
    SetProvider(std::make_unique<DesktopAdvertProvider>(runtime));
    hook_ =
        runtime_.AddFrameHook(FramePhase::Receive, [this] { provider_->Step(runtime_.clock().realTime()); });
}

// The runtime drops its frame hooks before its per-runtime values, so nothing is left to undo.
AdvertService::~AdvertService() = default;

AdvertService& AdvertService::Current() {
    std::shared_ptr<AdvertService>& service = current_.get();
    if (!service) service = std::make_shared<AdvertService>(Runtime::Current());
    return *service;
}

void AdvertService::SetProvider(std::unique_ptr<AdvertProvider> provider) {
    provider_ = std::move(provider);
    provider_->report = [this](AdvertKind kind, AdvertEvent event) { Received(kind, event); };
    // Whatever the old provider had loaded went with it, while the key and the handlers stay.
    ready_ = {false, false};
}

void AdvertService::Initialize() {
    if (key_.empty()) LogWarning("advertising service initialised without a key");
    provider_->Initialize(key_);
}

void AdvertService::Load(AdvertKind kind, const std::string& unitId) {
    ready_[Index(kind)] = false;
    provider_->Load(kind, unitId);
}

void AdvertService::Show(AdvertKind kind, const std::string& unitId) {
    if (!IsReady(kind)) return;
    // An advert is shown once; the next one has to be loaded.
    ready_[Index(kind)] = false;
    provider_->Show(kind, unitId);
}

void AdvertService::SetHandler(AdvertKind kind, AdvertEvent event, std::function<void()> handler) {
    handlers_[Index(kind)][size_t(event)] = std::move(handler);
}

void AdvertService::Received(AdvertKind kind, AdvertEvent event) {
    // This event concerns the whole service, so its kind is ignored and the handler table is not
    // consulted.
    if (event == AdvertEvent::Initialized) {
        initialized_ = true;
        if (onInitialized) onInitialized();
        return;
    }
    // The flag changes before the handler runs, so a handler for Loaded can call Show at once.
    if (event == AdvertEvent::Loaded) ready_[Index(kind)] = true;
    if (event == AdvertEvent::LoadFailed) ready_[Index(kind)] = false;
    // A copy: the handler may replace itself.
    std::function<void()> handler = handlers_[Index(kind)][size_t(event)];
    if (handler) handler();
}

}  // namespace gh
