#pragma once
// Carries a transform's local position and rotation to the other peers: from the server, or from
// the owner through the server for objects the owner moves (its player). The server keeps the
// latest state of each object and sends it in each client's round (TransformRounds): at the send
// rate to clients whose player is within the view distance while it moves, once a second to the
// others, and nothing while it rests. Moving snapshots go on the unreliable channel, the state at
// rest once on the reliable one, so a lost packet never leaves a copy short of where the object
// stopped. Receivers show the stream a little in the past, interpolating between snapshots.
//
// The owner's snapshot to the server: a byte with the forms (CompactTransform) and bit 4 for a
// state at rest, the owner's clock as a double, then position and rotation in their forms.
#include <deque>

#include "platform/engine/Math.h"
#include "platform/net/NetComponent.h"
#include "platform/net/RoundBases.h"

namespace gh {

class TransformRounds;

class TransformSync : public NetComponent {
public:
    // Settings.
    Transform* target = nullptr;  // the transform carried; null: this object's own
    bool fromOwner = false;       // the owning client moves it
    float sendInterval = 0.05f;   // seconds between snapshots while moving
    float positionThreshold = 0.001f;
    float rotationThreshold = 0.01f;  // degrees
    float interpolationDelay = 0.1f;  // how far in the past receivers show the stream
    float farInterval = 1.0f;         // seconds between snapshots to clients beyond the view distance

    void OnStartServer() override;
    void OnStopServer() override;
    void OnRemove() override;
    // A copy that follows the stream leaves the frame phase once it shows the newest snapshot
    // and comes back when another arrives or something else moves the transform. The source on
    // the server leaves the after-frame phase once it sent its state at rest, until the transform
    // moves; a copy that is no source leaves it until the server or client side changes it.
    void OnFrame() override;
    void OnAfterFrame() override;
    bool OnStreamMessage(Connection& from, NetReader& r, bool atServer) override;
    // A snapshot from the server's round, stamped with the server's clock.
    void TakeRoundSnapshot(double time, const Vec3& position, const Quat& rotation);
    // The owner's snapshot to the server.
    static void WriteOwnerSnapshot(NetWriter& w, double time, const Vec3& position, const Quat& rotation,
                                   bool rest);

    // This copy produces the stream (rather than following it).
    bool isSource() const;
    // On the server: whether a state has come, and its position (local to the parent). The
    // copy shows it a little later, so this is where the object is nearest to now.
    bool hasState() const { return version_ > 0; }
    const Vec3& newestPosition() const { return state_.position; }

protected:
    void OnIdentityChanged() override;

private:
    friend class TransformRounds;
    friend class TransformRoundReader;
    struct Snapshot {
        double time;
        Vec3 position;
        Quat rotation;
    };
    Transform& Target() const;
    // Compares only when the transform was touched since the last look.
    bool MovedSinceTaken();
    void Take(const Transform& t);
    // The server's own objects: a client's round takes the state as it was that frame.
    void TakeServerState(double now);
    // The owner's objects: sent up at the send rate.
    void SendOwnState(double now);
    void SetState(const Snapshot& s, bool rest);
    bool AddSnapshot(const Snapshot& s);
    static double Now();

    std::deque<Snapshot> buffer_;
    double offset_ = 0;  // sender's clock minus ours, as last seen
    bool haveOffset_ = false;
    double newest_ = -1;
    double lastSend_ = -1e9;
    Vec3 lastPosition_{0, 0, 0};
    Quat lastRotation_{1, 0, 0, 0};
    // The transform looked at last and its change mark then.
    const Transform* lookedAt_ = nullptr;
    uint64_t lookedMark_ = 0;
    double lastChange_ = -1e9;
    bool moving_ = false;
    // Server: the latest state (its time on the server's clock) and its number.
    Snapshot state_{0, {0, 0, 0}, {1, 0, 0, 0}};
    bool stateAtRest_ = false;
    uint64_t version_ = 0;
    TransformRounds* rounds_ = nullptr;  // while it is in them
    // Client copies: what the latest rounds brought, for the differences based on it.
    RoundBases roundBases_;
};

// A TransformSync for a child of the object (such as the spine), carried from the owner.
class ChildTransformSync : public TransformSync {
public:
    ChildTransformSync() { fromOwner = true; }
};

}  // namespace gh
