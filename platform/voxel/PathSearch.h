#pragma once
// The state of one path search over walkable cells, kept between frames so that a long search
// can stop after a number of expanded cells and go on in a later frame. The voxel world's
// navigation runs it; this holds the cells reached, the open list and the cell nearest the goal.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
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
        uint32_t parent;
    };
    // A cell the search has reached, where its block keeps it: the number of its node + 1 (0:
    // none yet) and the cost of the way to it, minus infinity once it has been expanded. Beside
    // the cells around it, where the search looks for it again, rather than with its node.
    struct Seen {
        uint32_t node;
        float g;
    };
    static constexpr float kExpanded = -std::numeric_limits<float>::infinity();
    // The search's cells in the order they were reached, found by cell through blocks of
    // 4 × 4 × 4 cells: the cells around one cell mostly share its block, and the blocks of a
    // search are few, so looking a cell up stays in memory that stays warm.
    class Nodes {
    public:
        // The cell's entry, with a node added at cost `g` if the cell is new (`added` says which).
        // Entries move when a block is added: one holds until the next cell is looked up.
        Seen& Insert(const IVec3& cell, float g, uint32_t parent, bool& added) {
            Seen& seen = EntryOf(cell);
            added = seen.node == 0;
            if (added) {
                nodes_.push_back({cell, parent});
                seen = {uint32_t(nodes_.size()), g};
            }
            return seen;
        }
        // The entry of a cell the search has reached, or of one it is about to add.
        Seen& EntryOf(const IVec3& cell) {
            const uint64_t key = BlockKey(cell);
            Recent& recent = recent_[RecentOf(cell)];
            if (recent.key != key) recent = {key, BlockOf(key)};
            return blocks_[recent.block][InBlock(cell)];
        }
        uint32_t Find(const IVec3& cell) const;
        Node& operator[](uint32_t i) { return nodes_[i]; }
        const Node& operator[](uint32_t i) const { return nodes_[i]; }
        void Clear();

    private:
        using Block = std::array<Seen, 64>;
        struct Slot {
            uint64_t key;
            uint32_t block;  // block number + 1; 0 is free
        };
        // A block's coordinates packed in 21 bits each: two cells of one search are never 2^23
        // apart, so two blocks never share a key, and no key has its top bit set.
        static uint64_t BlockKey(const IVec3& cell) {
            return (uint64_t(uint32_t(cell.x >> 2) & 0x1FFFFF) << 42) |
                   (uint64_t(uint32_t(cell.y >> 2) & 0x1FFFFF) << 21) |
                   uint64_t(uint32_t(cell.z >> 2) & 0x1FFFFF);
        }
        static int InBlock(const IVec3& cell) { return (cell.x & 3) | (cell.z & 3) << 2 | (cell.y & 3) << 4; }
        // The block's number, added if it is new.
        uint32_t BlockOf(uint64_t key);
        size_t SlotOf(uint64_t key) const;
        void Grow();

        std::vector<Node> nodes_;
        std::vector<Block> blocks_;
        std::vector<Slot> slots_;
        // Blocks met last, by the oddness of their coordinates: the blocks a cell and the cells
        // around it lie in never share an entry.
        struct Recent {
            uint64_t key;
            uint32_t block;
        };
        static int RecentOf(const IVec3& cell) {
            return (cell.x >> 2 & 1) | (cell.z >> 2 & 1) << 1 | (cell.y >> 2 & 1) << 2;
        }
        std::array<Recent, 8> recent_ = NoRecent();
        static std::array<Recent, 8> NoRecent() {
            std::array<Recent, 8> none;
            none.fill({~uint64_t(0), 0});
            return none;
        }
    };
    // Cells waiting to be expanded, cheapest first: a binary heap on a vector the search keeps,
    // so a new search allocates nothing. Of two equal costs the one nearer the goal goes first.
    class OpenList {
    public:
        void Push(float f, float h, uint32_t node) {
            heap_.push_back({Order(f, h), node});
            std::push_heap(heap_.begin(), heap_.end(), Later);
        }
        uint32_t Pop() {
            std::pop_heap(heap_.begin(), heap_.end(), Later);
            const uint32_t node = heap_.back().node;
            heap_.pop_back();
            return node;
        }
        bool empty() const { return heap_.empty(); }
        void Clear() { heap_.clear(); }

    private:
        struct Entry {
            uint64_t order;
            uint32_t node;
        };
        // Costs are never negative, and such floats order as their bits do: the cost above the
        // estimate left orders by both in one comparison.
        static uint64_t Order(float f, float h) {
            return uint64_t(std::bit_cast<uint32_t>(f)) << 32 | std::bit_cast<uint32_t>(h);
        }
        static bool Later(const Entry& a, const Entry& b) { return a.order > b.order; }
        std::vector<Entry> heap_;
    };

    // Straight-line distance to the goal: what "nearest" means for a goal out of reach.
    float Remaining(const IVec3& cell) const { return glm::length(Vec3(cell - goal_)); }
    // The least a walk to the goal can cost: straight and diagonal steps over the ground, and
    // the extra of each step up or down.
    float Estimate(const IVec3& cell) const {
        const int dx = std::abs(cell.x - goal_.x), dy = std::abs(cell.y - goal_.y),
                  dz = std::abs(cell.z - goal_.z);
        const float ground = float(std::max(dx, dz)) + 0.4142f * float(std::min(dx, dz));
        return std::max(ground, float(dy)) + 0.5f * float(dy);
    }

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
