/*
 * Tracks the loaded chunks of a voxel world in a map of entries and turns stale ones into GPU
 * buffers. A frame's pass first brings the entries in line with the chunk list, then looks for
 * silent edits, uploads finished meshes, and last hands out new work. A dirty flag asks for a new
 * mesh, and a revision number ties each finished mesh to the request it answers. The map, the
 * chunks and the GL calls are touched only by the calling thread; workers get a copied block.
 */
#include "platform/render/ChunkMeshes.h"

#include <algorithm>
#include <cstddef>
#include <unordered_set>

#include "platform/voxel/VoxelWorld.h"

namespace gh {

namespace {

constexpr IVec3 kNeighbours[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
// Enough queued work to keep every worker busy without meshing chunks that will change again.
constexpr int kJobsPerWorker = 4;
// Modified chunks whose contents are compared each frame.
constexpr int kChecksPerFrame = 24;

// Height is left out, so the reach is a square of columns: offsets of 3 in x and -2 in z give 3,
// whatever y is.
int ChebyshevColumns(const IVec3& a, const IVec3& b) {
    return std::max(std::abs(a.x - b.x), std::abs(a.z - b.z));
}

}  // namespace

ChunkMeshes::ChunkMeshes(VoxelWorld& world, int workerThreads)
    : world_(world),
      worldRef_(&world),
      mesher_(std::make_shared<const ChunkMesher>(ChunkMesher::LooksOf(world.content()))),
      workers_(mesher_, workerThreads) {
    // Neighbours are marked too, because their meshes were built from a copy of this chunk's
    // border layer.
    changedSubscription_ = world.OnChunkChanged.Subscribe([this](Chunk* c) {
        if (c) MarkDirty(c->coord, true);
    });
    generatorVersion_ = world.terrainGenerator().version();
    generatorDetails_ = world.generateDetails;
    world.renderedByDrawer = true;
}

ChunkMeshes::~ChunkMeshes() {
    if (worldRef_) {
        world_.OnChunkChanged.Unsubscribe(changedSubscription_);
        world_.renderedByDrawer = false;
    }
    // Deleting the buffers needs a current GL context, so this object must go before the window
    // does.
    for (auto& [key, e] : entries_) {
        FreePart(e.solid);
        FreePart(e.translucent);
    }
}

uint64_t ChunkMeshes::Key(const IVec3& c) {
    // Keeps the low 21 bits of each coordinate, so -1 becomes 0x1FFFFF. Keys are unique for
    // coordinates from -1048576 to 1048575; beyond that they wrap and two chunks would share an
    // entry.
    auto part = [](int v) { return uint64_t(uint32_t(v) & 0x1FFFFF); };
    return part(c.x) | part(c.y) << 21 | part(c.z) << 42;
}

bool ChunkMeshes::IsDrawn(const IVec3& coord) const {
    auto it = entries_.find(Key(coord));
    return it != entries_.end() && it->second.drawn;
}

// The inner call passes false, so marking stops after one step. Coordinates without an entry are
// ignored, not inserted.
void ChunkMeshes::MarkDirty(const IVec3& coord, bool withNeighbours) {
    if (auto it = entries_.find(Key(coord)); it != entries_.end()) it->second.dirty = true;
    if (withNeighbours)
        for (const IVec3& d : kNeighbours) MarkDirty(coord + d, false);
}

uint64_t ChunkMeshes::Checksum(const Chunk& chunk) {
    // FNV-1a over the voxels and the tints: cheap, and any edit changes it.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    const Chunk::Voxels voxels = chunk.AllVoxels();
    mix(voxels.data(), sizeof voxels);
    for (const auto& t : chunk.tints()) mix(&t, sizeof t);
    return h;
}

void ChunkMeshes::Gather(const VoxelWorld& world, const Chunk& chunk, ChunkBlock& out) {
    constexpr int n = Chunk::kSize;
    Chunk::Voxels own;
    chunk.CopyVoxels(own);
    // Absent neighbours hide the faces towards them, except above: open sky.
    for (int y = -1; y <= n; ++y)
        for (int z = -1; z <= n; ++z)
            for (int x = -1; x <= n; ++x) {
                const bool inside = x >= 0 && x < n && y >= 0 && y < n && z >= 0 && z < n;
                if (inside) {
                    out.voxels[ChunkBlock::Index(x, y, z)] = own[Chunk::Index(x, y, z)];
                    continue;
                }
                const IVec3 local(x, y, z);
                // Gives -1, 0 or 1 per axis, naming the chunk that owns this border voxel. With a
                // size of 16, local (-1, 5, 16) gives step (-1, 0, 1), and taking away step * 16
                // leaves (15, 5, 0) in that neighbour.
                const IVec3 step =
                    IVec3(glm::greaterThanEqual(local, IVec3(n))) - IVec3(glm::lessThan(local, IVec3(0)));
                const Chunk* neighbour = world.GetChunkAt(chunk.coord + step);
                Voxel v;
                if (neighbour) {
                    const IVec3 l = local - step * n;
                    v = neighbour->Get(Chunk::Index(l.x, l.y, l.z));
                } else if (y < n) {
                    v.type = ChunkBlock::kUnknownSolid;
                }
                out.voxels[ChunkBlock::Index(x, y, z)] = v;
            }
    out.tints.clear();
    // White is what the mesher falls back to when it finds no tint, so those entries can go. It
    // finds the rest by binary search, which needs the sort below.
    for (const auto& [index, rgb] : chunk.tints())
        if (rgb != Chunk::kWhite) out.tints.emplace_back(index, rgb);
    std::sort(out.tints.begin(), out.tints.end());
}

void ChunkMeshes::FollowChunkList() {
    ++frame_;
    if (world_.terrainGenerator().version() != generatorVersion_ ||
        world_.generateDetails != generatorDetails_) {
        generatorVersion_ = world_.terrainGenerator().version();
        generatorDetails_ = world_.generateDetails;
        for (auto& [key, e] : entries_) e.dirty = true;
    }
    world_.GetChunks(chunkList_);
    std::vector<IVec3> added;
    for (Chunk* c : chunkList_) {
        Entry& e = entries_[Key(c->coord)];
        if (e.chunk != c) {
            // New, or unloaded and made again: a fresh mesh, and the neighbours lose their walls.
            e.chunk = c;
            e.dirty = true;
            e.wasModified = c->modified;
            added.push_back(c->coord);
        }
        // Entries without this frame's stamp have left the chunk list, and the sweep below frees
        // them.
        e.seenFrame = frame_;
    }
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.seenFrame == frame_) {
            ++it;
            continue;
        }
        FreePart(it->second.solid);
        FreePart(it->second.translucent);
        it = entries_.erase(it);
    }
    for (const IVec3& c : added) MarkDirty(c, true);
}

// Relies on the chunk list and entries just refreshed by FollowChunkList. Only modified chunks
// that are not already dirty count against the frame's limit.
void ChunkMeshes::CheckModified() {
    int checks = 0;
    const size_t count = chunkList_.size();
    for (size_t i = 0; i < count && checks < kChecksPerFrame; ++i) {
        Chunk* c = chunkList_[(checkCursor_ + i) % count];
        if (!c->modified) continue;
        Entry& e = entries_[Key(c->coord)];
        // An unmodified chunk gets no checksum when meshed, so the first sight of the flag forces
        // a new mesh, and Dispatch then stores one to compare with.
        if (!e.wasModified) {
            e.wasModified = true;
            MarkDirty(c->coord, true);
        }
        if (e.dirty) continue;
        ++checks;
        if (Checksum(*c) != e.checksum) MarkDirty(c->coord, true);
    }
    // Moves the starting point on by at least one, wrapping round: 100 chunks, cursor 90 and 24
    // checks give 14. The test on count avoids a modulo by zero.
    if (count) checkCursor_ = (checkCursor_ + size_t(std::max(1, checks))) % count;
}

void ChunkMeshes::Dispatch(const IVec3& centre, int reach) {
    std::vector<std::pair<int, Entry*>> due;
    bool allDrawn = true;
    std::unordered_set<uint64_t> columnsLoaded;
    for (auto& [key, e] : entries_) {
        const int columns = ChebyshevColumns(e.chunk->coord, centre);
        if (columns > reach) {
            // A dirty entry out here stays dirty, so it is meshed once the centre comes near.
            e.chunk->rendered = true;  // nothing of it is drawn: nobody need wait for it
            continue;
        }
        columnsLoaded.insert(Key(IVec3(e.chunk->coord.x, 0, e.chunk->coord.z)));
        if (e.dirty || !e.drawn) allDrawn = false;
        // One column outweighs up to 63 chunks of height: 2 columns away and 3 up gives 131, ahead
        // of 192 for 3 columns at the same height. The entry pointers stay valid because the map
        // is not changed until the work is handed out.
        if (e.dirty) due.emplace_back(columns * 64 + std::abs(e.chunk->coord.y - centre.y), &e);
    }
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // With 4 workers and 10 jobs in flight, 6 more may go out. Chunks left over stay dirty for a
    // later frame.
    int room = workers_.threadCount() * kJobsPerWorker - workers_.inFlight();
    for (auto& [distance, e] : due) {
        if (room-- <= 0) break;
        auto block = std::make_unique<ChunkBlock>();
        Gather(world_, *e->chunk, *block);
        // Taken from the same contents as the copy above, so an edit made after this point shows
        // up as a difference.
        if (e->chunk->modified) e->checksum = Checksum(*e->chunk);
        e->dirty = false;
        workers_.Submit({Key(e->chunk->coord), ++e->revision, std::move(block)});
    }
    // Settled once every column in reach exists and is drawn: an empty view is not a drawn one.
    const size_t side = size_t(2 * reach + 1);
    // The in-flight test covers chunks being meshed again, which are neither dirty nor undrawn
    // while their old mesh shows. A reach of 8 needs 17 * 17 = 289 columns.
    settled_ = allDrawn && workers_.inFlight() == 0 && columnsLoaded.size() == side * side;
}

void ChunkMeshes::Refresh(const IVec3& centre, int reach) {
    FollowChunkList();
    CheckModified();
    // Finished work is taken before Dispatch, so the workers' free room is counted afresh. It also
    // comes after FollowChunkList, so no mesh is uploaded for a chunk that has just gone.
    results_.clear();
    workers_.TakeFinished(results_);
    for (MeshWorkers::Result& r : results_) Upload(r);
    Dispatch(centre, reach);
}

void ChunkMeshes::Upload(MeshWorkers::Result& result) {
    auto it = entries_.find(result.key);
    // Unloaded meanwhile, or asked for again: a newer mesh is on its way.
    if (it == entries_.end() || it->second.revision != result.revision) return;
    Entry& e = it->second;
    UploadPart(e.solid, result.mesh.solid);
    UploadPart(e.translucent, result.mesh.translucent);
    // Set even when both parts are empty, or a chunk of pure air would keep the view from
    // settling.
    e.drawn = true;
    e.chunk->rendered = true;
}

void ChunkMeshes::UploadPart(GpuPart& gpu, const MeshPart& part) {
    if (part.empty()) {
        FreePart(gpu);
        return;
    }
    if (!gpu.vao) {
        glGenVertexArrays(1, &gpu.vao);
        glGenBuffers(1, &gpu.vertexBuffer);
        glGenBuffers(1, &gpu.indexBuffer);
        glBindVertexArray(gpu.vao);
        glBindBuffer(GL_ARRAY_BUFFER, gpu.vertexBuffer);
        // The vertex array remembers this binding, which is why the reuse branch below binds only
        // the vertex buffer again.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indexBuffer);
        const GLsizei stride = sizeof(MeshVertex);
        auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(MeshVertex, x)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(MeshVertex, u)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 1, GL_UNSIGNED_SHORT, GL_FALSE, stride, at(offsetof(MeshVertex, layer)));
        glEnableVertexAttribArray(3);
        // Not normalised, so the shader gets face 6 as 6.0; occlusion and tint are normalised, so
        // 255 arrives as 1.0.
        glVertexAttribPointer(3, 1, GL_UNSIGNED_BYTE, GL_FALSE, stride, at(offsetof(MeshVertex, face)));
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(4, 1, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(MeshVertex, occlusion)));
        glEnableVertexAttribArray(5);
        glVertexAttribPointer(5, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(MeshVertex, r)));
    } else {
        glBindVertexArray(gpu.vao);
        glBindBuffer(GL_ARRAY_BUFFER, gpu.vertexBuffer);
    }
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(part.vertices.size() * sizeof(MeshVertex)), part.vertices.data(),
                 GL_STATIC_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(part.indices.size() * sizeof(uint32_t)),
                 part.indices.data(), GL_STATIC_DRAW);
    gpu.indexCount = GLsizei(part.indices.size());
    glBindVertexArray(0);
}

void ChunkMeshes::FreePart(GpuPart& gpu) {
    if (gpu.vao) {
        glDeleteVertexArrays(1, &gpu.vao);
        glDeleteBuffers(1, &gpu.vertexBuffer);
        glDeleteBuffers(1, &gpu.indexBuffer);
    }
    // Zeroed names make a second call harmless and let UploadPart create the buffers anew.
    gpu = {};
}

}  // namespace gh
