#include "platform/net/TransformSync.h"

#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/Connection.h"
#include "platform/net/NetObject.h"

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
    if (!isSource() || networkId() == 0) return;
    double now = Now();
    if (now - lastSend_ < double(sendInterval)) return;
    const Transform& t = Target();
    bool changed = glm::length(t.localPosition() - lastPosition_) > positionThreshold ||
                   math::Angle(t.localRotation(), lastRotation_) > rotationThreshold;
    if (changed) {
        Send(false);
        moving_ = true;
    } else if (moving_) {
        Send(true);
        moving_ = false;
    } else {
        return;
    }
    lastSend_ = now;
    lastPosition_ = t.localPosition();
    lastRotation_ = t.localRotation();
}

void TransformSync::Send(bool rest) {
    NetWriter w;
    BeginStream(w);
    w.Write(Now());
    w.Write(uint8_t(rest ? kRest : 0));
    w.Write(Target().localPosition());
    w.Write(Target().localRotation());
    Channel channel = rest ? Channel::Reliable : Channel::Unreliable;
    if (isServer())
        SendStreamToClients(w, channel, nullptr);
    else
        SendStreamToServer(w, channel);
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
        AddSnapshot(s);
        // Pass it on to everyone but its sender.
        NetWriter w;
        BeginStream(w);
        w.Write(s.time);
        w.Write(flags);
        w.Write(s.position);
        w.Write(s.rotation);
        SendStreamToClients(w, flags & kRest ? Channel::Reliable : Channel::Unreliable, &from);
        return true;
    }
    if (!isSource() && !isServer()) AddSnapshot(s);
    return true;
}

void TransformSync::AddSnapshot(const Snapshot& s) {
    if (!(s.time > newest_)) return;  // older than what we have: the channels may cross
    double seen = s.time - Now();
    // Follow the sender's clock; a jump (a new sender, a long stall) resets it.
    if (!std::isfinite(s.time) || !std::isfinite(s.position.x) || !std::isfinite(s.position.y) ||
        !std::isfinite(s.position.z))
        return;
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
