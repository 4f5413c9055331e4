#pragma once
// The state of one path search over walkable cells, kept between frames so that a long search
// can stop after a number of expanded cells and go on in a later frame. The voxel world's
// navigation runs it; this holds the cells reached, the open list and the cell nearest the goal.
#include <cstdint>
#include <queue>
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
    // Done, and the path ends on the goal cell rather than on the reached cell nearest it.
    bool reached() const;
    // Cell centres at foot height from the start to the goal, or to the reached cell nearest
    // it. Empty until the search is done.
    void Path(std::vector<Vec3>& out) const;
    // Forgets the search; its memory stays for the next one.
    void Reset();

private:
    friend class VoxelNavigation;
    friend class VoxelWorld;

    static constexpr uint32_t kNone = ~uint32_t(0);

    struct Node {
        IVec3 cell;
        float g;
        uint32_t parent;
        bool closed;
    };
    // The search's cells in the order they were reached, found by cell through an open-addressed
    // table of their numbers: a search touches thousands of cells, and looking one up must cost
    // no more than a probe or two in memory that stays warm.
    class Nodes {
    public:
        // The number of the cell's node, added with `g` if the cell is new (`added` says which).
        uint32_t Insert(const IVec3& cell, float g, uint32_t parent, bool& added);
        uint32_t Find(const IVec3& cell) const;
        Node& operator[](uint32_t i) { return nodes_[i]; }
        const Node& operator[](uint32_t i) const { return nodes_[i]; }
        void Clear();

    private:
        // A cell's coordinates packed in 21 bits each: two cells of one search are never 2^21
        // apart, so they never share a key. Kept in the table itself, so that looking a cell up
        // reads no node.
        struct Slot {
            uint64_t key;
            uint32_t node;  // node number + 1; 0 is free
        };
        static uint64_t Key(const IVec3& cell);
        size_t Find(uint64_t key) const;
        void Grow();

        std::vector<Node> nodes_;
        std::vector<Slot> slots_;
    };
    struct Open {
        float f;  // cost so far plus the estimate left
        float h;  // the estimate left: of two equal costs the one nearer the goal goes first
        uint32_t node;
        bool operator>(const Open& o) const { return f > o.f || (f == o.f && h > o.h); }
    };
    // A binary heap on a vector the search keeps, so a new search allocates nothing.
    struct OpenList : std::priority_queue<Open, std::vector<Open>, std::greater<Open>> {
        void Clear() { c.clear(); }
    };

    // Straight-line distance to the goal: what "nearest" means for a goal out of reach.
    float Remaining(const IVec3& cell) const { return glm::length(Vec3(cell - goal_)); }
    // The least a walk to the goal can cost: straight and diagonal steps over the ground, and
    // the extra of each step up or down.
    float Estimate(const IVec3& cell) const;

    Status status_ = Status::Idle;
    IVec3 start_{0, 0, 0}, goal_{0, 0, 0};
    int maxNodes_ = 0;
    int expanded_ = 0;
    uint32_t best_ = 0;
    float bestRemaining_ = 0;
    int bestAt_ = 0;  // cells expanded when the nearest cell was found
    // The goal is known to be out of reach: no creature can stand in it, or the cells around it
    // ran out without meeting the start's.
    bool outOfReach_ = false;
    bool probed_ = false;
    Nodes nodes_;
    OpenList open_;
    // The cells seen around the goal, in the order they are read.
    Nodes probeSeen_;
    std::vector<IVec3> probeQueue_;
    size_t probeHead_ = 0;
};

}  // namespace gh
