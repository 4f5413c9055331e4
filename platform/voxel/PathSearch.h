#pragma once
// The state of one path search over walkable cells, kept between frames so that a long search
// can stop after a number of expanded cells and go on in a later frame. The voxel world's
// navigation runs it; this holds the cells reached, the open list and the cell nearest the goal.
#include <cstdint>
#include <queue>
#include <utility>
#include <vector>

#include "platform/engine/Math.h"

namespace gh {

class PathSearch {
public:
    enum class Status { Idle, Running, Done };

    Status status() const { return status_; }
    bool running() const { return status_ == Status::Running; }
    int expanded() const { return expanded_; }
    const IVec3& start() const { return start_; }
    const IVec3& goal() const { return goal_; }
    // Cell centres at foot height from the start to the goal, or to the reached cell nearest
    // it. Empty until the search is done.
    void Path(std::vector<Vec3>& out) const;
    // Forgets the search; its memory stays for the next one.
    void Reset();

private:
    friend class VoxelNavigation;
    friend class VoxelWorld;

    struct Node {
        float g;
        uint64_t parent;
        IVec3 cell;
        bool closed;
    };
    // The search's cells by key, in one open-addressed table: a search touches thousands of
    // cells, and a node allocated for each of them cost more than the search itself.
    class Nodes {
    public:
        Node* Find(uint64_t key);
        const Node* Find(uint64_t key) const;
        Node& operator[](uint64_t key);
        void Clear();

    private:
        size_t Slot(uint64_t key) const;
        void Resize(size_t n);
        void Grow();

        std::vector<uint64_t> keys_;
        std::vector<Node> nodes_;
        std::vector<char> used_;
        size_t count_ = 0;
    };
    using Open = std::pair<float, uint64_t>;
    // A binary heap on a vector the search keeps, so a new search allocates nothing.
    struct OpenList : std::priority_queue<Open, std::vector<Open>, std::greater<Open>> {
        void Clear() { c.clear(); }
    };

    float Remaining(const IVec3& cell) const { return glm::length(Vec3(cell - goal_)); }

    Status status_ = Status::Idle;
    IVec3 start_{0, 0, 0}, goal_{0, 0, 0};
    int maxNodes_ = 0;
    int expanded_ = 0;
    int steps_ = 0;  // frames it has been given a turn in, cells or none
    uint64_t best_ = 0;
    float bestRemaining_ = 0;
    Nodes nodes_;
    OpenList open_;
};

}  // namespace gh
