#include "platform/render/ChunkMesher.h"

#include <algorithm>
#include <cmath>

#include "platform/voxel/Content.h"

namespace gh {

namespace {

struct FaceFrame {
    IVec3 normal, u, v;  // u × v = normal, so every face winds the same way about its normal
};

constexpr FaceFrame kFaces[6] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
};

constexpr uint8_t kFaceVegetation = 6;
// Index distance in a ChunkBlock of one step along a direction.
constexpr int Step(const IVec3& d) {
    return d.x + ChunkBlock::kSide * d.z + ChunkBlock::kSide * ChunkBlock::kSide * d.y;
}

// Which way each corner (0, u, u + v, v) lies from the face's centre along u and v.
constexpr int kCornerSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
// Light left at a corner by how many of its three outer neighbours close it in.
constexpr uint8_t kOcclusion[4] = {255, 200, 160, 120};

// Texture coordinates of a corner, turned by quarter turns about the face's centre.
Vec2 Turn(Vec2 uv, int quarterTurns) {
    for (int i = 0; i < (quarterTurns & 3); ++i) uv = Vec2(1 - uv.y, uv.x);
    return uv;
}

// Each face's corners, their texture coordinates and the steps to the three outer neighbours
// that close a corner in, worked out once.
struct CornerTable {
    Vec3 position[6][4];
    Vec2 uv[6][4];
    int side1[6][4], side2[6][4];  // along u and along v, away from the face's centre
    int normalStep[6];
};

const CornerTable& Corners() {
    static const CornerTable table = [] {
        CornerTable t{};
        for (int f = 0; f < 6; ++f) {
            const FaceFrame& face = kFaces[f];
            t.normalStep[f] = Step(face.normal);
            const IVec3 origin = glm::max(face.normal, IVec3(0));
            const IVec3 steps[4] = {IVec3(0), face.u, face.u + face.v, face.v};
            for (int c = 0; c < 4; ++c) {
                const Vec3 corner = Vec3(origin + steps[c]);
                t.position[f][c] = corner;
                // Side faces take their texture upright; top and bottom lie flat.
                t.uv[f][c] =
                    f == 2 || f == 3 ? Vec2(corner.x, corner.z) : Vec2(f < 2 ? corner.z : corner.x, corner.y);
                t.side1[f][c] = Step(face.u) * kCornerSigns[c][0];
                t.side2[f][c] = Step(face.v) * kCornerSigns[c][1];
            }
        }
        return t;
    }();
    return table;
}

void PushQuad(MeshPart& part, const MeshVertex (&corners)[4]) {
    const uint32_t base = uint32_t(part.vertices.size());
    for (const MeshVertex& c : corners) part.vertices.push_back(c);
    // Split along the brighter diagonal, so occlusion shades smoothly instead of in a crease.
    const bool flip =
        int(corners[0].occlusion) + corners[2].occlusion < int(corners[1].occlusion) + corners[3].occlusion;
    const uint32_t order[2][6] = {{0, 1, 2, 0, 2, 3}, {1, 2, 3, 1, 3, 0}};
    for (uint32_t i : order[flip]) part.indices.push_back(base + i);
}

}  // namespace

ChunkMesher::ChunkMesher(std::vector<VoxelLook> looks) : looks_(std::move(looks)), closesByType_(0x10000) {
    for (size_t id = 0; id < closesByType_.size(); ++id)
        closesByType_[id] = Closes(Voxel{uint16_t(id), 255, 0});
}

std::vector<VoxelLook> ChunkMesher::LooksOf(const Content& content) {
    std::vector<VoxelLook> looks(content.voxelTypeCount() + 1);
    for (size_t id = 1; id < looks.size(); ++id) {
        const VoxelType* t = content.GetVoxelType(uint16_t(id));
        if (!t) continue;
        VoxelLook& l = looks[id];
        l.renderType = t->renderType;
        l.rotates = t->textureRotation;
    }
    return looks;
}

const VoxelLook* ChunkMesher::LookOf(const Voxel& v) const {
    if (v.type == 0 || v.type >= looks_.size()) return nullptr;
    return &looks_[v.type];
}

bool ChunkMesher::Closes(const Voxel& v) const {
    if (v.type == ChunkBlock::kUnknownSolid) return true;
    const VoxelLook* l = LookOf(v);
    return l && l->renderType == RenderType::Opaque;
}

bool ChunkMesher::ShowsFace(const Voxel& self, const Voxel& other) const {
    if (Closes(other)) return false;
    const VoxelLook* o = LookOf(other);
    if (!o) return true;
    // Inner faces of one see-through kind (a pond, a crown of leaves) stay hidden.
    if (other.type == self.type) return false;
    const VoxelLook* s = LookOf(self);
    // Water does not draw its walls against ice or leaves: those draw theirs against it.
    if (s->renderType == RenderType::Water) return o->renderType == RenderType::Cross;
    return true;
}

void ChunkMesher::AddCube(const ChunkBlock& block, const uint8_t* closes, int x, int y, int z, const Voxel& v,
                          uint32_t tint, MeshPart& part) const {
    const VoxelLook& look = looks_[v.type];
    const bool water = look.renderType == RenderType::Water;
    // Partly filled water stands lower, unless more water lies on it.
    float top = 1;
    if (water && !(block.at(x, y + 1, z).type == v.type)) top = std::max(1.0f / 16, float(v.amount) / 255.0f);
    const uint8_t alpha = water ? 170 : look.renderType == RenderType::Transparent ? 200 : 255;
    const int here = ChunkBlock::Index(x, y, z);
    const CornerTable& table = Corners();
    for (int f = 0; f < 6; ++f) {
        const int n = here + table.normalStep[f];
        if ((closes[n] || !ShowsFace(v, block.voxels[size_t(n)])) && !(water && f == 2 && top < 1)) continue;
        MeshVertex corners[4];
        for (int c = 0; c < 4; ++c) {
            Vec3 corner = table.position[f][c];
            if (corner.y > 0.5f) corner.y = top;
            const bool s1 = closes[n + table.side1[f][c]], s2 = closes[n + table.side2[f][c]];
            const bool s3 = closes[n + table.side1[f][c] + table.side2[f][c]];
            const int closed = s1 && s2 ? 3 : int(s1) + int(s2) + int(s3);
            const Vec2 uv = look.rotates ? Turn(table.uv[f][c], v.rotation) : table.uv[f][c];
            corners[c] = MeshVertex{float(x) + corner.x,
                                    float(y) + corner.y,
                                    float(z) + corner.z,
                                    uv.x,
                                    1 - uv.y,
                                    v.type,
                                    uint8_t(f),
                                    kOcclusion[water ? 0 : closed],
                                    uint8_t(tint >> 16),
                                    uint8_t(tint >> 8),
                                    uint8_t(tint),
                                    alpha};
        }
        PushQuad(part, corners);
    }
}

void ChunkMesher::AddCross(int x, int y, int z, const Voxel& v, uint32_t tint, MeshPart& part) const {
    // Two upright quads along the diagonals, each seen from both sides.
    const Vec2 diagonals[2][2] = {{{0.1f, 0.1f}, {0.9f, 0.9f}}, {{0.9f, 0.1f}, {0.1f, 0.9f}}};
    for (const auto& d : diagonals)
        for (int side = 0; side < 2; ++side) {
            const Vec2 a = side ? d[1] : d[0], b = side ? d[0] : d[1];
            const Vec3 c[4] = {{a.x, 0, a.y}, {b.x, 0, b.y}, {b.x, 1, b.y}, {a.x, 1, a.y}};
            const Vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            MeshVertex corners[4];
            for (int i = 0; i < 4; ++i)
                corners[i] = MeshVertex{float(x) + c[i].x,
                                        float(y) + c[i].y,
                                        float(z) + c[i].z,
                                        uv[i].x,
                                        uv[i].y,
                                        v.type,
                                        kFaceVegetation,
                                        255,
                                        uint8_t(tint >> 16),
                                        uint8_t(tint >> 8),
                                        uint8_t(tint),
                                        255};
            PushQuad(part, corners);
        }
}

void ChunkMesher::Build(const ChunkBlock& block, ChunkMesh& out) const {
    out.solid.Clear();
    out.translucent.Clear();
    auto tintAt = [&](int index) {
        auto it =
            std::lower_bound(block.tints.begin(), block.tints.end(), std::make_pair(uint16_t(index), 0u));
        return it != block.tints.end() && it->first == index ? it->second : Chunk::kWhite;
    };
    // Which voxels close a corner in or hide a face, looked up once instead of per corner.
    std::array<uint8_t, ChunkBlock::kSide * ChunkBlock::kSide * ChunkBlock::kSide> closes;
    for (size_t i = 0; i < closes.size(); ++i) closes[i] = closesByType_[block.voxels[i].type];
    const int around[6] = {1, -1, Step({0, 1, 0}), -Step({0, 1, 0}), Step({0, 0, 1}), -Step({0, 0, 1})};
    for (int y = 0; y < Chunk::kSize; ++y)
        for (int z = 0; z < Chunk::kSize; ++z)
            for (int x = 0; x < Chunk::kSize; ++x) {
                const int here = ChunkBlock::Index(x, y, z);
                const Voxel& v = block.voxels[size_t(here)];
                const VoxelLook* look = LookOf(v);
                if (!look) continue;
                // Buried: every side hidden.
                if (closes[size_t(here)] && std::all_of(std::begin(around), std::end(around),
                                                        [&](int d) { return closes[size_t(here + d)] != 0; }))
                    continue;
                const uint32_t tint =
                    tintAt(Chunk::Index(x, y, z));  // a voxel's own tint; the type's is in its tile
                switch (look->renderType) {
                    case RenderType::Cross:
                        AddCross(x, y, z, v, tint, out.solid);
                        break;
                    case RenderType::Water:
                    case RenderType::Transparent:
                        AddCube(block, closes.data(), x, y, z, v, tint, out.translucent);
                        break;
                    case RenderType::Opaque:
                    case RenderType::Cutout:
                        AddCube(block, closes.data(), x, y, z, v, tint, out.solid);
                        break;
                }
            }
}

}  // namespace gh
