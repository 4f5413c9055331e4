#include "platform/voxel/NavAgent.h"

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
    const bool known =
        w->FindStandingCell(from, start) && (w->FindStandingCell(to, goal) || ChunkStore::ToCell(to, goal));
    const double now = runtime().clock().time();
    // The same search again would find the same cells; one still being walked, or still going
    // on, stays as good. So does one whose end it stands on: a goal it could not reach is no
    // nearer from the nearest cell it found.
    if (known && searched_ && goal == searchGoal_ && now - searchTime_ < double(replanSeconds) &&
        (start == searchStart_ || moving() || planning() || (searchEnded_ && start == searchEnd_)))
        return found_;
    searchEnded_ = false;
    EndSearch();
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
    Plan();
    PauseFrameHook(false);
    return true;
}

void NavAgent::Plan() {
    VoxelWorld* w = VoxelWorld::instance();
    if (!w || !search_ || search_->running()) return;
    std::vector<Vec3> cells;
    search_->Path(cells);
    EndSearch();
    searchEnded_ = !cells.empty();
    if (searchEnded_) searchEnd_ = IVec3(glm::floor(cells.back()));
    path_.clear();
    for (const Vec3& c : cells) path_.push_back(w->ToScene(c));
    next_ = path_.size() > 1 ? 1 : 0;  // the first cell is where it stands
}

float NavAgent::distanceLeft() const {
    if (!moving()) return 0;
    float d = glm::length(path_[next_] - transform().position());
    for (size_t i = next_ + 1; i < path_.size(); ++i) d += glm::length(path_[i] - path_[i - 1]);
    return d;
}

void NavAgent::ClearPath() {
    path_.clear();
    next_ = 0;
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
    if (search_) Plan();
    if (!moving()) {
        // Nothing to walk until the next destination.
        if (!search_) PauseFrameHook(true);
        return;
    }
    float step = speed * runtime().clock().frameTime();
    Vec3 pos = transform().position();
    while (step > 0 && moving()) {
        Vec3 target = path_[next_];
        bool last = next_ + 1 == path_.size();
        Vec3 flat(target.x - pos.x, 0, target.z - pos.z);
        if (glm::length(flat) > 1e-4f) {
            Quat want = math::FacingRotation(flat);
            transform().SetRotation(
                math::RotateTowards(transform().rotation(), want, turnSpeed * runtime().clock().frameTime()));
        }
        float dist = glm::length(target - pos);
        if (dist <= step || (last && dist <= arriveDistance)) {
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
