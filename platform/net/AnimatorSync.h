#pragma once
// Carries an Animator's float, int and bool parameters and its triggers to the other peers, from
// the server (creatures) or from the owner through the server (players). The server sends new
// parameters at once to clients whose player is within the view distance, and keeps them in one
// replicated byte field written at most once per far interval, which every client and late joiner
// gets. Triggers are events, sent only to clients within the view distance.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/engine/Animator.h"
#include "platform/net/NetComponent.h"
#include "platform/net/StreamViewers.h"

namespace gh {

class AnimatorSync : public NetComponent {
public:
    // Settings.
    Animator* animator = nullptr;  // null: the first Animator on the object or its children
    bool fromOwner = false;        // the owning client drives it
    float sendInterval = 0.1f;     // seconds between parameter updates
    float farInterval = 1.0f;      // seconds between updates of the field every client gets

    // Triggers go to every copy; only the copy that drives the animator may set them.
    void SetTrigger(int hash);
    void SetTrigger(std::string_view name) { SetTrigger(Animator::ParamId(name)); }
    void ResetTrigger(int hash);
    void ResetTrigger(std::string_view name) { ResetTrigger(Animator::ParamId(name)); }

    bool isSource() const;

    void OnCreate() override;
    void OnAfterFrame() override;
    bool OnStreamMessage(Connection& from, NetReader& r, bool atServer) override;

private:
    Replicated<Bytes> parameters{this, Bytes{}, &AnimatorSync::OnParametersChanged};

    Animator* Target();
    Bytes Pack();
    // False when the bytes are malformed or name parameters of another kind.
    bool Apply(const Bytes& packed);
    void OnParametersChanged(const Bytes& previous, const Bytes& next);
    void SendTrigger(int hash, bool reset, const Connection* skip);
    // The driving copy's parameters, when they changed: kept (server) or sent up (owner).
    void TakeOwnParameters(double now);
    // Server: takes new parameters and sends them on by distance.
    void SetLatest(Bytes packed);
    void SendToClients(double now);

    double lastSend_ = -1e9;
    Bytes lastSent_;
    Bytes latest_;
    uint64_t version_ = 0;
    double lastField_ = -1e9;
    double lastDistribution_ = -1e9;
    StreamViewers viewers_;
};

}  // namespace gh
