/*
 * Walks an object along paths searched on the voxel world. GoTo queues a search, Plan turns its
 * finished result into scene points, and OnFrame moves along them from next_. An earlier path is
 * still walked while a new search runs. The remembered start, goal, time and ground let GoTo
 * answer repeated calls without searching again.
 */
#include "platform/voxel/NavAgent.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Clock.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Transform.h"
#include "platform/voxel/ChunkStore.h"
#include "platform/voxel/VoxelWorld.h"

namespace gh {

bool NavAgent::onWalkableGround() const {
    VoxelWorld* w = VoxelWorld::instance();
    if (!w) return false;
    IVec3 cell;
    Vec3 at = w->ToVoxel(transform().position());
    // The half added to the cell asks about its middle rather than its corner.
    return w->FindStandingCell(at, cell) && w->IsNavReady(Vec3(cell) + Vec3(0.5f));
}

bool NavAgent::GoTo(const Vec3& destination) {
    VoxelWorld* w = VoxelWorld::instance();
    destination_ = destination;
    if (!w || !onWalkableGround()) {
        ClearPath();
        return false;
    }
    const Vec3 from = w->ToVoxel(transform().position()), to = w->ToVoxel(destination);
    IVec3 start, goal;
    // The start must be a cell one can stand in, but the goal may fall back to the plain cell
    // holding it. When this is false, the cells may be unset and are not compared below.
    const bool known =
        w->FindStandingCell(from, start) && (w->FindStandingCell(to, goal) || ChunkStore::ToCell(to, goal));
    const double now = runtime().clock().time();
    // The same search again would find the same cells; one still being walked, or still going
    // on, stays as good. So does one whose end it stands on: a goal it could not reach is no
    // nearer from the nearest cell it found.
    const bool sameGoal = known && searched_ && goal == searchGoal_;
    if (sameGoal && now - searchTime_ < double(replanSeconds) &&
        (start == searchStart_ || moving() || planning() || (searchEnded_ && start == searchEnd_)))
        return found_;
    // Older, a search from further along the same way over the same ground would find no other
    // way: the walk goes on until a chunk under it changes (a wall going up across it).
    if (sameGoal && moving() && reached_ && GroundUnchanged(*w)) return found_;
    searchEnded_ = false;
    reached_ = false;
    EndSearch();
    // Taken before the search is queued, so a chunk that changes while it runs has a later stamp
    // and counts as changed ground.
    searchStamp_ = Chunk::LatestNavStamp();
    search_ = w->QueuePath(from, to, maxPathNodes);
    found_ = search_ != nullptr;
    searched_ = known;
    searchStart_ = start;
    searchGoal_ = goal;
    searchTime_ = now;
    if (!found_) {
        path_.clear();
        next_ = 0;
        return false;
    }
    // Uses the result at once if the search is already over; otherwise OnFrame, resumed by the
    // next line, keeps asking.
    Plan();
    PauseFrameHook(false);
    return true;
}

void NavAgent::Plan() {
    VoxelWorld* w = VoxelWorld::instance();
    if (!w || !search_ || search_->running()) return;
    std::vector<Vec3> cells;
    search_->Path(cells);
    reached_ = search_->reached();
    EndSearch();
    // A search that missed its goal can still give cells, and their last one is kept for the
    // repeat test in GoTo.
    searchEnded_ = !cells.empty();
    if (searchEnded_) searchEnd_ = IVec3(glm::floor(cells.back()));
    // Comes before the conversion below because it needs voxel positions, while path_ holds scene
    // positions.
    NoteGround(*w, cells);
    path_.clear();
    for (const Vec3& c : cells) path_.push_back(w->ToScene(c));
    next_ = path_.size() > 1 ? 1 : 0;  // the first cell is where it stands
}

// Notes the chunks the path depends on, from one cell below each path cell to two above. For a
// diagonal step from (4,10,4) to (5,10,5) it also notes the side cells (5,10,4) and (4,10,5).
// Absent chunks are noted too, so one that loads later counts as a change.
void NavAgent::NoteGround(const VoxelWorld& w, const std::vector<Vec3>& cells) {
    pathChunks_.clear();
    auto note = [&](const IVec3& cell) {
        for (int dy = -1; dy <= 2; ++dy) {
            const IVec3 coord = ChunkStore::CoordOfCell(cell + IVec3(0, dy, 0));
            if (std::none_of(pathChunks_.begin(), pathChunks_.end(),
                             [&](const GroundChunk& g) { return g.coord == coord; }))
                pathChunks_.push_back({coord, w.GetChunkAt(coord) != nullptr});
        }
    };
    for (size_t i = 0; i < cells.size(); ++i) {
        const IVec3 cell(glm::floor(cells[i]));
        note(cell);
        if (i == 0) continue;
        const IVec3 before(glm::floor(cells[i - 1]));
        note(IVec3(cell.x, before.y, before.z));
        note(IVec3(before.x, before.y, cell.z));
    }
}

bool NavAgent::GroundUnchanged(const VoxelWorld& w) const {
    for (const GroundChunk& g : pathChunks_) {
        const Chunk* c = w.GetChunkAt(g.coord);
        if (bool(c) != g.present || (c && c->navStamp() > searchStamp_)) return false;
    }
    return true;
}

float NavAgent::distanceLeft() const {
    if (!moving()) return 0;
    float d = glm::length(path_[next_] - transform().position());
    // Adds the legs after the next point: 3 to that point and two legs of 1 give 5.
    for (size_t i = next_ + 1; i < path_.size(); ++i) d += glm::length(path_[i] - path_[i - 1]);
    return d;
}

void NavAgent::ClearPath() {
    path_.clear();
    next_ = 0;
    // Makes the next GoTo search afresh, even for the same goal.
    searched_ = false;
    EndSearch();
}

void NavAgent::EndSearch() {
    if (!search_) return;
    if (VoxelWorld* w = VoxelWorld::instance())
        w->ReturnSearch(std::move(search_));
    else
        search_.reset();
}

void NavAgent::OnFrame() {
    // Asked before moving, so a path that has just been found is walked in the same frame.
    if (search_) Plan();
    if (!moving()) {
        // Nothing to walk until the next destination.
        if (!search_) PauseFrameHook(true);
        return;
    }
    float step = speed * runtime().clock().frameTime();
    Vec3 pos = transform().position();
    // One frame may pass several points: with a step of 1.5 and points 1 apart, it reaches the
    // first and goes 0.5 towards the second.
    while (step > 0 && moving()) {
        Vec3 target = path_[next_];
        bool last = next_ + 1 == path_.size();
        Vec3 flat(target.x - pos.x, 0, target.z - pos.z);
        // Height is left out so the body stays upright, and a point straight above or below gives
        // no direction to face.
        if (glm::length(flat) > 1e-4f) {
            Quat want = math::FacingRotation(flat);
            transform().SetRotation(
                math::RotateTowards(transform().rotation(), want, turnSpeed * runtime().clock().frameTime()));
        }
        float dist = glm::length(target - pos);
        if (dist <= step || (last && dist <= arriveDistance)) {
            // Within arriveDistance of the last point it stops where it is; points before that are
            // landed on exactly, so corners are not cut.
            pos = last && dist <= arriveDistance ? pos : target;
            step -= dist;
            ++next_;
        } else {
            pos = math::StepTowards(pos, target, step);
            step = 0;
        }
    }
    transform().SetPosition(pos);
}

}  // namespace gh
