/*
 * Copies animator parameters and triggers from the copy that drives the object to the others.
 * After each frame the driving copy reads its animator; an owning client streams the values to the
 * server, and the server merges them into held_ under a new version and distributes what each
 * client lacks. Incoming streams end in Apply or in the animator's trigger calls, and the server
 * passes them on. When nothing is due the after-frame hook pauses, and a new version, an identity
 * change or the watched animator's callback resumes it.
 */
#include "platform/net/AnimatorSync.h"

#include <algorithm>
#include <bit>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/Connection.h"
#include "platform/net/NetworkManager.h"

namespace gh {

namespace {
// The first byte of each stream message. OnStreamMessage refuses anything above kReset, so a new
// kind must also be let through there.
constexpr uint8_t kParameters = 0, kTrigger = 1, kReset = 2;
// The kind byte of a value; it decides how many bytes follow, so ReadValues must know each kind
// that WriteValues can write.
constexpr uint8_t kFloat = 0, kInt = 1, kBool = 2;
}  // namespace

AnimatorSync::AnimatorSync() {
    // Its changes go out as streams, by distance; the field only serves spawns and late joiners.
    KeepOutOfChanges(parameters);
}

void AnimatorSync::OnCreate() {
    Target();
}

// The animator found is kept in the public field; while none is found, each call searches again.
Animator* AnimatorSync::Target() {
    if (!animator) animator = object().FindInChildren<Animator>(true);
    return animator;
}

// On the server this copy drives unless a remote client owns an object with fromOwner set. A host
// takes this branch too, so its own local player counts as driven here. A plain client drives only
// its own copy, and only with fromOwner.
bool AnimatorSync::isSource() const {
    if (isServer()) {
        Connection* owner = ownerConnection();
        return !fromOwner || !owner || owner->isLocal();
    }
    return isClient() && fromOwner && isOwnerCopy();
}

void AnimatorSync::WriteValues(NetWriter& w, std::span<const Value> values) {
    w.Write(uint16_t(values.size()));
    for (const Value& v : values) {
        w.Write(v.hash);
        w.Write(v.kind);
        if (v.kind == kBool)
            w.Write(v.bits != 0);
        else
            w.Write(v.bits);
    }
}

bool AnimatorSync::ReadValues(NetReader& r, std::vector<Value>& out) {
    out.clear();
    uint16_t count = 0;
    if (!r.Read(count)) return false;
    // Each value takes at least six bytes: a count the payload cannot hold is refused unread.
    if (size_t(count) * 6 > r.remaining()) {
        r.Fail();
        return false;
    }
    // The check above bounds this reservation by the payload: with 60 bytes left, a count above 10
    // has already been refused.
    out.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        Value v;
        if (!r.Read(v.hash) || !r.Read(v.kind)) return false;
        if (v.kind == kBool) {
            bool b = false;
            if (!r.Read(b)) return false;
            v.bits = b;
        } else if (v.kind == kFloat || v.kind == kInt) {
            if (!r.Read(v.bits)) return false;
        } else {
            r.Fail();
            return false;
        }
        out.push_back(v);
    }
    return true;
}

std::vector<AnimatorSync::Value> AnimatorSync::ReadAnimator() {
    std::vector<Value> out;
    Animator* a = Target();
    if (!a) return out;
    for (const auto& p : a->parameters()) {
        switch (p.type) {
            case AnimatorParameterType::Float:
                // Floats travel and are compared as raw bits, so 0.0 and -0.0 count as different,
                // and a NaN with the same bits counts as unchanged.
                out.push_back({int32_t(p.hash), kFloat, std::bit_cast<uint32_t>(p.floatValue)});
                break;
            case AnimatorParameterType::Int:
                out.push_back({int32_t(p.hash), kInt, uint32_t(p.intValue)});
                break;
            case AnimatorParameterType::Bool:
                out.push_back({int32_t(p.hash), kBool, p.boolValue ? 1u : 0u});
                break;
            case AnimatorParameterType::Trigger:
                // Triggers are events without a lasting value; SendTrigger carries them instead.
                break;
        }
    }
    return out;
}

void AnimatorSync::Apply(const std::vector<Value>& values) {
    Animator* a = Target();
    if (!a) return;
    for (const Value& v : values) {
        // A parameter this animator does not have is passed over, and the rest are still applied.
        if (!a->HasParameter(v.hash)) continue;
        if (v.kind == kFloat)
            a->SetFloat(v.hash, std::bit_cast<float>(v.bits));
        else if (v.kind == kInt)
            a->SetInt(v.hash, int32_t(v.bits));
        else
            a->SetBool(v.hash, v.bits != 0);
    }
}

void AnimatorSync::OnParametersChanged(const Bytes&, const Bytes& next) {
    // The copy that drives the animator, and the server that wrote the field, hold these already.
    if (isSource() || isServer() || next.empty()) return;
    NetReader r(next);
    std::vector<Value> values;
    if (!ReadValues(r, values) || !r.atEnd()) {
        LogWarning("malformed animator parameters for '" + object().name() + "'");
        return;
    }
    Apply(values);
}

// The callback set by WatchAnimator captures this, so it must be cleared before this component
// goes away.
void AnimatorSync::OnRemove() {
    if (Animator* a = watched_.get()) a->onValueChange = nullptr;
    watched_ = Ref<Animator>();
}

// A new owner or role can turn an idle copy into the driving one, so the hook must run again to
// find out.
void AnimatorSync::OnIdentityChanged() {
    PauseAfterFrameHook(false);
}

void AnimatorSync::OnAfterFrame() {
    if (networkId() == 0 || (!isSource() && !isServer())) {
        if (hearsIdentity()) PauseAfterFrameHook(true);
        return;
    }
    const double now = runtime().clock().realTime();
    // Taken before the distribution below, so on the server a change can leave in the same frame.
    // An owning client stops after this step.
    if (isSource() && now - lastSend_ >= double(sendInterval)) TakeOwnParameters(now);
    if (!isServer()) return;
    SendToClients(now);
    // The animator is watched only once nothing is due. If the watch cannot be set, the hook stays
    // active and keeps polling.
    if (hearsIdentity() && Settled() && WatchAnimator()) PauseAfterFrameHook(true);
}

// Version 0 means no value was ever held, so there is nothing to distribute. A server that does
// not drive the object needs no look at the animator.
bool AnimatorSync::Settled() {
    if (version_ != 0 && version_ != everyoneHas_) return false;
    if (!isSource()) return true;
    const Animator* a = Target();
    // A driving copy without an animator is not settled, so it goes on looking for one.
    return a && a == takenFrom_ && a->valueChanges() == takenChanges_;
}

bool AnimatorSync::WatchAnimator() {
    Animator* a = Target();
    if (!a) return true;  // values come from the owner alone: held ones wake it
    if (watched_.get() == a) return true;
    // The animator has one callback slot, and a listener already in it is left in place.
    if (a->onValueChange) return false;
    if (Animator* old = watched_.get()) old->onValueChange = nullptr;
    a->onValueChange = [this] { PauseAfterFrameHook(false); };
    watched_ = a;
    return true;
}

void AnimatorSync::TakeOwnParameters(double now) {
    const Animator* a = Target();
    // The change counter spares reading every parameter. The pointer is compared too, because
    // another animator has a counter of its own.
    if (a && a == takenFrom_ && a->valueChanges() == takenChanges_) return;
    std::vector<Value> values = ReadAnimator();
    takenFrom_ = a;
    if (a) takenChanges_ = a->valueChanges();
    // Values that changed and came back cost no message, and lastSend_ stays as it was, so the
    // next real change need not wait out another interval.
    if (values == lastTaken_) return;
    lastSend_ = now;
    lastTaken_ = values;
    if (isServer()) {
        SetLatest(values);
        return;
    }
    NetWriter w;
    BeginStream(w);
    w.Write(kParameters);
    WriteValues(w, values);
    SendStreamToServer(w, Channel::Reliable);
}

// Merges values by hash; held parameters that are absent from the set stay. If version_ is 4 and
// two of five values differ, those two are marked 5 and version_ becomes 5, so a client at 4 later
// gets just these two.
void AnimatorSync::SetLatest(const std::vector<Value>& values) {
    bool changed = false;
    for (const Value& v : values) {
        auto it =
            std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.value.hash == v.hash; });
        if (it == held_.end()) {
            held_.push_back(Held{v, version_ + 1});
            changed = true;
        } else if (!(it->value == v)) {
            *it = Held{v, version_ + 1};
            changed = true;
        }
    }
    if (!changed) return;
    ++version_;
    // The hook may be paused, and without it the new version would not be distributed.
    PauseAfterFrameHook(false);
    std::vector<Value> all;
    for (const Held& h : held_) all.push_back(h.value);
    NetWriter w;
    WriteValues(w, all);
    parameters = Bytes(w.data().begin(), w.data().end());
}

void AnimatorSync::SendToClients(double now) {
    if (version_ == 0 || version_ == everyoneHas_ || now - lastDistribution_ < double(sendInterval)) return;
    lastDistribution_ = now;
    NetworkManager* m = NetworkManager::Instance();
    if (!m || !m->server().active()) return;
    // Each client gets what changed since the version it has; clients that had the same one
    // share the message.
    NetWriter w;
    // No client has seen this version, so the first one always gets a freshly written message.
    uint64_t writtenSince = UINT64_MAX;
    std::vector<Value> changed;
    const bool everyone =
        viewers_.Distribute(m->server().connections(), version_, transform().position(),
                            m->settings.viewDistance, fromOwner ? ownerConnection() : nullptr, now, 0,
                            double(farInterval), [&](Connection& conn, uint64_t seen) {
                                // The message is rewritten only when the seen version differs from
                                // the previous client's: clients at 3, 3 and 5 cost two writes.
                                // Values marked 4 or later go to the first two, those marked 6 or
                                // later to the third.
                                if (seen != writtenSince) {
                                    changed.clear();
                                    for (const Held& h : held_)
                                        if (h.changedAt > seen) changed.push_back(h.value);
                                    w.Clear();
                                    BeginStream(w);
                                    w.Write(kParameters);
                                    WriteValues(w, changed);
                                    writtenSince = seen;
                                }
                                SendStreamToClient(conn, w, Channel::Reliable);
                            });
    if (everyone) everyoneHas_ = version_;
}

void AnimatorSync::SetTrigger(int hash) {
    if (!isSource()) {
        LogWarning("SetTrigger on '" + object().name() + "' where this copy does not drive its animator");
        return;
    }
    if (Animator* a = Target()) a->SetTrigger(hash);
    SendTrigger(hash, false, nullptr);
}

void AnimatorSync::ResetTrigger(int hash) {
    if (!isSource()) {
        LogWarning("ResetTrigger on '" + object().name() + "' where this copy does not drive its animator");
        return;
    }
    if (Animator* a = Target()) a->ResetTrigger(hash);
    SendTrigger(hash, true, nullptr);
}

// Without a network id the trigger stays local. A client sends it up to the server; the server
// sends it to each near client except skip, the connection it came from.
void AnimatorSync::SendTrigger(int hash, bool reset, const Connection* skip) {
    if (networkId() == 0) return;
    NetWriter w;
    BeginStream(w);
    w.Write(uint8_t(reset ? kReset : kTrigger));
    w.Write(int32_t(hash));
    if (!isServer()) {
        SendStreamToServer(w, Channel::Reliable);
        return;
    }
    // An animation far away is not seen: only the clients near the object get the event.
    NetworkManager* m = NetworkManager::Instance();
    if (!m || !m->server().active()) return;
    for (auto& [id, conn] : m->server().connections())
        if (conn.get() != skip &&
            StreamViewers::Near(*conn, transform().position(), m->settings.viewDistance))
            SendStreamToClient(*conn, w, Channel::Reliable);
}

// False means the message is malformed, and the client side then closes the connection. Data that
// is well formed but not wanted here returns true and is dropped. The whole message is read before
// anything is applied.
bool AnimatorSync::OnStreamMessage(Connection& from, NetReader& r, bool atServer) {
    uint8_t kind = 0;
    if (!r.Read(kind) || kind > kReset) return false;
    std::vector<Value> values;
    int32_t hash = 0;
    if (kind == kParameters ? !ReadValues(r, values) : !r.Read(hash)) return false;
    if (!r.atEnd()) return false;
    if (atServer && (!fromOwner || ownerConnection() != &from)) {
        LogWarning("refused animator data for '" + object().name() + "' from " + from.Describe() +
                   ": it does not drive the object");
        return true;
    }
    // A copy that drives the animator, or a host's, already has the values.
    if (!atServer && (isSource() || isServer())) return true;
    if (kind == kParameters) {
        Apply(values);
        // A client's values go on by distance, and to late joiners; a whole set is expected,
        // but only what differs counts as changed.
        if (atServer) SetLatest(values);
        return true;
    }
    Animator* a = Target();
    if (a && a->HasParameter(hash)) {
        if (kind == kTrigger)
            a->SetTrigger(hash);
        else
            a->ResetTrigger(hash);
    }
    // Passed on even if the server has no such animator or parameter, since the clients may have
    // it.
    if (atServer) SendTrigger(hash, kind == kReset, &from);
    return true;
}

}  // namespace gh
