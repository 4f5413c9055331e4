#include "platform/net/AnimatorSync.h"

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/Connection.h"
#include "platform/net/NetworkManager.h"

namespace gh {

namespace {
constexpr uint8_t kTrigger = 1, kReset = 2;
}

void AnimatorSync::OnCreate() {
    Target();
}

Animator* AnimatorSync::Target() {
    if (!animator) animator = object().FindInChildren<Animator>(true);
    return animator;
}

bool AnimatorSync::isSource() const {
    if (isServer()) {
        Connection* owner = ownerConnection();
        return !fromOwner || !owner || owner->isLocal();
    }
    return isClient() && fromOwner && isOwnerCopy();
}

Bytes AnimatorSync::Pack() {
    NetWriter w;
    Animator* a = Target();
    if (!a) return {};
    uint16_t count = 0;
    for (const auto& p : a->parameters())
        if (p.type != AnimatorParameterType::Trigger) ++count;
    w.Write(count);
    for (const auto& p : a->parameters()) {
        switch (p.type) {
            case AnimatorParameterType::Float:
                w.Write(int32_t(p.hash)), w.Write(uint8_t(0)), w.Write(p.floatValue);
                break;
            case AnimatorParameterType::Int:
                w.Write(int32_t(p.hash)), w.Write(uint8_t(1)), w.Write(int32_t(p.intValue));
                break;
            case AnimatorParameterType::Bool:
                w.Write(int32_t(p.hash)), w.Write(uint8_t(2)), w.Write(p.boolValue);
                break;
            case AnimatorParameterType::Trigger:
                break;
        }
    }
    return Bytes(w.data().begin(), w.data().end());
}

bool AnimatorSync::Apply(const Bytes& packed) {
    Animator* a = Target();
    if (!a || packed.empty()) return true;
    // Check everything before changing anything.
    NetReader check(packed);
    uint16_t count = 0;
    check.Read(count);
    for (uint16_t i = 0; i < count && !check.failed(); ++i) {
        int32_t hash = 0;
        uint8_t kind = 0;
        check.Read(hash);
        check.Read(kind);
        if (kind == 0 || kind == 1) {
            uint32_t v;
            check.Read(v);
        } else if (kind == 2) {
            bool v;
            check.Read(v);
        } else {
            check.Fail();
        }
    }
    if (check.failed() || !check.atEnd()) return false;
    NetReader r(packed);
    r.Read(count);
    for (uint16_t i = 0; i < count; ++i) {
        int32_t hash = 0;
        uint8_t kind = 0;
        r.Read(hash);
        r.Read(kind);
        bool known = a->HasParameter(hash);
        if (kind == 0) {
            float v = 0;
            r.Read(v);
            if (known) a->SetFloat(hash, v);
        } else if (kind == 1) {
            int32_t v = 0;
            r.Read(v);
            if (known) a->SetInt(hash, v);
        } else {
            bool v = false;
            r.Read(v);
            if (known) a->SetBool(hash, v);
        }
    }
    return true;
}

void AnimatorSync::OnParametersChanged(const Bytes&, const Bytes& next) {
    // The copy that drives the animator, and the server that wrote the field, hold these already.
    if (isSource() || isServer()) return;
    if (!Apply(next)) LogWarning("malformed animator parameters for '" + object().name() + "'");
}

void AnimatorSync::OnAfterFrame() {
    if (networkId() == 0) return;
    const double now = runtime().clock().realTime();
    if (isSource() && now - lastSend_ >= double(sendInterval)) TakeOwnParameters(now);
    if (isServer()) SendToClients(now);
}

void AnimatorSync::TakeOwnParameters(double now) {
    Bytes packed = Pack();
    if (packed == lastSent_) return;
    lastSend_ = now;
    lastSent_ = packed;
    if (isServer()) {
        SetLatest(std::move(packed));
        return;
    }
    NetWriter w;
    BeginStream(w);
    w.Write(uint8_t(0));
    w.Write(packed);
    SendStreamToServer(w, Channel::Reliable);
}

void AnimatorSync::SetLatest(Bytes packed) {
    latest_ = std::move(packed);
    ++version_;
}

void AnimatorSync::SendToClients(double now) {
    if (version_ == 0 || now - lastDistribution_ < double(sendInterval)) return;
    lastDistribution_ = now;
    NetworkManager* m = NetworkManager::Instance();
    if (!m || !m->server().active()) return;
    // Near clients at once; the far ones and late joiners with the field, once per far interval.
    NetWriter w;
    bool written = false;
    viewers_.Distribute(m->server().connections(), version_, transform().position(), m->settings.viewDistance,
                        fromOwner ? ownerConnection() : nullptr, now, 0, 1e18,
                        [&](Connection& conn) {
                            if (!written) {
                                BeginStream(w);
                                w.Write(uint8_t(0));
                                w.Write(latest_);
                                written = true;
                            }
                            SendStreamToClient(conn, w, Channel::Reliable);
                        });
    if (parameters.get() != latest_ && now - lastField_ >= double(farInterval)) {
        lastField_ = now;
        parameters = latest_;
    }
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

bool AnimatorSync::OnStreamMessage(Connection& from, NetReader& r, bool atServer) {
    uint8_t kind = 0;
    if (!r.Read(kind) || kind > kReset) return false;
    Bytes packed;
    int32_t hash = 0;
    if (kind == 0 ? !r.Read(packed) : !r.Read(hash)) return false;
    if (!r.atEnd()) return false;
    if (atServer && (!fromOwner || ownerConnection() != &from)) {
        LogWarning("refused animator data for '" + object().name() + "' from " + from.Describe() +
                   ": it does not drive the object");
        return true;
    }
    if (!atServer && (isSource() || isServer())) return true;
    Animator* a = Target();
    if (kind == 0) {
        if (!Apply(packed)) return false;
        if (atServer) SetLatest(std::move(packed));  // on by distance, and to late joiners
        return true;
    }
    if (a && a->HasParameter(hash)) {
        if (kind == kTrigger)
            a->SetTrigger(hash);
        else
            a->ResetTrigger(hash);
    }
    if (atServer) SendTrigger(hash, kind == kReset, &from);
    return true;
}

}  // namespace gh
