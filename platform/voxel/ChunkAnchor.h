#pragma once
// Keeps the chunks around its object loaded: with loadNearChunks the world creates the chunks
// within chunkReach (in chunks, each way) of the object's chunk, a few a frame, and never
// unloads chunks near an anchor. With drawChunks those chunks are drawn and get walkable data
// even on a dedicated server, where only such chunks and the initial area do.
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Transform.h"

namespace gh {

class VoxelWorld;

class ChunkAnchor : public Component, private PoseWatcher {
public:
    // A setting the world hears of when it changes, so it reads nothing of anchors at rest.
    template <class T>
    class Setting {
    public:
        Setting(ChunkAnchor* owner, const T& value) : owner_(owner), value_(value) {}
        Setting(const Setting&) = delete;
        Setting& operator=(const Setting&) = delete;
        Setting& operator=(const T& value) {
            if (value == value_) return *this;
            value_ = value;
            owner_->NoteChange();
            return *this;
        }
        operator const T&() const { return value_; }  // NOLINT: reads like the value
        const T& get() const { return value_; }
        bool operator==(const T& value) const { return value_ == value; }

    private:
        ChunkAnchor* owner_;
        T value_;
    };

    Setting<bool> drawChunks{this, true};
    Setting<bool> loadNearChunks{this, true};
    Setting<IVec3> chunkReach{this, IVec3(2, 1, 2)};

    // The world holds only live anchors: it reads nothing of the others.
    void OnActivate() override;
    // Finds the world later when it did not exist yet, and rests once it has.
    void OnFrame() override;
    void OnDeactivate() override;

private:
    friend class ChunkStreaming;
    // Within its chunk a move changes nothing the world keeps: it hears only of another chunk.
    void PoseChanged() override;
    void NoteChange();
    // Whether every move of its chunk reaches it: not under a parent, and its transform's watcher.
    bool HearsEveryMove() const;

    VoxelWorld* world_ = nullptr;
    IVec3 chunk_{0, 0, 0};  // where the streaming last found it
    int slot_ = -1;         // its place among the streaming's anchors; -1 while not held
    bool noted_ = false;    // waits among the anchors the streaming looks at again
};

}  // namespace gh
