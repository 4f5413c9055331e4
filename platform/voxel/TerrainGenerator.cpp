/*
 * Turns a list of height steps into voxels, one chunk at a time. Generate takes the heights and
 * biomes of a 16 × 16 column from a bounded cache, fills the ground layers, water and plants, then
 * lets PlaceTrees write over them before the chunk stores the result. Trees are worked out afresh
 * from hashes by each chunk they may touch, so no chunk needs its neighbours. Changing the seed or
 * the steps raises the version and drops the cached columns, which were computed from the old
 * values.
 */
#include "platform/voxel/TerrainGenerator.h"

#include <algorithm>
#include <cmath>

#include "platform/voxel/Chunk.h"
#include "platform/voxel/Noise.h"

namespace gh {

namespace {

constexpr uint32_t kMoistureSeed = 0x51A7u;
constexpr uint32_t kGroundSeed = 0x6A09u;
constexpr uint32_t kPlantSeed = 0xBB67u;
constexpr uint32_t kTreeSeed = 0x3C6Eu;
constexpr int kTreeReach = 3;  // leaves reach this far from the trunk
constexpr size_t kMaxCachedColumns = 8192;

// The casts to 32 bits keep a negative cz from spreading its sign over the half that holds cx.
uint64_t ColumnKey(int cx, int cz) {
    return (uint64_t(uint32_t(cx)) << 32) | uint32_t(cz);
}

// Rounds down for negative a too, where plain division rounds towards zero: with b = 3, -1 and -3
// give -1, and -4 gives -2. Otherwise the groups on both sides of zero would merge. b must be
// positive.
int FloorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

Voxel Full(const VoxelType* t) {
    return t ? Voxel{t->id, 255, 0} : Voxel{};
}

}  // namespace

// Members are initialised in the order they are declared, so content_ is set before settings_
// reads it, and settings_ before steps_ copies from it.
TerrainGenerator::TerrainGenerator(std::shared_ptr<const Content> content)
    : content_(std::move(content)), settings_(content_->terrain()), steps_(settings_.steps) {}

// An index out of range or an equal step changes nothing, so the version does not rise and cached
// columns stay valid.
void TerrainGenerator::SetStep(size_t index, const TerrainStep& step) {
    if (index >= steps_.size() || steps_[index] == step) return;
    steps_[index] = step;
    ++version_;
    columns_.clear();
}

void TerrainGenerator::SetSeed(uint32_t seed) {
    if (seed == settings_.seed) return;
    settings_.seed = seed;
    ++version_;
    columns_.clear();
}

void TerrainGenerator::SetSteps(std::vector<TerrainStep> steps) {
    if (steps == steps_) return;
    steps_ = std::move(steps);
    ++version_;
    columns_.clear();
}

// The order of the steps matters, because Mountains reads the height summed so far while the
// others just add to it.
float TerrainGenerator::RawHeight(float x, float z) const {
    float h = 0;
    for (const TerrainStep& s : steps_) {
        switch (s.operation) {
            case TerrainOperation::Constant:
                h += s.param;
                break;
            case TerrainOperation::Noise:
                h += s.param * Noise::Fractal(x * s.param2, z * s.param2, s.octaves, settings_.seed + s.seed);
                break;
            case TerrainOperation::Mountains: {
                // Only on land, rising with the height above the sea, so ridges stay inland.
                float r = Noise::Ridged(x * s.param2, z * s.param2, s.octaves, settings_.seed + s.seed);
                // Fades in over the first 6 units above the water. For a height 3 above it and r =
                // 0.775, both factors are 0.5, so a param of 40 adds 10.
                float inland = std::clamp((h - float(settings_.waterLevel)) / 6.0f, 0.0f, 1.0f);
                h += s.param * std::max(0.0f, r - 0.55f) / 0.45f * inland;
                break;
            }
            case TerrainOperation::IslandShape:
                // Raises the ground within param of the origin and lowers it beyond: with param
                // 100 and param2 0.5, the centre gains 50 and a point 140 away loses 20.
                h += (s.param - std::sqrt(x * x + z * z)) * s.param2;
                break;
        }
    }
    return h;
}

// Samples the middle of the column. A raw height of 12.7 gives 12, so the topmost ground voxel is
// at 11.
int TerrainGenerator::SurfaceHeight(int x, int z) const {
    float h = RawHeight(float(x) + 0.5f, float(z) + 0.5f);
    return std::max(settings_.seaFloor, int(std::floor(h)));
}

const Biome* TerrainGenerator::BiomeFor(int x, int z, int height) const {
    if (height <= settings_.waterLevel + settings_.beachHeight) return settings_.beach;
    if (height >= settings_.waterLevel + settings_.mountainHeight) return settings_.mountain;
    float m = Noise::Fractal(float(x) * settings_.moistureScale, float(z) * settings_.moistureScale, 2,
                             settings_.seed + kMoistureSeed);
    // The first band whose floor is below m wins, so their order counts. A value above no floor
    // falls to the last band, which means the list must not be empty.
    for (auto& [biome, floor] : settings_.moistureBands)
        if (m > floor) return biome;
    return settings_.moistureBands.back().first;
}

const Biome* TerrainGenerator::BiomeAt(int x, int z) const {
    return BiomeFor(x, z, SurfaceHeight(x, z));
}

const TerrainGenerator::Column& TerrainGenerator::ColumnAt(int cx, int cz) {
    // Inserts an empty entry when the column is new, so the size check below already counts it.
    auto& slot = columns_[ColumnKey(cx, cz)];
    if (slot) return *slot;
    if (columns_.size() > kMaxCachedColumns) {
        // Keep the cache bounded on long-running servers; columns are cheap to recompute.
        columns_.clear();
        // Clearing destroyed the entry that slot refers to, so the lookup starts again. The map
        // then holds one entry, and this cannot recurse twice.
        return ColumnAt(cx, cz);
    }
    slot = std::make_unique<Column>();
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 16; ++x) {
            int wx = cx * 16 + x, wz = cz * 16 + z;
            int h = SurfaceHeight(wx, wz);
            // Clamped to fit the 16 bits of the cache; an unclamped height could wrap round.
            slot->height[x + 16 * z] = int16_t(std::clamp(h, -30000, 30000));
            slot->biome[x + 16 * z] = uint8_t(BiomeFor(wx, wz, h)->index);
        }
    return *slot;
}

void TerrainGenerator::Generate(Chunk& chunk, bool details) {
    const Column& col = ColumnAt(chunk.coord.x, chunk.coord.z);
    const auto& biomes = content_->biomes();
    const int y0 = chunk.coord.y * 16;
    const int wl = settings_.waterLevel;
    const Voxel stone = Full(settings_.stone), bedrock = Full(settings_.bedrock),
                water = Full(settings_.water);
    chunk.ClearExtras();
    // Built whole, then stored compact.
    static thread_local Chunk::Voxels voxels;
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 16; ++x) {
            int c = x + 16 * z;
            int h = col.height[c];
            const Biome& b = *biomes[col.biome[c]];
            int wx = chunk.coord.x * 16 + x, wz = chunk.coord.z * 16 + z;
            // The surface voxel by weight, the same in every chunk of the column.
            const VoxelType* top = b.top[0].voxel;
            if (b.top.size() > 1) {
                float total = 0;
                for (auto& g : b.top) total += g.weight;
                // Patches of 3 × 3 columns share their ground, as ground grows in patches.
                float pick =
                    Noise::Hash01(FloorDiv(wx, 3), FloorDiv(wz, 3), settings_.seed + kGroundSeed) * total;
                for (auto& g : b.top) {
                    top = g.voxel;
                    // With weights 3 and 1 and a draw of 0.8, pick starts at 3.2, falls to 0.2 and
                    // then to -0.8, choosing the second voxel. If rounding keeps it from going
                    // below zero, the last one stays.
                    if ((pick -= g.weight) < 0) break;
                }
            }
            const Voxel topV = Full(top), dirtV = Full(b.dirt);
            for (int y = 0; y < 16; ++y) {
                int wy = y0 + y;
                Voxel v;
                // The tests run from the bottom up, and the first match wins. With h = 10 and
                // dirtDepth 3, stone fills 1 to 5, dirt 6 to 8, and the surface voxel is at 9.
                if (wy <= 0)
                    v = bedrock;
                else if (wy < h - 1 - b.dirtDepth)
                    v = stone;
                else if (wy < h - 1)
                    v = dirtV;
                else if (wy == h - 1)
                    v = topV;
                else if (wy < wl)
                    v = water;
                // Empty voxels are stored as well, because the buffer still holds the chunk built
                // before on this thread.
                voxels[size_t(Chunk::Index(x, y, z))] = v;
            }
            // Plants stand on dry ground, one per column at most.
            if (details && h >= wl && h >= y0 && h < y0 + 16) {
                float r = Noise::Hash01(wx, wz, settings_.seed + kPlantSeed);
                for (auto& p : b.plants) {
                    if (r < p.density) {
                        voxels[size_t(Chunk::Index(x, h - y0, z))] = Full(p.voxel);
                        break;
                    }
                    // One draw serves all plants, so each keeps its own density as its chance:
                    // with densities 0.1 and 0.05, r = 0.12 skips the first and leaves 0.02 for
                    // the second.
                    r -= p.density;
                }
            }
        }
    // Must follow the ground, since leaves look at what a voxel already holds.
    if (details) PlaceTrees(chunk.coord, voxels);
    chunk.SetVoxels(voxels);
    chunk.generatedWith = version_;
}

// Looks at trees rooted up to kTreeReach outside the chunk, so a crown crossing a border is
// completed by each chunk it enters. A tree shape with wider leaves needs a larger kTreeReach, or
// its crown is cut off at borders.
void TerrainGenerator::PlaceTrees(const IVec3& coord, Chunk::Voxels& voxels) const {
    const int cell = settings_.treeCell;
    const int minX = coord.x * 16 - kTreeReach, maxX = coord.x * 16 + 15 + kTreeReach;
    const int minZ = coord.z * 16 - kTreeReach, maxZ = coord.z * 16 + 15 + kTreeReach;
    for (int cz = FloorDiv(minZ, cell); cz <= FloorDiv(maxZ, cell); ++cz)
        for (int cx = FloorDiv(minX, cell); cx <= FloorDiv(maxX, cell); ++cx) {
            uint32_t h = Noise::Hash(cx, cz, settings_.seed + kTreeSeed);
            // Each cell of the grid offers one spot for a tree. Separate bits of the hash choose
            // x, z and, below, whether a tree grows there.
            int bx = cx * cell + int(h % uint32_t(cell));
            int bz = cz * cell + int((h >> 8) % uint32_t(cell));
            if (bx < minX || bx > maxX || bz < minZ || bz > maxZ) continue;
            // Computed directly rather than through the cache, as the root may lie in a
            // neighbouring column.
            int ground = SurfaceHeight(bx, bz);
            const Biome* biome = BiomeFor(bx, bz, ground);
            if (!biome->treeWood || float((h >> 16) & 0xFFFF) / 65536.0f >= biome->treeDensity) continue;
            bool palm = biome->treeShape == Biome::TreeShape::Palm;
            if (ground < settings_.waterLevel + (palm ? 0 : 1)) continue;
            PlaceTree(coord, voxels, *biome, bx, ground, bz,
                      Noise::Hash(bx, bz, settings_.seed + kTreeSeed + 1));
        }
}

void TerrainGenerator::PlaceTree(const IVec3& coord, Chunk::Voxels& voxels, const Biome& b, int bx, int by,
                                 int bz, uint32_t h) const {
    const int span = b.treeMaxHeight - b.treeMinHeight + 1;
    // With heights from 4 to 6 the span is 3, and h = 7 gives 4 + 1 = 5. The maximum must not be
    // below the minimum.
    const int height = b.treeMinHeight + int(h % uint32_t(span));
    const IVec3 origin = coord * 16;
    auto put = [&](int x, int y, int z, const VoxelType* t, bool overwrite) {
        if (!t) return;
        int lx = x - origin.x, ly = y - origin.y, lz = z - origin.z;
        if (lx < 0 || lx > 15 || ly < 0 || ly > 15 || lz < 0 || lz > 15) return;
        Voxel& v = voxels[size_t(Chunk::Index(lx, ly, lz))];
        // Leaves fill only empty voxels and vegetation, whereas the trunk replaces whatever is
        // there.
        if (!overwrite && !v.empty() && !content_->GetVoxelType(v.type)->isVegetation()) return;
        v = Full(t);
    };
    const int topY = by + height - 1;
    for (int y = by; y <= topY; ++y) put(bx, y, bz, b.treeWood, true);
    switch (b.treeShape) {
        case Biome::TreeShape::Column:
            break;
        case Biome::TreeShape::Round:
            // A ball of squared radius 5: offset (2, 1, 0) is in, (2, 1, 1) is out. The trunk's
            // own voxels are skipped.
            for (int dy = -2; dy <= 2; ++dy)
                for (int dz = -2; dz <= 2; ++dz)
                    for (int dx = -2; dx <= 2; ++dx)
                        if (dx * dx + dy * dy + dz * dz <= 5 && !(dx == 0 && dz == 0 && dy < 1))
                            put(bx + dx, topY + dy, bz + dz, b.treeLeaves, false);
            break;
        case Biome::TreeShape::Palm:
            put(bx, topY + 1, bz, b.treeLeaves, false);
            for (int d = 1; d <= 3; ++d) {
                // The outermost leaf of each arm hangs one voxel lower.
                int y = d == 3 ? topY - 1 : topY;
                put(bx + d, y, bz, b.treeLeaves, false);
                put(bx - d, y, bz, b.treeLeaves, false);
                put(bx, y, bz + d, b.treeLeaves, false);
                put(bx, y, bz - d, b.treeLeaves, false);
            }
            break;
        case Biome::TreeShape::Cone:
            for (int dy = -3; dy <= 1; ++dy) {
                // The radius is 2 on the lowest two layers, 1 on the next two and 0 at the tip.
                // The sum test below trims the four corners at radius 2 but none at radius 1.
                int r = dy >= 1 ? 0 : (dy >= -1 ? 1 : 2);
                for (int dz = -r; dz <= r; ++dz)
                    for (int dx = -r; dx <= r; ++dx)
                        if (std::abs(dx) + std::abs(dz) <= r + 1 && !(dx == 0 && dz == 0 && dy < 1))
                            put(bx + dx, topY + dy, bz + dz, b.treeLeaves, false);
            }
            break;
    }
}

}  // namespace gh
