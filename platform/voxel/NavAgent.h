#pragma once
// Walks its object over the voxel surface: a path over walkable voxels (up and down one voxel,
// never into water deeper than one voxel), followed at `speed`, turning at `turnSpeed`. The
// voxel world runs the search for a path in turn with every other agent's, from its budget of
// cells a frame: one that does not fit goes on in the next frames, while the agent walks on along
// its old path.
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/voxel/PathSearch.h"

namespace gh {

class VoxelWorld;

class NavAgent : public Component {
public:
    float speed = 3.5f;     // units per second
    float turnSpeed = 120;  // degrees per second
    float arriveDistance = 0.1f;
    int maxPathNodes = 4000;  // bounds the search for a goal that cannot be reached
    // A walk to the same goal cell within this many seconds of the last search keeps that
    // search's path (a creature chasing someone asks every tick), unless the agent has left it.
    // Later, a path to the goal that is still being walked is kept while its ground is unchanged.
    float replanSeconds = 2;

    // Scene positions. Returns false when the agent is not on walkable ground. An agent without
    // a path to walk or a search going on rests out of the frame loop until it gets one.
    bool GoTo(const Vec3& destination);
    // Whether a search for the last destination is still going on.
    bool planning() const { return search_ && search_->running(); }
    const Vec3& destination() const { return destination_; }
    bool moving() const { return next_ < path_.size(); }
    float distanceLeft() const;
    void ClearPath();
    // Whether the agent stands on walkable ground whose walkable data is ready.
    bool onWalkableGround() const;
    const std::vector<Vec3>& path() const { return path_; }

    void OnFrame() override;
    // A switched-off agent walks no more: its search would only take cells from the others.
    void OnDeactivate() override { ClearPath(); }

private:
    Vec3 destination_{0, 0, 0};
    std::vector<Vec3> path_;  // scene positions at foot height
    size_t next_ = 0;
    std::shared_ptr<PathSearch> search_;  // lent by the world while a search goes on
    // The last search: its start and goal cells, when it ran, and what it found.
    bool searched_ = false;
    bool found_ = false;
    IVec3 searchStart_{0, 0, 0}, searchGoal_{0, 0, 0};
    bool searchEnded_ = false;  // the last search is done and its path ends at searchEnd_
    IVec3 searchEnd_{0, 0, 0};
    double searchTime_ = 0;
    uint64_t searchStamp_ = 0;  // the walkable data's clock when the last search began
    bool reached_ = false;      // the path ends on the goal cell
    struct GroundChunk {
        IVec3 coord;
        bool present;
    };
    std::vector<GroundChunk> pathChunks_;  // chunks the path was found on, or found missing

    // Takes the search's path once it is done.
    void Plan();
    void EndSearch();
    // Notes the chunks that the cells of the path and the corners of its steps lie in, from a foot
    // below to the headroom above (voxel positions).
    void NoteGround(const VoxelWorld& w, const std::vector<Vec3>& cells);
    // No chunk under the path has come, gone or changed since the search began.
    bool GroundUnchanged(const VoxelWorld& w) const;
};

}  // namespace gh
