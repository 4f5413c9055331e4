#include "platform/net/TransformRounds.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/net/CompactTransform.h"
#include "platform/net/Connection.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetSettings.h"
#include "platform/net/StreamViewers.h"
#include "platform/net/TransformSync.h"

namespace gh {

namespace {
constexpr uint8_t kAgeFollows = 0x10;
constexpr int kIndexShift = 5;
constexpr int kIndexEscape = 7;
// Room kept in a round message for one more entry of the largest forms.
constexpr size_t kEntryRoom = 40;
}  // namespace

void TransformRounds::WriteEntry(NetWriter& w, NetworkId& previous, const Entry& e) {
    const uint8_t forms = CompactTransform::Forms(e.position, e.rotation);
    const uint32_t ageMs = uint32_t(std::clamp(std::lround(e.age * 1000), 0L, 60000L));
    const int index = std::min(e.index, kIndexEscape);
    w.WriteVarint(e.id - previous);
    w.WriteU8(uint8_t(forms | (ageMs ? kAgeFollows : 0) | index << kIndexShift));
    if (index == kIndexEscape) w.WriteU8(uint8_t(e.index));
    if (ageMs) w.WriteVarint(ageMs);
    CompactTransform::Write(w, forms, e.position, e.rotation);
    previous = e.id;
}

bool TransformRounds::ReadEntry(NetReader& r, NetworkId& previous, Entry& e) {
    uint32_t step = 0;
    uint8_t head = 0;
    if (!r.ReadVarint(step) || !r.Read(head)) return false;
    if (step > UINT32_MAX - previous || previous + step == 0) {  // past the largest id, or id 0
        r.Fail();
        return false;
    }
    e.id = previous + step;
    e.index = head >> kIndexShift;
    if (e.index == kIndexEscape) {
        uint8_t index = 0;
        if (!r.Read(index)) return false;
        e.index = index;
    }
    uint32_t ageMs = 0;
    if ((head & kAgeFollows) && !r.ReadVarint(ageMs)) return false;
    e.age = double(ageMs) / 1000;
    if (!CompactTransform::Read(r, head & CompactTransform::kFormBits, e.position, e.rotation)) return false;
    previous = e.id;
    return true;
}

void TransformRounds::Add(TransformSync& sync) {
    Stream s{sync.networkId(), sync.componentIndex(), 0, &sync};
    if (!freeSlots_.empty()) {
        s.slot = freeSlots_.back();
        freeSlots_.pop_back();
        // What the clients had of the slot's last stream says nothing of this one.
        for (auto& [id, seen] : seen_)
            if (s.slot < seen.size()) seen[s.slot] = Seen{};
    } else {
        s.slot = slots_++;
    }
    auto order = [](const Stream& a, const Stream& b) {
        return a.id != b.id ? a.id < b.id : a.index < b.index;
    };
    streams_.insert(std::upper_bound(streams_.begin(), streams_.end(), s, order), s);
}

void TransformRounds::Remove(TransformSync& sync) {
    auto it =
        std::find_if(streams_.begin(), streams_.end(), [&](const Stream& s) { return s.sync == &sync; });
    if (it == streams_.end()) return;
    freeSlots_.push_back(it->slot);
    streams_.erase(it);
}

void TransformRounds::Send(const std::map<int, std::shared_ptr<Connection>>& connections, double now,
                           const NetSettings& settings) {
    const double previous = lastRound_;
    lastRound_ = now;
    if (streams_.empty()) return;
    bool placed = false;
    for (auto& [id, conn] : connections) {
        if (!conn->isReady() || !conn->isConnected() || conn->isLocal()) continue;
        if (!StreamViewers::RoundStarted(id, previous, now, settings.streamRoundInterval)) continue;
        if (!placed) {  // once a frame, for every client due
            positions_.resize(streams_.size());
            for (size_t i = 0; i < streams_.size(); ++i)
                positions_[i] = streams_[i].sync->transform().position();
            placed = true;
        }
        std::vector<Seen>& seen = seen_[id];
        if (seen.size() < slots_) seen.resize(slots_);
        SendRound(*conn, seen, now, settings, double(settings.streamRoundInterval));
    }
}

void TransformRounds::SendRound(Connection& conn, std::vector<Seen>& seen, double now,
                                const NetSettings& settings, double roundInterval) {
    const NetObject* player = conn.netObject();
    const Vec3 at = player ? player->object().transform().position() : Vec3(0, 0, 0);
    const float view = settings.viewDistance * settings.viewDistance;
    // A stream whose interval is a whole number of rounds is due on every such round, whatever
    // the frames' rounding.
    const double slack = roundInterval / 4;
    NetworkId last[2] = {0, 0};
    NetWriter* out[2] = {&moving_, &resting_};
    const Channel channels[2] = {Channel::Unreliable, Channel::Reliable};
    auto send = [&](int k) {
        if (out[k]->size() > 0) conn.SendRaw(wire::kTransformRound, out[k]->data(), channels[k]);
        out[k]->Clear();
        last[k] = 0;
    };
    for (size_t i = 0; i < streams_.size(); ++i) {
        const Stream& s = streams_[i];
        const TransformSync& t = *s.sync;
        Seen& k = seen[s.slot];
        if (t.version_ == 0 || k.version == t.version_) continue;
        if (t.fromOwner && t.ownerConnection() == &conn) continue;
        const Vec3 d = positions_[i] - at;
        const bool near = !player || glm::dot(d, d) <= view;
        const double wait = !near ? double(t.farInterval) : t.stateAtRest_ ? 0.0 : double(t.sendInterval);
        if (now - k.at + slack < wait) continue;
        const int kind = t.stateAtRest_ ? 1 : 0;
        NetWriter& w = *out[kind];
        if (w.size() + kEntryRoom > settings.batchLimit) send(kind);
        if (w.size() == 0) w.Write(now);
        WriteEntry(
            w, last[kind],
            Entry{s.id, s.index, std::max(0.0, now - t.state_.time), t.state_.position, t.state_.rotation});
        k = Seen{t.version_, now};
    }
    send(0);
    send(1);
}

}  // namespace gh
