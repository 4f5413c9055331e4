#pragma once
// Server side: each client's round of transform snapshots. A client's round starts at its own
// point in the round interval (so the clients share the frames); then one pass over the frame's
// transform streams (less the states at rest every client holds) writes all the client is due into
// one message: moving states on the unreliable channel, states at rest on the reliable one. A
// client whose player stands within the view distance of an object gets its state at the object's
// send rate, the others at most once per far interval, nobody a state twice; clients without a
// player yet count as near.
//
// Moving states go in numbered rounds, which the client acknowledges now and then; a state goes
// as its difference from a prediction out of the newest state of its stream the client
// acknowledged (CompactTransform::Predict), where that is smaller, else whole; to a client beyond
// the view distance in coarse steps, so its copy may lie up to half of one (1/16 of a unit) from
// the server's state until the object comes near or rests. A client keeps what it took from its
// latest rounds (RoundBases); a difference whose base it lacks is dropped, and the round is not
// acknowledged. States at rest always go whole, and reliably, so a client never stays on a wrong
// state.
//
// A round message:
//   u16      the round's number, never 0; 0: a message of states at rest, holding no differences
//   [varint] in a numbered round: how many rounds back the newest one the client acknowledged
//            lies (0: none)
//   u16      the server's clock in milliseconds, wrapping; the client takes it as the nearest to
//            where its last one would be by its own clock, and predictions work in these 16 bits
//   entries in the order of their objects' ids, each either
//   byte     a compact difference: bit 0 set, the id's step from the entry before less one in
//            bits 1-3, what changed in bits 4-7 (CompactTransform); stream 0, from the
//            acknowledged round, its base's age
//   ...      the difference
//   or
//   byte     head, bit 0 clear. Bit 1 clear, a whole state: the forms in bits 2-5
//            (CompactTransform), bit 6 an age follows (else 0), bit 7 a byte with the stream
//            follows (else 0). Bit 1 set, a difference: what changed in bits 2-5, bit 6 an age
//            follows (else it is its base's), bit 7 its base and stream follow (else stream 0 from
//            the acknowledged round)
//   varint   the id's step from the entry before (from 0 for the first)
//   [byte]   a whole state's stream
//   [varint] a difference's base, how many rounds back (0: the acknowledged), times 4, plus 2
//            for one in coarse steps, plus its stream (0 or 1)
//   [varint] the state's age in milliseconds: it was taken that long before the round
//   ...      position and rotation in their forms, or the difference
// A stream is the object's TransformSyncs in order: 0 its first, 1 the next (a child's), ...
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/net/CompactTransform.h"
#include "platform/net/NetReader.h"
#include "platform/net/NetTypes.h"
#include "platform/net/NetWriter.h"
#include "platform/net/RoundBases.h"

namespace gh {

class Connection;
class NetObject;
class TransformSync;
struct NetSettings;

class TransformRounds {
public:
    // A difference is based on a state at most this many of its stream's sends back, fewer than
    // a client keeps.
    static constexpr uint32_t kBaseSends = 8;

    struct Header {
        uint16_t round = 0;
        uint32_t ackedBack = 0;
        uint32_t clockMs = 0;  // its low 16 bits on the wire
    };
    struct Entry {
        NetworkId id = 0;
        int stream = 0;
        uint32_t ageMs = 0;
        bool ageOfBase = false;  // a difference: its age is its base's, none written
        bool delta = false;
        bool coarse = false;                // a difference in coarse steps (CompactTransform::Refine)
        uint32_t baseBack = 0;              // a difference: rounds back to its base; 0: the acknowledged
        CompactTransform::Quantised state;  // a whole state
        CompactTransform::Delta change;     // a difference
    };
    static void WriteHeader(NetWriter& w, const Header& h);
    static bool ReadHeader(NetReader& r, Header& h);
    // `previous` is the id of the entry before, updated.
    static void WriteEntry(NetWriter& w, NetworkId& previous, const Entry& e);
    static bool ReadEntry(NetReader& r, NetworkId& previous, Entry& e);
    // The object's stream of that number, or null.
    static TransformSync* FindStream(const NetObject& netObject, int stream);

    // Streams of spawned objects, from their start on the server to their stop.
    void Add(TransformSync& sync);
    void Remove(TransformSync& sync);
    // A number no state of any stream had before.
    uint64_t NextVersion() { return ++lastVersion_; }

    // What the numbered rounds carried, for those who measure them: entries and their bytes (id
    // step to the end of the entry) to clients near and far from the object.
    struct Counts {
        uint64_t entries[2] = {0, 0};  // near, far
        uint64_t bytes[2] = {0, 0};
        uint64_t differences[2] = {0, 0};
        uint64_t rounds = 0;
    };
    const Counts& counts() const { return counts_; }

    // Sends the rounds that start this frame.
    void Send(const std::map<int, std::shared_ptr<Connection>>& connections, double now,
              const NetSettings& settings);
    // The client took the numbered round whole, and of the 16 before it those whose bits are set
    // (bit i: the round i + 1 before).
    void Acknowledge(int connectionId, uint16_t round, uint16_t before);
    void Forget(int connectionId);

private:
    static constexpr size_t kKeptRounds = 64;
    struct Stream {
        NetworkId id;
        int stream;
        uint32_t slot;
        TransformSync* sync;
        // Taken once a frame (TakeFrame).
        uint64_t version = 0;
        const Connection* mover = nullptr;  // the owner that moves it, who never gets it back
        bool atRest = false;
        // At rest: how many clients (the mover not counted) still lack this version. None: the
        // rounds need not look at it until it changes or a client comes.
        uint32_t lacking = 0;
        int lackingMover = 0;  // the mover's connection id when it was counted; 0: none
        // What an entry of it holds this frame, however many clients get it.
        uint32_t ageMs = 0;
        size_t wholeSize = 0;  // bytes of the whole state and its age
        double time = 0;       // when its state was taken
        // Its state quantised, of that version.
        uint64_t quantisedVersion = 0;
        CompactTransform::Quantised state{};
    };
    // A stream as this frame's rounds look at it, in one dense list that every client due walks.
    struct Look {
        uint64_t version;
        Vec3 position;  // in the scene
        uint32_t slot;
        const Connection* mover;
        float nearWait;  // seconds between its states to clients near
        // The latest tick, at or before now, of its own once-a-farInterval schedule: a client far
        // away that had nothing of it since is due. Each stream ticks at its own point of the
        // interval, so the far states of every stream do not all fall in the same frames.
        double farTick;
        uint32_t index;  // in streams_
        bool atRest;
    };
    // A stream due in the round being written.
    struct Due {
        uint32_t look;
        bool near;
    };
    // What a client has of a stream, read by every round (kept small, so a round's walk over the
    // streams stays in the cache).
    struct Seen {
        uint64_t version = 0;
        double at = -1e9;
    };
    // What differences to the client are based on, read for the states it is sent.
    struct Acked {
        uint32_t sends = 0;      // its states in numbered rounds
        uint32_t ackedSend = 0;  // which of them the newest acknowledged is; 0: none
        uint64_t ackedRound = 0;
        RoundBases::Base base;
    };
    struct Sent {
        uint32_t slot, generation, send;
        RoundBases::Base base;
    };
    struct Round {
        uint64_t number = 0;
        bool acknowledged = false;
        std::vector<Sent> sent;
    };
    struct Client {
        std::vector<Seen> seen;    // by slot
        std::vector<Acked> acked;  // by slot
        uint64_t lastRound = 0;
        uint64_t newestAcked = 0;   // the newest round it acknowledged
        std::vector<Round> rounds;  // the latest, by number modulo kKeptRounds
    };
    void TakeFrame(double now);
    static double FarTick(const Stream& s, float interval, double now);
    // Counts the clients that lack the stream's state at rest.
    void CountLacking(Stream& s) const;
    void SendRound(Connection& conn, Client& client, double now, const NetSettings& settings,
                   double roundInterval);
    void Acknowledge(Client& client, uint64_t round);
    // The entry for a moving state taken at `timeMs`, as a difference where that is smaller than
    // the `whole` state; gives how it moved from its base.
    void Describe(const Client& client, const Acked& acked, uint64_t round, uint32_t timeMs, bool near,
                  size_t whole, Entry& e, CompactTransform::Motion& motion) const;

    std::vector<Stream> streams_;  // by id, then stream
    std::vector<Look> looked_;     // this frame: the streams a round may send, in their order
    std::vector<Due> due_;
    bool recount_ = false;  // clients came or went: every state at rest is counted again
    std::vector<uint32_t> freeSlots_;
    std::vector<uint32_t> generations_;        // by slot: how often it was taken again
    std::unordered_map<int, Client> clients_;  // by connection id
    double lastRound_ = -1e9;
    uint64_t lastVersion_ = 0;
    NetWriter moving_, resting_;
    Counts counts_;
};

}  // namespace gh
