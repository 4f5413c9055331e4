#pragma once
// The desktop build's own adverts: a unit loads in half a second, and showing one puts a
// full-screen card over the game for a few seconds; then a rewarded advert pays its reward and
// both kinds report that they were hidden. A headless runtime keeps the card in its scene too.
#include <string>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/services/AdvertProvider.h"

namespace gh {

class Runtime;

class DesktopAdvertProvider : public AdvertProvider {
public:
    static constexpr double kLoadSeconds = 0.5;
    static constexpr double kShowSeconds = 3;
    static constexpr const char* kCardName = "AdvertCard";

    explicit DesktopAdvertProvider(Runtime& runtime) : runtime_(runtime) {}

    void Initialize(const std::string& key) override;
    void Load(AdvertKind kind, const std::string& unitId) override;
    void Show(AdvertKind kind, const std::string& unitId) override;
    void Step(double realNow) override;

private:
    void ShowCard(AdvertKind kind);

    Runtime& runtime_;
    ObjectHandle card_;
    double cardUntil_ = 0;
};

}  // namespace gh
