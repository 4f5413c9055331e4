#pragma once
// Carries a transform's local position and rotation to the other peers: from the server, or from
// the owner through the server for objects the owner moves (its player). Snapshots go on the
// unreliable channel while the transform moves, and once more on the reliable one when it comes
// to rest, so a lost packet never leaves a copy short of where the object stopped. Receivers
// show the stream a little in the past, interpolating between snapshots.
#include <deque>

#include "platform/engine/Math.h"
#include "platform/net/NetComponent.h"

namespace gh {

class TransformSync : public NetComponent {
public:
    // Settings.
    Transform* target = nullptr;  // the transform carried; null: this object's own
    bool fromOwner = false;       // the owning client moves it
    float sendInterval = 0.05f;   // seconds between snapshots while moving
    float positionThreshold = 0.001f;
    float rotationThreshold = 0.01f;  // degrees
    float interpolationDelay = 0.1f;  // how far in the past receivers show the stream

    void OnFrame() override;
    void OnAfterFrame() override;
    bool OnStreamMessage(Connection& from, NetReader& r, bool atServer) override;

    // This copy produces the stream (rather than following it).
    bool isSource() const;

private:
    struct Snapshot {
        double time;
        Vec3 position;
        Quat rotation;
    };
    Transform& Target() const;
    void Send(bool rest);
    void AddSnapshot(const Snapshot& s);
    static double Now();

    std::deque<Snapshot> buffer_;
    double offset_ = 0;  // sender's clock minus ours, as last seen
    bool haveOffset_ = false;
    double newest_ = -1;
    double lastSend_ = -1e9;
    Vec3 lastPosition_{0, 0, 0};
    Quat lastRotation_{1, 0, 0, 0};
    bool moving_ = false;
};

// A TransformSync for a child of the object (such as the spine), carried from the owner.
class ChildTransformSync : public TransformSync {
public:
    ChildTransformSync() { fromOwner = true; }
};

}  // namespace gh
