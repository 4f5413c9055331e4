/*
 * Keeps a chunk's voxels as a palette of states and one packed index per voxel, in 64-bit words
 * whose index width grows with the palette. Set changes one voxel and may add a state and widen
 * the indices; SetVoxels builds palette and words afresh, and Compact uses it to shed unused
 * states. Damage and tints are lists sorted by voxel index, in which a missing entry means the
 * default. Changes to voxels, damage or tints must drop cachedBytes_, while walkable cells carry a
 * stamp from a counter shared by the chunks.
 */
#include "platform/voxel/Chunk.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <unordered_map>

namespace gh {

namespace {

std::atomic<uint64_t> lastNavStamp{0};

// Finds the first entry not below the index by binary search, so the list must stay sorted.
// Callers still have to check that the entry is there and has that very index.
template <class V>
auto FindIndex(std::vector<std::pair<uint16_t, V>>& list, int index) {
    return std::lower_bound(list.begin(), list.end(), uint16_t(index),
                            [](const auto& e, uint16_t i) { return e.first < i; });
}

// Storing the default removes the entry, which keeps the list sparse; a new entry goes in at its
// sorted place.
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

// Index widths that never straddle a 64-bit word: 0 for one state, then 1, 2, 4, 8, 16.
uint32_t BitsFor(size_t entries) {
    // Doubling until the states fit: 3 states take 2 bits, 5 take 4, 17 take 8 and 257 take 16.
    uint32_t bits = 0;
    while ((size_t(1) << bits) < entries) bits = bits == 0 ? 1 : bits * 2;
    return bits;
}

// Stands in for equality in the lookup of SetVoxels, so two different states must not share a key.
// Type 5, amount 2, rotation 1 gives 0x01020005.
uint32_t PackKey(const Voxel& v) {
    return uint32_t(v.type) | uint32_t(v.amount) << 16 | uint32_t(v.rotation) << 24;
}

}  // namespace

int Chunk::FindInPalette(const Voxel& v) const {
    for (size_t i = 0; i < palette_.size(); ++i)
        if (palette_[i] == v) return int(i);
    return -1;
}

// Copies the indices to a new width and leaves the palette alone, so the indices in use must fit
// the new width. From width 0 there are no words to read, and index 0 is written throughout.
void Chunk::Repack(int bits) {
    std::vector<uint64_t> words(size_t(kVolume) * size_t(bits) / 64, 0);
    const uint64_t mask = bits ? (uint64_t(1) << bits) - 1 : 0;
    if (bits > 0)
        for (int i = 0; i < kVolume; ++i) {
            uint64_t index = 0;
            if (bits_ > 0) {
                const uint32_t bit = uint32_t(i) * bits_;
                index = (words_[bit >> 6] >> (bit & 63)) & mask_;
            }
            // At 4 bits, voxel 20 starts at bit 80, which is word 1, shifted by 16.
            const uint32_t bit = uint32_t(i) * uint32_t(bits);
            words[bit >> 6] |= index << (bit & 63);
        }
    words_.swap(words);
    bits_ = uint32_t(bits);
    mask_ = mask;
}

void Chunk::Set(int index, const Voxel& v) {
    cachedBytes_.reset();
    int p = FindInPalette(v);
    if (p < 0) {
        // A full palette first sheds the states edits left unused.
        if (bits_ > 0 && palette_.size() >= (size_t(1) << bits_)) Compact();
        // Taken after Compact, which may renumber the palette and narrow the width. With 4 states
        // all in use at 2 bits, a fifth gets index 4 and the indices widen to 4 bits.
        p = int(palette_.size());
        palette_.push_back(v);
        if (uint32_t need = BitsFor(palette_.size()); need > bits_) Repack(int(need));
    }
    // At width 0 the palette's one state fills the chunk, so there is no index to write.
    if (bits_ == 0) return;
    const uint32_t bit = uint32_t(index) * bits_;
    uint64_t& word = words_[bit >> 6];
    word = (word & ~(mask_ << (bit & 63))) | (uint64_t(p) << (bit & 63));
}

void Chunk::SetVoxels(const Voxels& v) {
    cachedBytes_.reset();
    std::vector<Voxel> palette;
    std::unordered_map<uint32_t, uint16_t> lookup;  // once the palette grows past a short scan
    std::array<uint16_t, kVolume> indices;
    Voxel last = v[0];
    uint16_t lastIndex = 0;
    palette.push_back(last);
    indices[0] = 0;
    for (int i = 1; i < kVolume; ++i) {
        // Neighbours in a run share a state, so the palette is searched only where the voxel
        // changes.
        if (!(v[i] == last)) {
            last = v[i];
            int found = -1;
            if (palette.size() <= 32) {
                for (size_t k = 0; k < palette.size() && found < 0; ++k)
                    if (palette[k] == last) found = int(k);
            } else {
                // Filled once, when the palette first exceeds 32 states; from then on new states
                // are added to both.
                if (lookup.empty())
                    for (size_t k = 0; k < palette.size(); ++k)
                        lookup.emplace(PackKey(palette[k]), uint16_t(k));
                auto it = lookup.find(PackKey(last));
                if (it != lookup.end()) found = it->second;
            }
            if (found < 0) {
                found = int(palette.size());
                palette.push_back(last);
                if (!lookup.empty()) lookup.emplace(PackKey(last), uint16_t(found));
            }
            lastIndex = uint16_t(found);
        }
        indices[size_t(i)] = lastIndex;
    }
    const uint32_t bits = BitsFor(palette.size());
    std::vector<uint64_t> words(size_t(kVolume) * bits / 64, 0);
    if (bits > 0)
        for (int i = 0; i < kVolume; ++i) {
            const uint32_t bit = uint32_t(i) * bits;
            words[bit >> 6] |= uint64_t(indices[size_t(i)]) << (bit & 63);
        }
    palette.shrink_to_fit();
    palette_.swap(palette);
    words_.swap(words);
    bits_ = bits;
    mask_ = bits ? (uint64_t(1) << bits) - 1 : 0;
}

void Chunk::CopyVoxels(Voxels& out) const {
    if (bits_ == 0) {
        out.fill(palette_[0]);
        return;
    }
    // The widths divide 64, so words hold whole indices, lowest bits first, and the loop fills the
    // output exactly.
    const uint32_t perWord = 64 / bits_;
    size_t i = 0;
    for (uint64_t w : words_)
        for (uint32_t k = 0; k < perWord; ++k, w >>= bits_) out[i++] = palette_[w & mask_];
}

namespace {
// One width at a time, so the shifts are constants. Read as bytes where they fit, which the
// compiler widens a vector at a time: in a little-endian word, index k of a byte's 8 / kBits sits
// k·kBits up. A layer's 256 indices start on a word's edge at every width.
template <int kBits, class Index>
void Unpack(const uint64_t* words, Index* out, int firstLayer, int layers) {
    constexpr int kPerWord = 64 / kBits;
    constexpr uint64_t kMask = (uint64_t(1) << kBits) - 1;
    // At 4 bits a word holds 16 indices and a layer takes 16 words, so layer 3 starts at word 48.
    constexpr int kWordsPerLayer = 256 / kPerWord;
    words += firstLayer * kWordsPerLayer;
    if constexpr (std::endian::native == std::endian::little && kBits <= 8) {
        constexpr int kPerByte = 8 / kBits;
        const auto* bytes = reinterpret_cast<const uint8_t*>(words);
        // At 2 bits the byte 0xE4 gives the indices 0, 1, 2, 3, from its low bits up.
        for (int j = 0; j < layers * 256 / kPerByte; ++j)
            for (int k = 0; k < kPerByte; ++k)
                out[j * kPerByte + k] = Index((bytes[j] >> (k * kBits)) & kMask);
    } else {
        for (int w = 0; w < layers * kWordsPerLayer; ++w) {
            const uint64_t word = words[w];
            for (int k = 0; k < kPerWord; ++k) out[w * kPerWord + k] = Index((word >> (k * kBits)) & kMask);
        }
    }
}

// Any width, as stored; a byte each cannot hold the widest indices, which callers refuse first.
template <class Index>
void UnpackAnyWidth(const uint64_t* words, uint32_t bits, Index* out, int firstLayer, int layers) {
    switch (bits) {
        case 1:
            return Unpack<1>(words, out, firstLayer, layers);
        case 2:
            return Unpack<2>(words, out, firstLayer, layers);
        case 4:
            return Unpack<4>(words, out, firstLayer, layers);
        case 8:
            return Unpack<8>(words, out, firstLayer, layers);
        case 16:
            // Decided at compile time, so no narrowing version is built for bytes; there the
            // output is left untouched.
            if constexpr (sizeof(Index) >= 2) return Unpack<16>(words, out, firstLayer, layers);
            break;
        default:
            // Width 0 has no words to read: the indices are all 0.
            std::fill(out, out + layers * 256, Index(0));
    }
}
}  // namespace

void Chunk::UnpackIndices(const uint64_t* words, uint32_t bits, uint16_t* out, int firstLayer, int layers) {
    UnpackAnyWidth(words, bits, out, firstLayer, layers);
}

void Chunk::CopyIndices(uint16_t* out) const {
    UnpackIndices(words_.data(), bits_, out);
}

bool Chunk::CopyIndices(uint8_t* out) const {
    // Refused before anything is written; the 16-bit overload handles this width.
    if (bits_ == 16) return false;
    UnpackAnyWidth(words_.data(), bits_, out, 0, kSize);
    return true;
}

Chunk::Voxels Chunk::AllVoxels() const {
    Voxels out;
    CopyVoxels(out);
    return out;
}

// Only states found among the voxels enter the new palette. Indices are renumbered, so a palette
// index held from before is no longer valid.
void Chunk::Compact() {
    Voxels all;
    CopyVoxels(all);
    SetVoxels(all);
}

size_t Chunk::HeapBytes() const {
    return palette_.capacity() * sizeof(Voxel) + words_.capacity() * sizeof(uint64_t) +
           (nav_ ? sizeof(*nav_) : 0) + damage_.capacity() * sizeof(damage_[0]) +
           tints_.capacity() * sizeof(tints_[0]);
}

uint64_t Chunk::LatestNavStamp() {
    return lastNavStamp.load(std::memory_order_relaxed);
}

// The atomic add gives concurrent callers different stamps, starting at 1. Relaxed order is enough
// for that, but it does not publish other data.
uint64_t Chunk::NextNavStamp() {
    return lastNavStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

void Chunk::SetWalkable(const NavCells& cells) {
    // A new stamp is taken even when nothing is walkable, so that losing the last cell shows as a
    // change too.
    navStamp_ = NextNavStamp();
    if (cells.walkable.none()) {
        nav_.reset();
        return;
    }
    if (!nav_) nav_ = std::make_unique<NavCells>();
    *nav_ = cells;
}

uint16_t Chunk::GetDamage(int index) const {
    // The cast only suits FindIndex's parameter; the list is not changed.
    auto it = FindIndex(const_cast<std::vector<std::pair<uint16_t, uint16_t>>&>(damage_), index);
    return it != damage_.end() && it->first == index ? it->second : 0;
}

void Chunk::SetDamage(int index, uint16_t damage) {
    cachedBytes_.reset();
    Put<uint16_t>(damage_, index, damage, 0);
}

uint32_t Chunk::GetTint(int index) const {
    auto it = FindIndex(const_cast<std::vector<std::pair<uint16_t, uint32_t>>&>(tints_), index);
    return it != tints_.end() && it->first == index ? it->second : kWhite;
}

void Chunk::SetTint(int index, uint32_t rgb) {
    cachedBytes_.reset();
    // Masked before the comparison with white, so a value in the top byte neither gets stored nor
    // hides a default.
    Put<uint32_t>(tints_, index, rgb & 0xFFFFFF, kWhite);
}

// Takes the lists as they are: they must be sorted by index, without duplicates, or the binary
// searches miss entries. SetVoxels drops the cached bytes for all three.
void Chunk::Assign(const Voxels& v, std::vector<std::pair<uint16_t, uint16_t>> damage,
                   std::vector<std::pair<uint16_t, uint32_t>> tints) {
    SetVoxels(v);
    damage_ = std::move(damage);
    tints_ = std::move(tints);
}

}  // namespace gh
