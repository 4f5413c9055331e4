#pragma once
// Carries an Animator's float, int and bool parameters and its triggers to the other peers, from
// the server (creatures) or from the owner through the server (players). The server keeps the
// latest value of each parameter with the version at which it last changed, and sends each
// client only the parameters that changed since what it got last: at once to clients whose
// player is within the view distance, at most once per far interval to the others. Late joiners
// get every parameter in the full state. Triggers are events, sent only to clients within the
// view distance.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/engine/Animator.h"
#include "platform/engine/Handle.h"
#include "platform/net/NetComponent.h"
#include "platform/net/StreamViewers.h"

namespace gh {

class AnimatorSync : public NetComponent {
public:
    AnimatorSync();

    // Settings.
    Animator* animator = nullptr;  // null: the first Animator on the object or its children
    bool fromOwner = false;        // the owning client drives it
    float sendInterval = 0.1f;     // seconds between parameter updates
    float farInterval = 1.0f;      // seconds between updates to clients beyond the view distance

    // Triggers go to every copy; only the copy that drives the animator may set them.
    void SetTrigger(int hash);
    void SetTrigger(std::string_view name) { SetTrigger(Animator::ParamId(name)); }
    void ResetTrigger(int hash);
    void ResetTrigger(std::string_view name) { ResetTrigger(Animator::ParamId(name)); }

    bool isSource() const;

    void OnCreate() override;
    void OnRemove() override;
    // On the server it leaves the after-frame phase while every client holds the latest
    // parameters and the animator's did not move; a copy that neither drives nor serves leaves
    // it until the server or client side changes it.
    void OnAfterFrame() override;
    bool OnStreamMessage(Connection& from, NetReader& r, bool atServer) override;

    // One parameter as it travels: its hash, its kind (float, int, bool) and its value's bits.
    struct Value {
        int32_t hash = 0;
        uint8_t kind = 0;
        uint32_t bits = 0;
        bool operator==(const Value&) const = default;
    };
    // A count and the values, each a hash, a kind byte and four bytes (one for a bool).
    static void WriteValues(NetWriter& w, std::span<const Value> values);
    // False when the values are malformed; nothing is kept then.
    static bool ReadValues(NetReader& r, std::vector<Value>& out);

protected:
    void OnIdentityChanged() override;

private:
    // Every parameter, as the full state carries it to late joiners.
    Replicated<Bytes> parameters{this, Bytes{}, &AnimatorSync::OnParametersChanged};

    Animator* Target();
    std::vector<Value> ReadAnimator();
    void Apply(const std::vector<Value>& values);
    void OnParametersChanged(const Bytes& previous, const Bytes& next);
    void SendTrigger(int hash, bool reset, const Connection* skip);
    // The driving copy's parameters, when they changed: kept (server) or sent up (owner).
    void TakeOwnParameters(double now);
    // Server: takes a whole set of parameters; the ones that differ make a new version.
    void SetLatest(const std::vector<Value>& values);
    void SendToClients(double now);
    // Nothing is due until the animator's values or the held ones change.
    bool Settled();
    // Has the animator wake this sync when its values change; false when another watches it.
    bool WatchAnimator();

    struct Held {
        Value value;
        uint64_t changedAt = 0;  // the version that brought this value
    };
    double lastSend_ = -1e9;
    std::vector<Value> lastTaken_;
    // The animator read last and its count of value changes then: unchanged, nothing is read.
    const Animator* takenFrom_ = nullptr;
    uint64_t takenChanges_ = 0;
    uint64_t everyoneHas_ = 0;  // a version every client holds: nothing to distribute
    std::vector<Held> held_;
    uint64_t version_ = 0;
    double lastDistribution_ = -1e9;
    StreamViewers viewers_;
    Ref<Animator> watched_;  // the animator whose value changes resume the after-frame hook
};

}  // namespace gh
