#include "platform/voxel/ChunkCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace gh {

namespace {

// Adaptive binary range coder with 11-bit probabilities.
constexpr uint32_t kTop = 1u << 24;
constexpr int kProbBits = 11;
constexpr uint16_t kProbInit = 1 << (kProbBits - 1);
constexpr int kMoveBits = 4;

// Writes each byte of `low` as it leaves and adds a carry into the bytes already written: the
// same bytes as holding them back until no carry can reach them, with less work per byte.
class RangeEncoder {
public:
    // Bytes go to out[at, limit); past it the encoder notes the overflow and keeps going.
    RangeEncoder(uint8_t* out, size_t at, size_t limit) : out_(out), start_(at), pos_(at + 1), limit_(limit) {
        out_[at] = 0;
    }
    // A zero with probability p of a zero, adapted in place. From a normalised range, one
    // zero always leaves at least 2^16 (p is never below 15), so one shift renormalises.
    [[gnu::always_inline]] inline void Zero(uint32_t& p) {
        range_ = (range_ >> kProbBits) * p;
        p += ((1u << kProbBits) - p) >> kMoveBits;
        if (range_ < kTop) [[unlikely]]
            ShiftLow();
    }
    [[gnu::always_inline]] inline void One(uint16_t& p) {
        const uint32_t bound = (range_ >> kProbBits) * p;
        low_ += bound;
        range_ -= bound;
        p = uint16_t(p - (p >> kMoveBits));
        Normalise();
    }
    // Either bit without a branch on it, for bits that follow no pattern (indices).
    [[gnu::always_inline]] inline void AnyBit(uint16_t& p, uint32_t bit) {
        const uint32_t bound = (range_ >> kProbBits) * p;
        const uint32_t one = 0u - bit;
        low_ += bound & one;
        range_ = (bound & ~one) | ((range_ - bound) & one);
        const uint32_t up = ((1u << kProbBits) - p) >> kMoveBits, down = p >> kMoveBits;
        p = uint16_t(p + ((up & ~one) - (down & one)));
        Normalise();
    }
    // The end of the coded bytes, or 0 when they did not fit.
    size_t Finish() {
        for (int i = 0; i < 4; ++i) ShiftLow();
        return overflow_ ? 0 : pos_;
    }

private:
    [[gnu::always_inline]] inline void Normalise() {
        while (range_ < kTop) ShiftLow();
    }
    [[gnu::always_inline]] inline void ShiftLow() {
        range_ <<= 8;
        if (low_ >> 32) [[unlikely]] {
            AddCarry(out_, start_, pos_);
            low_ &= 0xFFFFFFFFu;
        }
        if (pos_ == limit_) [[unlikely]] {
            // Too long to be worth it: the caller writes plain indices instead.
            overflow_ = true;
            pos_ = start_ + 1;
        }
        out_[pos_++] = uint8_t(low_ >> 24);
        low_ = (low_ & 0x00FFFFFFu) << 8;
    }
    // Out of line and given what it needs, so the coder's state never leaves its registers.
    [[gnu::noinline]] static void AddCarry(uint8_t* out, size_t start, size_t pos) {
        while (pos > start && ++out[--pos] == 0) {
        }
    }
    uint8_t* out_;
    size_t start_, pos_, limit_;
    uint64_t low_ = 0;
    uint32_t range_ = 0xFFFFFFFFu;
    bool overflow_ = false;
};

class RangeDecoder {
public:
    RangeDecoder(const uint8_t* data, size_t size) : data_(data), size_(size) {
        for (int i = 0; i < 5; ++i) code_ = (code_ << 8) | Next();
    }
    int Bit(uint16_t& p) {
        uint32_t bound = (range_ >> kProbBits) * p;
        int bit;
        if (code_ < bound) {
            range_ = bound;
            p += ((1 << kProbBits) - p) >> kMoveBits;
            bit = 0;
        } else {
            code_ -= bound;
            range_ -= bound;
            p -= p >> kMoveBits;
            bit = 1;
        }
        while (range_ < kTop) {
            range_ <<= 8;
            code_ = (code_ << 8) | Next();
        }
        return bit;
    }
    bool overrun() const { return overrun_; }

private:
    uint32_t Next() {
        if (pos_ < size_) return data_[pos_++];
        overrun_ = true;
        return 0;
    }
    const uint8_t* data_;
    size_t size_, pos_ = 0;
    uint32_t code_ = 0, range_ = 0xFFFFFFFFu;
    bool overrun_ = false;
};

// Which of the neighbours (left, behind, below) are already known at voxel i, and the context
// of the first guess.
struct Prediction {
    uint16_t cand[3];
    int count = 0;
    int ctx = 0;
};

constexpr int kContexts = 24;

struct Model {
    uint16_t first[kContexts];
    uint16_t other[2][kContexts];
    uint16_t tree[Chunk::kVolume];  // a palette has at most kVolume entries: 12 bits
    size_t treeSize;
    explicit Model(int bits) : treeSize(size_t(1) << bits) {
        std::fill(std::begin(first), std::end(first), kProbInit);
        for (auto& o : other) std::fill(std::begin(o), std::end(o), kProbInit);
        std::fill(tree, tree + treeSize, kProbInit);
    }
};

// Called for every voxel by both sides; kept branch-light and inlined.
[[gnu::always_inline]] inline Prediction Predict(const uint16_t* idx, int i, bool prevMiss) {
    Prediction p;
    const bool hasL = (i & 15) != 0, hasB = (i & 0xF0) != 0, hasD = i >= 256;
    const int l = hasL ? idx[i - 1] : -1, b = hasB ? idx[i - 16] : -1, d = hasD ? idx[i - 256] : -1;
    if (l >= 0) p.cand[p.count++] = uint16_t(l);
    if (b >= 0 && b != l) p.cand[p.count++] = uint16_t(b);
    if (d >= 0 && d != l && d != b) p.cand[p.count++] = uint16_t(d);
    if (p.count == 0) return p;
    const bool leftAgrees = hasL && hasB && l == b;
    const bool belowAgrees = hasD && d == p.cand[0];
    p.ctx = (leftAgrees ? 1 : 0) | (belowAgrees ? 2 : 0) | (prevMiss ? 4 : 0) | ((p.count - 1) << 3);
    return p;
}

// The encoder knows every index in advance, so it works out each voxel's guess for the whole
// chunk at once, branch-free, the same as Predict: per voxel, bits 0-1 the candidate that matched
// (3: none) and bits 2-6 the context.

// A row of 16 voxels along x is one vector of byte indices or two of 16-bit ones (SSE
// registers on x86); a row's 16 symbols are one vector of bytes.
using RowBytes = uint8_t __attribute__((vector_size(16)));
using HalfRowBytes = uint8_t __attribute__((vector_size(8)));
using WideLanes = uint16_t __attribute__((vector_size(16)));
template <class Index>
using Lanes = std::conditional_t<sizeof(Index) == 1, RowBytes, WideLanes>;

template <class Index>
Lanes<Index> LoadLanes(const Index* at) {
    Lanes<Index> v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Symbols of voxels side by side from the voxels and their neighbours left, behind and below;
// a neighbour that does not exist is masked out by its known* lanes. Comparisons give lanes of
// all ones or zero, used as masks.
template <class V>
[[gnu::always_inline]] inline V PredictLanes(V v, V l, V b, V d, V knownL, V knownB, V knownD) {
    const V sameBL = knownL & knownB & V(b == l), sameDL = knownL & V(d == l);
    const V sameDB = knownB & V(d == b);
    const V withB = knownB & ~sameBL, withD = knownD & ~sameDL & ~sameDB;
    const V hitL = knownL & V(v == l), hitB = withB & V(v == b), hitD = withD & V(v == d);
    const V miss = ~(hitL | hitB | hitD);
    const V hit = (hitB & knownL & 1) + (hitD & ((knownL & 1) + (withB & 1))) + (miss & 3);
    const V leftAgrees = sameBL & 1;
    const V belowAgrees = knownD & (sameDL | (~knownL & (sameDB | ~knownB))) & 2;
    const V count = (knownL & 1) + (withB & 1) + (withD & 1);
    return hit | (leftAgrees | belowAgrees | (count - 1) << 3) << 2;
}

// One row of 16 at cur (cur[-1] readable); whether the rows behind and below exist is known
// per row, so only the first lane lacks a neighbour of its own.
template <bool kHasBack, bool kHasBelow, class Index>
[[gnu::always_inline]] inline RowBytes PredictRow(const Index* cur) {
    using V = Lanes<Index>;
    constexpr int kWidth = int(sizeof(V) / sizeof(Index));
    const V none{}, all = ~V{};
    const V knownB = kHasBack ? all : none, knownD = kHasBelow ? all : none;
    V knownL = all;
    knownL[0] = 0;
    V s[16 / kWidth];
    for (int k = 0; k < 16 / kWidth; ++k) {
        const Index* at = cur + k * kWidth;
        s[k] = PredictLanes(LoadLanes(at), LoadLanes(at - 1), kHasBack ? LoadLanes(at - 16) : none,
                            kHasBelow ? LoadLanes(at - 256) : none, k == 0 ? knownL : all, knownB, knownD);
    }
    if constexpr (kWidth == 16) {
        return s[0];
    } else {
        return __builtin_shufflevector(__builtin_convertvector(s[0], HalfRowBytes),
                                       __builtin_convertvector(s[1], HalfRowBytes), 0, 1, 2, 3, 4, 5, 6, 7, 8,
                                       9, 10, 11, 12, 13, 14, 15);
    }
}

// idx[-1] must be readable and symbols[-1] hold 0.
template <class Index>
void PredictAll(const Index* idx, uint8_t* symbols) {
    for (int row = 0; row < Chunk::kVolume / 16; ++row) {
        const Index* cur = idx + row * 16;
        RowBytes out;
        if (row >= 16)
            out = (row & 15) ? PredictRow<true, true>(cur) : PredictRow<false, true>(cur);
        else
            out = (row & 15) ? PredictRow<true, false>(cur) : PredictRow<false, false>(cur);
        std::memcpy(symbols + row * 16, &out, sizeof out);
    }
    // Whether the voxel before missed its first guess. Only bit 4 changes, so the bytes read
    // one before are the same whichever way this runs; backwards, no read waits on a write.
    for (int i = Chunk::kVolume - 16; i >= 0; i -= 16) {
        RowBytes before, out;
        std::memcpy(&before, symbols + i - 1, sizeof before);
        std::memcpy(&out, symbols + i, sizeof out);
        out |= RowBytes((before & 3) != 0) & 0x10;
        std::memcpy(symbols + i, &out, sizeof out);
    }
}

// Range-codes every voxel from its guess (symbols from PredictAll, ending in a sentinel) into
// out[at, limit); returns the end, or 0 when the bytes do not fit.
template <class Index>
size_t CodeVoxels(uint8_t* out, size_t at, size_t limit, const uint8_t* symbols, const Index* idx,
                  const uint16_t* remap, int bits) {
    RangeEncoder rc(out, at, limit);
    Model model(bits);
    auto codeIndex = [&](uint32_t v) {
        uint32_t node = 1;
        for (int b = bits - 1; b >= 0; --b) {
            const uint32_t bit = (v >> b) & 1;
            rc.AnyBit(model.tree[node], bit);
            node = node << 1 | bit;
        }
    };
    // The first voxel has nothing to guess from: its index alone.
    codeIndex(remap[idx[0]]);
    int i = 1;
    while (i < Chunk::kVolume) {
        const uint8_t s = symbols[i];
        const int ctx = s >> 2, hit = s & 3;
        if (hit == 0) {
            // Most voxels match their first guess, in stretches of one context: its probability
            // stays in a register through the stretch, and only the range changes.
            uint32_t p = model.first[ctx];
            do rc.Zero(p);
            while (symbols[++i] == s);
            model.first[ctx] = uint16_t(p);
            continue;
        }
        rc.One(model.first[ctx]);
        if (hit == 3) {
            for (int k = 0; k < ctx >> 3; ++k) rc.One(model.other[k][ctx]);
            codeIndex(remap[idx[i]]);
        } else {
            if (hit == 2) rc.One(model.other[0][ctx]);
            uint32_t p = model.other[hit - 1][ctx];
            rc.Zero(p);
            model.other[hit - 1][ctx] = uint16_t(p);
        }
        ++i;
    }
    return rc.Finish();
}

int BitsFor(int paletteSize) {
    int bits = 0;
    while ((1 << bits) < paletteSize) ++bits;
    return bits;
}

void PutU16(std::vector<uint8_t>& out, size_t& pos, uint32_t v) {
    out[pos++] = uint8_t(v);
    out[pos++] = uint8_t(v >> 8);
}

void PutVarint(std::vector<uint8_t>& out, size_t& pos, uint32_t v) {
    while (v >= 0x80) {
        out[pos++] = uint8_t(v | 0x80);
        v >>= 7;
    }
    out[pos++] = uint8_t(v);
}

class ByteReader {
public:
    ByteReader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
    bool U8(uint32_t& v) {
        if (pos_ + 1 > n_) return false;
        v = d_[pos_++];
        return true;
    }
    bool U16(uint32_t& v) {
        if (pos_ + 2 > n_) return false;
        v = uint32_t(d_[pos_]) | uint32_t(d_[pos_ + 1]) << 8;
        pos_ += 2;
        return true;
    }
    bool Varint(uint32_t& v) {
        v = 0;
        for (int shift = 0; shift < 28; shift += 7) {
            uint32_t b;
            if (!U8(b)) return false;
            v |= (b & 0x7F) << shift;
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    size_t pos() const { return pos_; }
    size_t left() const { return n_ - pos_; }
    const uint8_t* here() const { return d_ + pos_; }

private:
    const uint8_t* d_;
    size_t n_, pos_ = 0;
};

uint32_t PackKey(const Voxel& v) {
    return uint32_t(v.type) | uint32_t(v.amount) << 16 | uint32_t(v.rotation) << 24;
}
// Palette order: by type, then amount, then rotation.
uint32_t SortKey(uint32_t key) {
    return (key & 0xFFFF) << 16 | ((key >> 16) & 0xFF) << 8 | key >> 24;
}

}  // namespace

uint32_t ChunkCodec::Crc32(const uint8_t* data, size_t length) {
    // Eight bytes a step: tables[k] is the byte table run k bytes further on.
    static const auto tables = [] {
        std::array<std::array<uint32_t, 256>, 8> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (int k = 1; k < 8; ++k)
            for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const uint8_t* b = data + i;
        const uint32_t lo =
            c ^ (uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
        c = tables[7][lo & 0xFF] ^ tables[6][(lo >> 8) & 0xFF] ^ tables[5][(lo >> 16) & 0xFF] ^
            tables[4][lo >> 24] ^ tables[3][b[4]] ^ tables[2][b[5]] ^ tables[1][b[6]] ^ tables[0][b[7]];
    }
    for (; i < length; ++i) c = tables[0][(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

namespace {

// Everything after the chunk's indices are unpacked, for indices of either width.
template <class Index>
int EncodeIndices(const Chunk& chunk, const Index* idx, std::vector<uint8_t>& out) {
    // The guesses only compare indices, so they run on the stored ones; an index written out is
    // mapped to its place in the palette written. That palette is the chunk's own, less the
    // states no voxel uses any more, sorted: types rise, so each is written as its step from
    // the one before, with a flag for the rare entry that is not full or is turned.
    uint8_t guesses[1 + Chunk::kVolume + 1];
    uint8_t* symbols = guesses + 1;
    guesses[0] = 0;
    symbols[Chunk::kVolume] = 0xFF;  // matches no voxel's guess: ends the last stretch
    const std::vector<Voxel>& stored = chunk.palette();
    // Kept per thread, so an encoding allocates nothing once a thread has seen its palette size.
    static thread_local std::vector<uint8_t> used;
    static thread_local std::vector<uint32_t> sorted;
    static thread_local std::vector<uint16_t> remap;
    used.assign(stored.size(), 0);
    if (chunk.uniform()) {
        used[0] = 1;
    } else {
        PredictAll(idx, symbols);
        // A state's first voxel matches none of the earlier neighbours it is guessed from: the
        // misses name every state in use.
        for (int i = 0; i < Chunk::kVolume; i += 8) {
            uint64_t word;
            std::memcpy(&word, symbols + i, 8);
            for (uint64_t m = word & (word >> 1) & 0x0101010101010101ull; m; m &= m - 1)
                used[idx[i + (std::countr_zero(m) >> 3)]] = 1;
        }
    }
    sorted.clear();
    for (size_t k = 0; k < stored.size(); ++k)
        if (used[k]) sorted.push_back(PackKey(stored[k]));
    std::sort(sorted.begin(), sorted.end(), [](uint32_t a, uint32_t b) { return SortKey(a) < SortKey(b); });
    remap.assign(stored.size(), 0);
    for (size_t k = 0; k < stored.size(); ++k)
        if (used[k])
            remap[k] =
                uint16_t(std::lower_bound(sorted.begin(), sorted.end(), PackKey(stored[k]),
                                          [](uint32_t a, uint32_t b) { return SortKey(a) < SortKey(b); }) -
                         sorted.begin());
    const std::vector<uint32_t>& palette = sorted;

    size_t pos = 0;
    out[pos++] = ChunkCodec::kMagic;
    out[pos++] = ChunkCodec::kVersion;
    PutU16(out, pos, uint32_t(sorted.size()));
    uint32_t prevType = 0;
    for (uint32_t key : sorted) {
        uint32_t type = key & 0xFFFF, amount = (key >> 16) & 0xFF, rotation = key >> 24;
        bool plain =
            (type == 0 && amount == 0 && rotation == 0) || (type != 0 && amount == 255 && rotation == 0);
        PutVarint(out, pos, (type - prevType) << 1 | (plain ? 0u : 1u));
        if (!plain) {
            out[pos++] = uint8_t(amount);
            out[pos++] = uint8_t(rotation);
        }
        prevType = type;
    }
    PutVarint(out, pos, uint32_t(chunk.damage().size()));
    for (auto& [i, d] : chunk.damage()) {
        PutU16(out, pos, i);
        PutU16(out, pos, d);
    }
    PutVarint(out, pos, uint32_t(chunk.tints().size()));
    for (auto& [i, rgb] : chunk.tints()) {
        PutU16(out, pos, i);
        out[pos++] = uint8_t(rgb >> 16);
        out[pos++] = uint8_t(rgb >> 8);
        out[pos++] = uint8_t(rgb);
    }
    const int bits = BitsFor(int(palette.size()));
    const size_t plainBytes = (size_t(Chunk::kVolume) * size_t(bits) + 7) / 8;
    if (bits > 0) {
        size_t modePos = pos++;
        const size_t end = CodeVoxels(out.data(), pos, pos + plainBytes, symbols, idx, remap.data(), bits);
        if (end != 0 && end - pos <= plainBytes) {
            out[modePos] = 0;
            pos = end;
        } else {
            out[modePos] = 1;
            std::memset(out.data() + pos, 0, plainBytes);
            for (int i = 0; i < Chunk::kVolume; ++i)
                for (int b = 0; b < bits; ++b)
                    if ((remap[idx[i]] >> b) & 1) {
                        size_t bit = size_t(i) * size_t(bits) + size_t(b);
                        out[pos + bit / 8] |= uint8_t(1u << (bit % 8));
                    }
            pos += plainBytes;
        }
    }
    uint32_t crc = ChunkCodec::Crc32(out.data(), pos);
    for (int k = 0; k < 4; ++k) out[pos++] = uint8_t(crc >> (8 * k));
    return int(pos);
}

}  // namespace

int ChunkCodec::Encode(const Chunk& chunk, std::vector<uint8_t>& out) {
    if (out.size() < size_t(kMaxEncodedSize)) out.resize(kMaxEncodedSize);
    // One spare in front: the guesses read a row's left neighbours one element early.
    uint8_t narrow[1 + Chunk::kVolume];
    narrow[0] = 0;
    if (chunk.CopyIndices(narrow + 1)) return EncodeIndices(chunk, narrow + 1, out);
    uint16_t wide[1 + Chunk::kVolume];
    wide[0] = 0;
    chunk.CopyIndices(wide + 1);
    return EncodeIndices(chunk, wide + 1, out);
}

bool ChunkCodec::Decode(const uint8_t* data, int length, int typeCount, Decoded& result, std::string& error,
                        bool checkCrc) {
    auto fail = [&](const char* why) {
        error = why;
        return false;
    };
    if (!data || length < 2 + 2 + 1 + 1 + 1 + 4) return fail("too short");
    if (length > kMaxEncodedSize) return fail("longer than any chunk");
    if (data[0] != kMagic) return fail("not raw chunk contents");
    if (data[1] != kVersion) return fail("unknown format version");
    const size_t body = size_t(length) - 4;
    uint32_t crc = uint32_t(data[body]) | uint32_t(data[body + 1]) << 8 | uint32_t(data[body + 2]) << 16 |
                   uint32_t(data[body + 3]) << 24;
    if (checkCrc && Crc32(data, body) != crc) return fail("checksum mismatch");

    ByteReader r(data + 2, body - 2);
    uint32_t paletteSize;
    if (!r.U16(paletteSize) || paletteSize < 1 || paletteSize > uint32_t(Chunk::kVolume))
        return fail("bad palette size");
    std::vector<Voxel> palette(paletteSize);
    uint32_t prevType = 0, prevKey = 0;
    for (size_t k = 0; k < palette.size(); ++k) {
        Voxel& v = palette[k];
        uint32_t head, type, amount, rotation;
        if (!r.Varint(head)) return fail("palette runs past the end");
        type = prevType + (head >> 1);
        if (head & 1) {
            if (!r.U8(amount) || !r.U8(rotation)) return fail("palette runs past the end");
        } else {
            amount = type == 0 ? 0 : 255;
            rotation = 0;
        }
        if (type >= uint32_t(typeCount)) return fail("unknown voxel type");
        uint32_t key = type << 16 | amount << 8 | rotation;
        if (k > 0 && key <= prevKey) return fail("palette out of order");
        prevType = type;
        prevKey = key;
        if (rotation > 3) return fail("bad rotation");
        if ((type == 0) != (amount == 0) || (type == 0 && rotation != 0)) return fail("bad fill amount");
        v = Voxel{uint16_t(type), uint8_t(amount), uint8_t(rotation)};
    }
    uint32_t count;
    result.damage.clear();
    result.tints.clear();
    if (!r.Varint(count) || count > uint32_t(Chunk::kVolume)) return fail("bad damage count");
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t i, d;
        if (!r.U16(i) || !r.U16(d)) return fail("damage runs past the end");
        if (i >= uint32_t(Chunk::kVolume) || d == 0 ||
            (!result.damage.empty() && i <= result.damage.back().first))
            return fail("bad damage entry");
        result.damage.emplace_back(uint16_t(i), uint16_t(d));
    }
    if (!r.Varint(count) || count > uint32_t(Chunk::kVolume)) return fail("bad tint count");
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t i, cr, cg, cb;
        if (!r.U16(i) || !r.U8(cr) || !r.U8(cg) || !r.U8(cb)) return fail("tints run past the end");
        uint32_t rgb = cr << 16 | cg << 8 | cb;
        if (i >= uint32_t(Chunk::kVolume) || rgb == Chunk::kWhite ||
            (!result.tints.empty() && i <= result.tints.back().first))
            return fail("bad tint entry");
        result.tints.emplace_back(uint16_t(i), rgb);
    }
    uint16_t idx[Chunk::kVolume];
    const int bits = BitsFor(int(paletteSize));
    if (bits == 0) {
        std::fill(std::begin(idx), std::end(idx), uint16_t(0));
        if (r.left() != 0) return fail("bytes after the contents");
    } else {
        uint32_t mode;
        if (!r.U8(mode) || mode > 1) return fail("bad coding mode");
        if (mode == 1) {
            size_t plainBytes = (size_t(Chunk::kVolume) * size_t(bits) + 7) / 8;
            if (r.left() != plainBytes) return fail("plain indices of the wrong length");
            const uint8_t* p = r.here();
            for (int i = 0; i < Chunk::kVolume; ++i) {
                uint32_t v = 0;
                for (int b = 0; b < bits; ++b) {
                    size_t bit = size_t(i) * size_t(bits) + size_t(b);
                    v |= uint32_t((p[bit / 8] >> (bit % 8)) & 1) << b;
                }
                if (v >= paletteSize) return fail("palette index out of range");
                idx[i] = uint16_t(v);
            }
        } else {
            RangeDecoder rc(r.here(), r.left());
            Model model(bits);
            bool prevMiss = false;
            for (int i = 0; i < Chunk::kVolume; ++i) {
                Prediction p = Predict(idx, i, prevMiss);
                int hit = -1;
                for (int k = 0; k < p.count; ++k) {
                    uint16_t& prob = k == 0 ? model.first[p.ctx] : model.other[k - 1][p.ctx];
                    if (rc.Bit(prob) == 0) {
                        hit = k;
                        break;
                    }
                }
                uint32_t v;
                if (hit >= 0) {
                    v = p.cand[hit];
                } else {
                    uint32_t node = 1;
                    v = 0;
                    for (int b = bits - 1; b >= 0; --b) {
                        int bit = rc.Bit(model.tree[node]);
                        v = (v << 1) | uint32_t(bit);
                        node = (node << 1) | uint32_t(bit);
                        if (node >= model.treeSize) node = uint32_t(model.treeSize - 1);
                    }
                    if (v >= paletteSize) return fail("palette index out of range");
                }
                prevMiss = hit != 0;
                idx[i] = uint16_t(v);
            }
            if (rc.overrun()) return fail("coded voxels run past the end");
        }
    }
    for (int i = 0; i < Chunk::kVolume; ++i) result.voxels[i] = palette[idx[i]];
    for (auto& [i, d] : result.damage)
        if (result.voxels[i].empty()) return fail("damage on an empty voxel");
    for (auto& [i, rgb] : result.tints)
        if (result.voxels[i].empty()) return fail("tint on an empty voxel");
    return true;
}

}  // namespace gh
