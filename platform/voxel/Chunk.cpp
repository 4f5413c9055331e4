#include "platform/voxel/Chunk.h"

#include <algorithm>

namespace gh {

namespace {

template <class V>
auto FindIndex(std::vector<std::pair<uint16_t, V>>& list, int index) {
    return std::lower_bound(list.begin(), list.end(), uint16_t(index),
                            [](const auto& e, uint16_t i) { return e.first < i; });
}

template <class V>
void Put(std::vector<std::pair<uint16_t, V>>& list, int index, V value, V none) {
    auto it = FindIndex(list, index);
    bool present = it != list.end() && it->first == index;
    if (value == none) {
        if (present) list.erase(it);
    } else if (present) {
        it->second = value;
    } else {
        list.insert(it, {uint16_t(index), value});
    }
}

}  // namespace

uint16_t Chunk::GetDamage(int index) const {
    auto it = FindIndex(const_cast<std::vector<std::pair<uint16_t, uint16_t>>&>(damage_), index);
    return it != damage_.end() && it->first == index ? it->second : 0;
}

void Chunk::SetDamage(int index, uint16_t damage) {
    Put<uint16_t>(damage_, index, damage, 0);
}

uint32_t Chunk::GetTint(int index) const {
    auto it = FindIndex(const_cast<std::vector<std::pair<uint16_t, uint32_t>>&>(tints_), index);
    return it != tints_.end() && it->first == index ? it->second : kWhite;
}

void Chunk::SetTint(int index, uint32_t rgb) {
    Put<uint32_t>(tints_, index, rgb & 0xFFFFFF, kWhite);
}

void Chunk::Assign(const std::array<Voxel, kVolume>& v, std::vector<std::pair<uint16_t, uint16_t>> damage,
                   std::vector<std::pair<uint16_t, uint32_t>> tints) {
    voxels = v;
    damage_ = std::move(damage);
    tints_ = std::move(tints);
}

}  // namespace gh
