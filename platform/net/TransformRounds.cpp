/*
 * Sends the states of the registered transform streams to clients in batched rounds and tracks
 * what each client holds. Send has TakeFrame refresh the streams into looked_ once a frame, then
 * calls SendRound for each due client. Moving states go unreliably in numbered rounds, as
 * differences from an acknowledged base where that is shorter; states at rest go whole and
 * reliably in unnumbered ones. Acknowledge looks up the client's kept round and moves its streams'
 * bases forward. A stream's slot indexes its records in each client, and generations_ tells
 * successive users of a slot apart.
 */
#include "platform/net/TransformRounds.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/net/Connection.h"
#include "platform/net/NetObject.h"
#include "platform/net/NetSettings.h"
#include "platform/net/StreamViewers.h"
#include "platform/net/TransformSync.h"

namespace gh {

namespace {
// Layout of an entry's head byte. With bit 0 set, bits 1 to 3 hold the id step less 1 and the bits
// from 4 up the change: step 3 with changes 5 gives 1 + 4 + 80 = 0x55. Otherwise bit 1 marks a
// difference, the form or change bits start at bit 2, and the top two bits say whether an age, and
// a stream or base, follow.
constexpr uint8_t kCompact = 0x01;
constexpr int kCompactStepShift = 1;
constexpr uint32_t kCompactSteps = 8;
constexpr int kCompactChangeShift = 4;
constexpr uint8_t kDifference = 0x02;
constexpr int kBodyShift = 2;
constexpr uint8_t kAgeFollows = 0x40;
constexpr uint8_t kMoreFollows = 0x80;
// Room kept in a round message for one more entry of the largest forms.
constexpr size_t kEntryRoom = 40;
// How many streams ahead a walk asks for the memory it will read.
constexpr size_t kAhead = 8;
// States older than this go with this age.
constexpr uint32_t kOldestMs = 60000;

// What a difference's varint after the id step holds; 0: none follows.
uint32_t More(const TransformRounds::Entry& e) {
    // The stream has a single bit here, so Describe makes no difference for streams above 1. A
    // base 3 rounds back, coarse, on stream 1 gives 12 + 2 + 1 = 15.
    return e.baseBack << 2 | (e.coarse ? 2 : 0) | uint32_t(e.stream);
}
}  // namespace

void TransformRounds::WriteHeader(NetWriter& w, const Header& h) {
    w.Write(h.round);
    if (h.round) w.WriteVarint(h.ackedBack);
    w.Write(uint16_t(h.clockMs));
}

bool TransformRounds::ReadHeader(NetReader& r, Header& h) {
    h = Header{};
    r.Read(h.round);
    if (h.round) r.ReadVarint(h.ackedBack);
    uint16_t clock = 0;
    r.Read(clock);
    h.clockMs = clock;
    return !r.failed();
}

// Ids go as steps from the entry before, so entries must come in rising id order and `previous`
// must start at 0 in each message. A second stream of the same object has step 0, which rules out
// the compact form.
void TransformRounds::WriteEntry(NetWriter& w, NetworkId& previous, const Entry& e) {
    const uint32_t step = e.id - previous;
    previous = e.id;
    if (e.delta && More(e) == 0 && e.ageOfBase && step >= 1 && step <= kCompactSteps) {
        w.WriteU8(
            uint8_t(kCompact | (step - 1) << kCompactStepShift | e.change.changes << kCompactChangeShift));
        CompactTransform::Write(w, e.change);
        return;
    }
    // With no age written, a whole state has age 0 and a difference has its base's age, so a
    // difference may have to carry an explicit 0.
    const bool age = e.delta ? !e.ageOfBase : e.ageMs != 0;
    const bool more = e.delta ? More(e) != 0 : e.stream != 0;
    w.WriteU8(uint8_t((e.delta ? kDifference | e.change.changes << kBodyShift : e.state.forms << kBodyShift) |
                      (age ? kAgeFollows : 0) | (more ? kMoreFollows : 0)));
    w.WriteVarint(step);
    if (more && e.delta)
        w.WriteVarint(More(e));
    else if (more)
        w.WriteU8(uint8_t(e.stream));
    if (age) w.WriteVarint(e.ageMs);
    if (e.delta)
        CompactTransform::Write(w, e.change);
    else
        CompactTransform::Write(w, e.state);
}

bool TransformRounds::ReadEntry(NetReader& r, NetworkId& previous, Entry& e) {
    uint8_t head = 0;
    if (!r.Read(head)) return false;
    e = Entry{};
    const bool compact = head & kCompact;
    uint32_t step = (uint32_t(head >> kCompactStepShift) & (kCompactSteps - 1)) + 1;
    if (!compact && !r.ReadVarint(step)) return false;
    if (step > UINT32_MAX - previous || previous + step == 0) {  // past the largest id, or id 0
        r.Fail();
        return false;
    }
    e.id = previous + step;
    e.delta = compact || (head & kDifference);
    e.ageOfBase = e.delta;
    const uint8_t body = compact ? uint8_t(head >> kCompactChangeShift)
                                 : uint8_t(head >> kBodyShift) & CompactTransform::kFormBits;
    if (!compact && (head & kMoreFollows)) {
        uint32_t more = 0;
        uint8_t stream = 0;
        if (e.delta ? !r.ReadVarint(more) || more == 0 : !r.Read(stream) || stream == 0) {
            r.Fail();
            return false;
        }
        e.baseBack = more >> 2;
        e.coarse = more & 2;
        e.stream = e.delta ? int(more & 1) : stream;
    }
    if (!compact && (head & kAgeFollows)) {
        e.ageOfBase = false;
        if (!r.ReadVarint(e.ageMs)) return false;
        if (e.ageMs > kOldestMs) {
            r.Fail();
            return false;
        }
    }
    const bool read =
        e.delta ? CompactTransform::Read(r, body, e.change) : CompactTransform::Read(r, body, e.state);
    if (!read) return false;
    previous = e.id;
    return true;
}

TransformSync* TransformRounds::FindStream(const NetObject& netObject, int stream) {
    // The number counts only the TransformSyncs among the components, as Add does; both sides need
    // them in the same order for it to name the same one.
    for (NetComponent* c : netObject.netComponents())
        if (auto* sync = dynamic_cast<TransformSync*>(c); sync && stream-- == 0) return sync;
    return nullptr;
}

void TransformRounds::Add(TransformSync& sync) {
    int number = 0;
    if (const NetObject* netObject = sync.netObject())
        for (NetComponent* c : netObject->netComponents()) {
            if (c == &sync) break;
            number += dynamic_cast<TransformSync*>(c) != nullptr;
        }
    Stream s{};
    s.id = sync.networkId();
    s.stream = number;
    s.sync = &sync;
    if (!freeSlots_.empty()) {
        // A reused slot gets a new generation, so a late acknowledgement of a round that carried
        // its former stream no longer matches and is passed over.
        s.slot = freeSlots_.back();
        freeSlots_.pop_back();
        // What the clients had of the slot's last stream says nothing of this one.
        ++generations_[s.slot];
        for (auto& [id, client] : clients_)
            if (s.slot < client.seen.size()) {
                client.seen[s.slot] = Seen{};
                client.acked[s.slot] = Acked{};
            }
    } else {
        s.slot = uint32_t(generations_.size());
        generations_.push_back(0);
    }
    auto order = [](const Stream& a, const Stream& b) {
        return a.id != b.id ? a.id < b.id : a.stream < b.stream;
    };
    // Keeping streams_ sorted also puts looked_ and due_ in id order, since they are filled by
    // walking it; the id steps in WriteEntry depend on that.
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
    bool taken = false;
    for (auto& [id, conn] : connections) {
        if (!conn->isReady() || !conn->isConnected() || conn->isLocal()) continue;
        if (!StreamViewers::RoundStarted(id, previous, now, settings.streamRoundInterval)) continue;
        auto [at, joined] = clients_.try_emplace(id);
        Client& client = at->second;
        recount_ |= joined;  // it lacks every state at rest
        if (client.seen.size() < generations_.size()) {
            client.seen.resize(generations_.size());
            client.acked.resize(generations_.size());
        }
        if (client.rounds.empty()) client.rounds.resize(kKeptRounds);
        if (!taken) {  // once a frame, for every client due
            TakeFrame(now);
            taken = true;
        }
        SendRound(*conn, client, now, settings, double(settings.streamRoundInterval));
    }
}

void TransformRounds::Forget(int connectionId) {
    recount_ |= clients_.erase(connectionId) > 0;
}

// Counts the clients that still need a resting stream's current version, leaving out the one that
// moves it; at 0 TakeFrame drops the stream. The mover is remembered so that a change of mover
// brings a new count.
void TransformRounds::CountLacking(Stream& s) const {
    s.lackingMover = s.mover ? s.mover->connectionId() : 0;
    s.lacking = 0;
    for (const auto& [id, client] : clients_)
        s.lacking += id != s.lackingMover &&
                     (s.slot >= client.seen.size() || client.seen[s.slot].version != s.version);
}

double TransformRounds::FarTick(const Stream& s, float interval, double now) {
    if (!(interval > 0)) return now;
    const double offset = StreamViewers::PointInInterval(double(s.id) * 4 + double(s.stream));
    return (std::floor(now / interval + offset) - offset) * interval;
}

void TransformRounds::TakeFrame(double now) {
    looked_.clear();
    const uint32_t count = uint32_t(streams_.size());
    for (uint32_t i = 0; i < count; ++i) {
        // Each stream's sync lies apart on the heap: ask for the lines a few streams ahead.
        if (i + kAhead < count) {
            const TransformSync* ahead = streams_[i + kAhead].sync;
            __builtin_prefetch(&ahead->sendInterval);
            __builtin_prefetch(&ahead->version_);
        }
        Stream& s = streams_[i];
        const TransformSync& t = *s.sync;
        const bool changed = s.version != t.version_;
        s.version = t.version_;
        s.mover = t.fromOwner ? t.ownerConnection() : nullptr;
        s.atRest = t.stateAtRest_;
        s.time = t.state_.time;
        if (s.quantisedVersion != s.version) {
            s.state = CompactTransform::Quantise(t.state_.position, t.state_.rotation);
            s.quantisedVersion = s.version;
        }
        if (s.version == 0) continue;
        if (s.atRest && (changed || recount_ || s.lackingMover != (s.mover ? s.mover->connectionId() : 0)))
            CountLacking(s);
        if (s.atRest && s.lacking == 0) continue;
        // A time ahead of now counts as age 0, and one too far back as kOldestMs, the most that
        // ReadEntry accepts.
        s.ageMs = uint32_t(std::clamp(std::llround((now - s.time) * 1000), 0LL, (long long)kOldestMs));
        s.wholeSize = CompactTransform::Size(s.state.forms) + (s.ageMs ? NetWriter::VarintSize(s.ageMs) : 0);
        // A wait of 0 lets a resting state go in a near client's next round, whatever the send
        // interval.
        looked_.push_back(Look{s.version, t.transform().position(), s.slot, s.mover,
                               s.atRest ? 0.0f : t.sendInterval, FarTick(s, t.farInterval, now), i,
                               s.atRest});
    }
    recount_ = false;
}

// Turns the whole entry `e` into a difference when the client has acknowledged a recent enough
// base and the difference is shorter; otherwise `e` stays whole with no motion. The state left in
// `e` and `motion` must equal what the reader computes, since together they become a later base.
void TransformRounds::Describe(const Client& client, const Acked& acked, uint64_t round, uint32_t timeMs,
                               bool near, size_t whole, Entry& e, CompactTransform::Motion& motion) const {
    motion = {};
    if (acked.ackedSend == 0 || acked.sends - acked.ackedSend >= kBaseSends || e.stream > 1) return;
    const RoundBases::Base& base = acked.base;
    const uint32_t ms = uint16_t(timeMs - base.timeMs);  // as the client has it: 16 bits of clock
    const CompactTransform::Quantised predicted = CompactTransform::Predict(base.state, base.motion, ms);
    Entry d = e;
    if (!CompactTransform::Difference(predicted, e.state, d.change)) return;
    if (!near) {
        const CompactTransform::Delta coarse = CompactTransform::Coarsen(d.change, predicted.forms);
        // Applies the refined change here just as the reader will, so d.state becomes the state
        // the client ends up with. Keeping the exact state would make later differences start from
        // a value the client does not hold.
        if (CompactTransform::Apply(predicted, CompactTransform::Refine(coarse, predicted.forms), d.state)) {
            d.change = coarse;
            d.coarse = true;
        }
    }
    d.delta = true;
    d.ageOfBase = e.ageMs == base.ageMs;
    // In round 120 with 119 the newest acknowledged, a base from 117 goes as 3, and one from 119
    // as 0, since the header already names it.
    d.baseBack = acked.ackedRound == client.newestAcked ? 0 : uint32_t(round - acked.ackedRound);
    const size_t difference = CompactTransform::Size(d.change) +
                              (More(d) ? NetWriter::VarintSize(More(d)) : 0) +
                              (d.ageOfBase ? 0 : NetWriter::VarintSize(e.ageMs));
    if (difference >= whole) return;
    e = d;
    motion = CompactTransform::Between(base.state, e.state, ms);
}

void TransformRounds::SendRound(Connection& conn, Client& client, double now, const NetSettings& settings,
                                double roundInterval) {
    const NetObject* player = conn.netObject();
    const Vec3 at = player ? player->object().transform().position() : Vec3(0, 0, 0);
    const float view = settings.viewDistance * settings.viewDistance;
    // A stream whose interval is a whole number of rounds is due on every such round, whatever
    // the frames' rounding.
    const double slack = roundInterval / 4;
    const uint32_t clockMs = uint32_t(uint64_t(std::llround(std::max(0.0, now) * 1000)));
    NetworkId last[2] = {0, 0};
    NetWriter* out[2] = {&moving_, &resting_};
    const Channel channels[2] = {Channel::Unreliable, Channel::Reliable};
    Round* round = nullptr;  // the numbered round being written
    auto begin = [&](int kind) {
        Header h{0, 0, clockMs};
        if (kind == 0) {
            // After 65535 comes 65537, as the low 16 bits of 65536 are 0.
            if (uint16_t(++client.lastRound) == 0) ++client.lastRound;  // 0 names no round
            round = &client.rounds[client.lastRound % kKeptRounds];
            round->number = client.lastRound;
            round->acknowledged = false;
            round->sent.clear();
            h.round = uint16_t(client.lastRound);
            ++counts_.rounds;
            h.ackedBack = client.newestAcked ? uint32_t(client.lastRound - client.newestAcked) : 0;
        }
        WriteHeader(*out[kind], h);
    };
    auto send = [&](int k) {
        if (out[k]->size() > 0) conn.SendRaw(wire::kTransformRound, out[k]->data(), channels[k]);
        out[k]->Clear();
        // Each message must decode alone, as the one before it may be lost, so ids start again
        // from 0.
        last[k] = 0;
    };
    // First which streams are due, then their entries: the client's lines of the due ones are
    // asked for in the first pass and have come by the second.
    due_.clear();
    const size_t count = looked_.size();
    for (size_t j = 0; j < count; ++j) {
        if (j + kAhead < count) __builtin_prefetch(&client.seen[looked_[j + kAhead].slot]);
        const Look& l = looked_[j];
        const Seen& k = client.seen[l.slot];
        if (k.version == l.version || l.mover == &conn) continue;
        const Vec3 d = l.position - at;
        const bool near = !player || glm::dot(d, d) <= view;
        if (near ? now - k.at + slack < l.nearWait : k.at >= l.farTick) continue;
        due_.push_back(Due{uint32_t(j), near});
        __builtin_prefetch(&streams_[l.index].state);
        if (!l.atRest) __builtin_prefetch(&client.acked[l.slot]);
    }
    for (const Due& due : due_) {
        const Look& l = looked_[due.look];
        Stream& s = streams_[l.index];
        Seen& k = client.seen[l.slot];
        const bool near = due.near;
        // States at rest go whole over the reliable channel, so they need no round number and no
        // record in `sent`.
        const int kind = s.atRest ? 1 : 0;
        NetWriter& w = *out[kind];
        if (w.size() + kEntryRoom > settings.batchLimit) send(kind);
        if (w.size() == 0) begin(kind);
        Entry e;
        e.id = s.id;
        e.stream = s.stream;
        e.ageMs = s.ageMs;
        e.state = s.state;
        const size_t before = w.size();
        if (kind == 0) {
            const uint32_t timeMs = clockMs - e.ageMs;
            Acked& a = client.acked[l.slot];
            CompactTransform::Motion motion;
            Describe(client, a, round->number, timeMs, near, s.wholeSize, e, motion);
            // Recorded after Describe, so the state is the one the client will hold, coarse or
            // not. Counting the send only now leaves Describe with the number of sends before this
            // one.
            round->sent.push_back(
                Sent{l.slot, generations_[l.slot], ++a.sends, {e.state, timeMs, e.ageMs, motion}});
        }
        WriteEntry(w, last[kind], e);
        if (kind == 0) {
            counts_.entries[!near] += 1;
            counts_.bytes[!near] += w.size() - before;
            counts_.differences[!near] += e.delta;
        }
        s.lacking -= s.atRest && s.lacking > 0;
        // Marks what was sent, not what arrived: Acknowledge tells which moving states can serve
        // as bases.
        k.version = s.version;
        k.at = now;
    }
    send(0);
    send(1);
}

void TransformRounds::Acknowledge(int connectionId, uint16_t number, uint16_t before) {
    auto it = clients_.find(connectionId);
    if (it == clients_.end() || number == 0 || it->second.rounds.empty()) return;
    Client& client = it->second;
    // Undoes the 16-bit cut: with lastRound 65540 and number 65535 the distance is 5, so the round
    // is 65535. A distance that reaches round 0 or earlier is ignored.
    const uint64_t back = uint16_t(uint16_t(client.lastRound) - number);
    if (back >= client.lastRound) return;
    const uint64_t newest = client.lastRound - back;
    Acknowledge(client, newest);
    // With newest 40 and `before` 5, bits 0 and 2 acknowledge rounds 39 and 37.
    for (uint64_t i = 0; i < 16; ++i)
        if ((before >> i) & 1 && newest > i + 1) Acknowledge(client, newest - i - 1);
}

void TransformRounds::Acknowledge(Client& client, uint64_t number) {
    Round& round = client.rounds[number % kKeptRounds];
    // Too old to be kept, or taken in already: the acknowledgements repeat the rounds before.
    if (round.number != number || round.acknowledged) return;
    round.acknowledged = true;
    client.newestAcked = std::max(client.newestAcked, number);
    const size_t count = round.sent.size();
    for (size_t j = 0; j < count; ++j) {
        if (j + kAhead < count && round.sent[j + kAhead].slot < client.acked.size())
            __builtin_prefetch(&client.acked[round.sent[j + kAhead].slot]);
        const Sent& s = round.sent[j];
        if (s.slot >= client.acked.size() || generations_[s.slot] != s.generation) continue;
        Acked& acked = client.acked[s.slot];
        // Rounds are taken in newest first and may also arrive out of order, so an older send must
        // not replace a newer base. An older round still gives a base to streams that the newer
        // ones did not carry.
        if (s.send <= acked.ackedSend) continue;
        acked.ackedSend = s.send;
        acked.ackedRound = number;
        acked.base = s.base;
    }
}

}  // namespace gh
