/*
 * Keeps one transform in step across peers, with the peer's role deciding which hook does the
 * work. On a source, OnAfterFrame compares the target with the pose last taken; the server stores
 * a change as a numbered state for the rounds, an owning client writes it to the server. Snapshots
 * from elsewhere pass through AddSnapshot into one buffer ordered by the sender's clock, which
 * OnFrame plays back with a delay. An owner's snapshot accepted on the server also becomes its
 * state. Both hooks pause when idle, so new work has to wake them.
 */
#include "platform/net/TransformSync.h"

#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/CompactTransform.h"
#include "platform/net/Connection.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/TransformRounds.h"

namespace gh {

namespace {
// At the default interval of 0.05 s, 32 snapshots span about 1.5 s, far more than the 0.1 s delay
// needs.
constexpr size_t kMaxSnapshots = 32;
// Shares the head byte with the form bits, so it must stay outside kFormBits.
constexpr uint8_t kRest = 0x10;
}  // namespace

double TransformSync::Now() {
    Runtime* rt = Runtime::CurrentOrNull();
    return rt ? rt->clock().realTime() : 0;
}

Transform& TransformSync::Target() const {
    return target ? *target : transform();
}

// An object set to fromOwner still has the server as its source while it has no owner or its owner
// is local.
bool TransformSync::isSource() const {
    if (isServer()) {
        Connection* owner = ownerConnection();
        return !fromOwner || !owner || owner->isLocal();
    }
    return isClient() && fromOwner && isOwnerCopy();
}

void TransformSync::OnStartServer() {
    NetworkManager* m = NetworkManager::Instance();
    // rounds_ doubles as the mark of being registered, so a second start adds nothing twice.
    if (!m || rounds_) return;
    rounds_ = &m->server().transformRounds();
    rounds_->Add(*this);
}

void TransformSync::OnStopServer() {
    if (rounds_) rounds_->Remove(*this);
    rounds_ = nullptr;
}

void TransformSync::OnRemove() {
    OnStopServer();
}

void TransformSync::OnIdentityChanged() {
    PauseAfterFrameHook(false);
}

void TransformSync::OnAfterFrame() {
    if (networkId() == 0 || !isSource()) {
        if (hearsIdentity()) PauseAfterFrameHook(true);
        return;
    }
    const double now = Now();
    if (isServer()) {
        TakeServerState(now);
        // While moving_ is set the hook must keep running even if the transform is still: rest is
        // only declared after a whole sendInterval without change.
        if (!moving_) object().scene().PauseUntilTouched(*this, Target(), false, true);
    } else if (now - lastSend_ >= double(sendInterval)) {
        SendOwnState(now);
    }
}

// The comparison is with the pose last taken, not last looked at, so slow drift adds up: steps of
// 0.0004 pass the 0.001 threshold at the third.
bool TransformSync::MovedSinceTaken() {
    const Transform& t = Target();
    if (&t == lookedAt_ && t.poseChanged() == lookedMark_) return false;
    lookedAt_ = &t;
    lookedMark_ = t.poseChanged();
    return glm::length(t.localPosition() - lastPosition_) > positionThreshold ||
           math::Angle(t.localRotation(), lastRotation_) > rotationThreshold;
}

void TransformSync::Take(const Transform& t) {
    lastPosition_ = t.localPosition();
    lastRotation_ = t.localRotation();
}

void TransformSync::TakeServerState(double now) {
    if (MovedSinceTaken()) {
        Take(Target());
        moving_ = true;
        lastChange_ = now;
        SetState({now, lastPosition_, lastRotation_}, false);
    } else if (moving_ && now - lastChange_ >= double(sendInterval)) {
        // It came to rest: once more, reliably.
        moving_ = false;
        SetState({now, lastPosition_, lastRotation_}, true);
    }
}

void TransformSync::SendOwnState(double now) {
    const bool changed = MovedSinceTaken();
    // Returning before lastSend_ is set lets the first movement after a long rest go out at once.
    if (!changed && !moving_) return;
    const bool rest = !changed;  // it came to rest: once more, reliably
    moving_ = changed;
    lastSend_ = now;
    Take(Target());
    NetWriter w;
    BeginStream(w);
    WriteOwnerSnapshot(w, now, lastPosition_, lastRotation_, rest);
    SendStreamToServer(w, rest ? Channel::Reliable : Channel::Unreliable);
}

void TransformSync::WriteOwnerSnapshot(NetWriter& w, double time, const Vec3& position, const Quat& rotation,
                                       bool rest) {
    const CompactTransform::Quantised q = CompactTransform::Quantise(position, rotation);
    w.WriteU8(uint8_t(q.forms | (rest ? kRest : 0)));
    w.Write(time);
    CompactTransform::Write(w, q);
}

void TransformSync::SetState(const Snapshot& s, bool rest) {
    state_ = s;
    stateAtRest_ = rest;
    // Outside the rounds the number still grows, which keeps hasState() true.
    version_ = rounds_ ? rounds_->NextVersion() : version_ + 1;
}

bool TransformSync::OnStreamMessage(Connection& from, NetReader& r, bool atServer) {
    // Clients get transforms in rounds only.
    if (!atServer) return false;
    uint8_t head = 0;
    Snapshot s{};
    r.Read(head);
    r.Read(s.time);
    if (r.failed() || (head & ~(CompactTransform::kFormBits | kRest))) return false;
    if (!CompactTransform::Read(r, head & CompactTransform::kFormBits, s.position, s.rotation) || !r.atEnd())
        return false;
    if (!fromOwner || ownerConnection() != &from) {
        LogWarning("refused a transform of '" + object().name() + "' from " + from.Describe() +
                   ": it does not move the object");
        // The message was well formed, only not allowed, so it counts as handled, unlike the
        // unreadable ones above.
        return true;
    }
    // Only the latest state goes on, at the server's own rate: a burst of snapshots from one
    // client never becomes a burst to every other. Its time goes on the server's clock.
    if (AddSnapshot(s)) {
        Snapshot latest = buffer_.back();
        // offset_ is the sender's clock minus ours: a state stamped 105 with an offset of 5
        // becomes 100.
        latest.time -= offset_;
        SetState(latest, head & kRest);
    }
    return true;
}

void TransformSync::TakeRoundSnapshot(double time, const Vec3& position, const Quat& rotation) {
    // The server's buffer runs on the owner's clock; a round's server time would mix two clocks in
    // it.
    if (!isSource() && !isServer()) AddSnapshot({time, position, rotation});
}

bool TransformSync::AddSnapshot(const Snapshot& s) {
    // Written as a negation so that NaN is refused too. Strictly rising times also keep OnFrame
    // from dividing by zero.
    if (!(s.time > newest_)) return false;  // older than what we have: the channels may cross
    double seen = s.time - Now();
    // Follow the sender's clock; a jump (a new sender, a long stall) resets it.
    if (!std::isfinite(s.time) || !std::isfinite(s.position.x) || !std::isfinite(s.position.y) ||
        !std::isfinite(s.position.z))
        return false;
    // With an offset of 5.0, a seen 5.2 moves it to 5.02, smoothing jitter, while 6.5 is taken
    // over whole.
    if (!haveOffset_ || std::abs(seen - offset_) > 1.0)
        offset_ = seen;
    else
        offset_ += (seen - offset_) * 0.1;
    haveOffset_ = true;
    Quat q = glm::normalize(s.rotation);
    if (!std::isfinite(q.x) || !std::isfinite(q.w)) q = math::Identity();
    newest_ = s.time;
    buffer_.push_back({s.time, s.position, q});
    while (buffer_.size() > kMaxSnapshots) buffer_.pop_front();
    PauseFrameHook(false);
    return true;
}

void TransformSync::OnFrame() {
    // Nothing to follow: no frames until a snapshot comes.
    if (buffer_.empty() || isSource()) {
        PauseFrameHook(true);
        return;
    }
    // In the sender's time: now 100, offset 5 and delay 0.1 give 104.9.
    double renderTime = Now() + offset_ - double(interpolationDelay);
    Transform& t = Target();
    // Drop snapshots that lie wholly behind the one in use.
    while (buffer_.size() > 2 && buffer_[1].time <= renderTime) buffer_.pop_front();
    const Snapshot& a = buffer_.front();
    // With one snapshot, or before the oldest, the pose is held, not extrapolated.
    if (buffer_.size() == 1 || renderTime <= a.time) {
        t.SetLocalPosition(a.position);
        t.SetLocalRotation(a.rotation);
        if (buffer_.size() == 1) object().scene().PauseUntilTouched(*this, t, true, false);
        return;
    }
    const Snapshot& b = buffer_[1];
    if (renderTime >= b.time) {
        t.SetLocalPosition(b.position);
        t.SetLocalRotation(b.rotation);
        // The newest shown: the frames after it would only show it again.
        if (buffer_.size() == 2) object().scene().PauseUntilTouched(*this, t, true, false);
        return;
    }
    // Strictly between 0 and 1 after the returns above: from 104.85 to 104.90, a render time of
    // 104.88 gives 0.6.
    float k = float((renderTime - a.time) / (b.time - a.time));
    t.SetLocalPosition(glm::mix(a.position, b.position, k));
    t.SetLocalRotation(math::Slerp(a.rotation, b.rotation, k));
}

}  // namespace gh
