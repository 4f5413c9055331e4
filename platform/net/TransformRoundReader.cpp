/*
 * Turns the bytes of a transform round into snapshots on the TransformSync streams they name. Read
 * unwraps the round number and the server's clock, then takes entry after entry, rebuilding
 * differences from the bases in each stream's roundBases_ just as TransformRounds::Describe worked
 * them out. A numbered round whose entries all applied goes to TakenWhole, which marks it in
 * whole_ and before_. Acknowledge sends those marks later, and the sender bases further
 * differences on them.
 */
#include "platform/net/TransformRoundReader.h"

#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/net/Connection.h"
#include "platform/net/NetObject.h"
#include "platform/net/TransformRounds.h"
#include "platform/net/TransformSync.h"

namespace gh {

bool TransformRoundReader::Read(NetReader& r, const Finder& find, double now, std::string& reason) {
    TransformRounds::Header h;
    if (!TransformRounds::ReadHeader(r, h)) {
        reason = "malformed transform round";
        return false;
    }
    // Numbers and the clock wrap: a number is taken as the nearest to the last one seen, the
    // clock as the nearest to where the last one seen would be now.
    uint64_t round = 0;
    if (h.round) {
        // With newest_ at 65534 and 2 on the wire, the 16-bit difference is 4, so the round is
        // 65538. A late round gives a negative difference and leaves newest_ alone.
        round =
            newest_ ? newest_ + uint64_t(int64_t(int16_t(uint16_t(h.round - uint16_t(newest_))))) : h.round;
        if (round == 0 || int64_t(round) < 0 || (h.ackedBack && h.ackedBack >= round)) {
            reason = "malformed transform round";
            return false;
        }
        newest_ = std::max(newest_, round);
    }
    const int64_t expected = haveClock_ ? clockMs_ + std::llround((now - clockSeenAt_) * 1000) : h.clockMs;
    clockMs_ = expected + int16_t(uint16_t(h.clockMs - uint16_t(expected)));
    clockSeenAt_ = now;
    haveClock_ = true;
    const uint32_t clockMs = uint32_t(clockMs_);
    const double clock = double(clockMs_) / 1000;
    const uint64_t acked = h.ackedBack ? round - h.ackedBack : 0;
    bool whole = true;
    NetworkId previous = 0;
    TransformRounds::Entry e;
    while (!r.atEnd()) {
        if (!TransformRounds::ReadEntry(r, previous, e)) {
            reason = "malformed transform round";
            return false;
        }
        // A difference names its base by distance, or by 0 for the one the header gives. In an
        // unnumbered round both come out as 0, so a difference there is refused.
        const uint64_t base = !e.delta     ? 0
                              : e.baseBack ? (e.baseBack < round ? round - e.baseBack : 0)
                                           : acked;
        if (e.delta && base == 0) {
            reason = "transform round with a difference from no round";
            return false;
        }
        NetObject* netObject = find(e.id);
        if (!netObject) {  // gone here, or not yet shown
            // The entry is already read, so the next one still decodes; only the round goes
            // unacknowledged, which keeps the sender from using it as a base.
            whole = false;
            continue;
        }
        TransformSync* sync = TransformRounds::FindStream(*netObject, e.stream);
        if (!sync) {
            reason = "transform round names a component '" + netObject->object().name() + "' does not stream";
            return false;
        }
        RoundBases::Base taken{e.state, clockMs - e.ageMs, e.ageMs, {}};
        if (e.delta) {
            const RoundBases::Base* from = sync->roundBases_.Find(base);
            if (!from) {
                whole = false;
                continue;
            }
            if (e.ageOfBase) taken.ageMs = from->ageMs;
            taken.timeMs = clockMs - taken.ageMs;
            // Cut to 16 bits as in Describe: both sides must predict over the same time, or the
            // change would land on another state.
            const uint32_t ms = uint16_t(taken.timeMs - from->timeMs);
            const CompactTransform::Quantised predicted =
                CompactTransform::Predict(from->state, from->motion, ms);
            const CompactTransform::Delta change =
                e.coarse ? CompactTransform::Refine(e.change, predicted.forms) : e.change;
            if (!CompactTransform::Apply(predicted, change, taken.state)) {
                reason = "transform round with a difference its base cannot take";
                return false;
            }
            taken.motion = CompactTransform::Between(from->state, taken.state, ms);
        }
        if (round) sync->roundBases_.Add(round, taken);
        Vec3 position;
        Quat rotation;
        CompactTransform::Decode(taken.state, position, rotation);
        sync->TakeRoundSnapshot(clock - double(taken.ageMs) / 1000, position, rotation);
    }
    if (round && whole) TakenWhole(round);
    return true;
}

void TransformRoundReader::TakenWhole(uint64_t round) {
    if (round > whole_) {
        // From whole_ 10 with round 9 marked, round 13 shifts by 3: bit 3 now stands for round 9,
        // and bit 2 is set for round 10. A shift of 64 or more would be undefined, so it clears
        // the marks instead.
        const uint64_t shift = round - whole_;
        before_ = shift >= 64 ? 0 : before_ << shift;
        if (whole_ && shift <= 64) before_ |= uint64_t(1) << (shift - 1);
        whole_ = round;
    } else if (round < whole_ && whole_ - round <= 64) {
        before_ |= uint64_t(1) << (whole_ - round - 1);
    }
    untold_ = true;
}

void TransformRoundReader::Acknowledge(Connection& conn, double now, double interval) {
    if (!untold_ || now - toldAt_ < interval) return;
    NetWriter w;
    w.Write(uint16_t(whole_));
    w.Write(uint16_t(before_));
    conn.SendRaw(wire::kRoundAck, w.data(), Channel::Unreliable);
    untold_ = false;
    toldAt_ = now;
}

}  // namespace gh
