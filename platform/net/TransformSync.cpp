#include "platform/net/TransformSync.h"

#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/Connection.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetworkManager.h"

namespace gh {

namespace {
constexpr size_t kMaxSnapshots = 32;
constexpr uint8_t kRest = 1;
}  // namespace

double TransformSync::Now() {
    Runtime* rt = Runtime::CurrentOrNull();
    return rt ? rt->clock().realTime() : 0;
}

Transform& TransformSync::Target() const {
    return target ? *target : transform();
}

bool TransformSync::isSource() const {
    if (isServer()) {
        Connection* owner = ownerConnection();
        return !fromOwner || !owner || owner->isLocal();
    }
    return isClient() && fromOwner && isOwnerCopy();
}

void TransformSync::OnAfterFrame() {
    if (networkId() == 0) return;
    const double now = Now();
    if (isSource() && now - lastSend_ >= double(sendInterval)) TakeOwnState(now);
    if (isServer()) SendToClients(now);
}

bool TransformSync::TakeOwnState(double now) {
    const Transform& t = Target();
    bool changed = glm::length(t.localPosition() - lastPosition_) > positionThreshold ||
                   math::Angle(t.localRotation(), lastRotation_) > rotationThreshold;
    if (!changed && !moving_) return false;
    const bool rest = !changed;  // it came to rest: once more, reliably
    moving_ = changed;
    lastSend_ = now;
    lastPosition_ = t.localPosition();
    lastRotation_ = t.localRotation();
    const Snapshot s{now, lastPosition_, lastRotation_};
    if (isServer()) {
        SetState(s, rest);
        return true;
    }
    state_ = s;
    stateAtRest_ = rest;
    NetWriter w;
    BeginStream(w);
    WriteState(w);
    SendStreamToServer(w, rest ? Channel::Reliable : Channel::Unreliable);
    return true;
}

void TransformSync::SetState(const Snapshot& s, bool rest) {
    state_ = s;
    stateAtRest_ = rest;
    ++version_;
}

void TransformSync::WriteState(NetWriter& w) const {
    w.Write(state_.time);
    w.Write(uint8_t(stateAtRest_ ? kRest : 0));
    w.Write(state_.position);
    w.Write(state_.rotation);
}

void TransformSync::SendToClients(double now) {
    if (version_ == 0) return;
    NetworkManager* m = NetworkManager::Instance();
    if (!m || !m->server().active()) return;
    NetWriter w;
    bool written = false;
    viewers_.Distribute(m->server().connections(), version_, transform().position(), m->settings.viewDistance,
                        fromOwner ? ownerConnection() : nullptr, now, double(sendInterval),
                        double(farInterval), [&](Connection& conn) {
                            if (!written) {
                                BeginStream(w);
                                WriteState(w);
                                written = true;
                            }
                            SendStreamToClient(conn, w,
                                               stateAtRest_ ? Channel::Reliable : Channel::Unreliable);
                        });
}

bool TransformSync::OnStreamMessage(Connection& from, NetReader& r, bool atServer) {
    Snapshot s{};
    uint8_t flags = 0;
    r.Read(s.time);
    r.Read(flags);
    r.Read(s.position);
    r.Read(s.rotation);
    if (r.failed() || !r.atEnd() || flags > kRest) return false;
    if (atServer) {
        if (!fromOwner || ownerConnection() != &from) {
            LogWarning("refused a transform of '" + object().name() + "' from " + from.Describe() +
                       ": it does not move the object");
            return true;
        }
        // Only the latest state goes on, at the server's own rate: a burst of snapshots from
        // one client never becomes a burst to every other.
        if (AddSnapshot(s)) SetState(buffer_.back(), flags & kRest);
        return true;
    }
    if (!isSource() && !isServer()) AddSnapshot(s);
    return true;
}

bool TransformSync::AddSnapshot(const Snapshot& s) {
    if (!(s.time > newest_)) return false;  // older than what we have: the channels may cross
    double seen = s.time - Now();
    // Follow the sender's clock; a jump (a new sender, a long stall) resets it.
    if (!std::isfinite(s.time) || !std::isfinite(s.position.x) || !std::isfinite(s.position.y) ||
        !std::isfinite(s.position.z))
        return false;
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
    return true;
}

void TransformSync::OnFrame() {
    if (buffer_.empty() || isSource()) return;
    double renderTime = Now() + offset_ - double(interpolationDelay);
    Transform& t = Target();
    // Drop snapshots that lie wholly behind the one in use.
    while (buffer_.size() > 2 && buffer_[1].time <= renderTime) buffer_.pop_front();
    const Snapshot& a = buffer_.front();
    if (buffer_.size() == 1 || renderTime <= a.time) {
        t.SetLocalPosition(a.position);
        t.SetLocalRotation(a.rotation);
        return;
    }
    const Snapshot& b = buffer_[1];
    if (renderTime >= b.time) {
        t.SetLocalPosition(b.position);
        t.SetLocalRotation(b.rotation);
        return;
    }
    float k = float((renderTime - a.time) / (b.time - a.time));
    t.SetLocalPosition(glm::mix(a.position, b.position, k));
    t.SetLocalRotation(math::Slerp(a.rotation, b.rotation, k));
}

}  // namespace gh
