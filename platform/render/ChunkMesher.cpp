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
// Which way each corner (0, u, u + v, v) lies from the face's centre along u and v.
constexpr int kCornerSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
// Light left at a corner by how many of its three outer neighbours close it in.
constexpr uint8_t kOcclusion[4] = {255, 200, 160, 120};

// Texture coordinates of a corner, turned by quarter turns about the face's centre.
Vec2 Turn(Vec2 uv, int quarterTurns) {
    for (int i = 0; i < (quarterTurns & 3); ++i) uv = Vec2(1 - uv.y, uv.x);
    return uv;
}

void PushQuad(MeshPart& part, const MeshVertex (&corners)[4]) {
    const uint32_t base = uint32_t(part.vertices.size());
    part.vertices.insert(part.vertices.end(), std::begin(corners), std::end(corners));
    // Split along the brighter diagonal, so occlusion shades smoothly instead of in a crease.
    const bool flip =
        int(corners[0].occlusion) + corners[2].occlusion < int(corners[1].occlusion) + corners[3].occlusion;
    const uint32_t order[2][6] = {{0, 1, 2, 0, 2, 3}, {1, 2, 3, 1, 3, 0}};
    for (uint32_t i : order[flip]) part.indices.push_back(base + i);
}

}  // namespace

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

void ChunkMesher::AddCube(const ChunkBlock& block, int x, int y, int z, const Voxel& v, uint32_t tint,
                          MeshPart& part) const {
    const VoxelLook& look = looks_[v.type];
    const bool water = look.renderType == RenderType::Water;
    // Partly filled water stands lower, unless more water lies on it.
    float top = 1;
    if (water && !(block.at(x, y + 1, z).type == v.type)) top = std::max(1.0f / 16, float(v.amount) / 255.0f);
    const uint8_t alpha = water ? 170 : look.renderType == RenderType::Transparent ? 200 : 255;
    const IVec3 p(x, y, z);
    for (int f = 0; f < 6; ++f) {
        const FaceFrame& face = kFaces[f];
        const IVec3 n = p + face.normal;
        if (!ShowsFace(v, block.at(n.x, n.y, n.z)) && !(water && f == 2 && top < 1)) continue;
        const IVec3 origin = glm::max(face.normal, IVec3(0));
        const IVec3 steps[4] = {IVec3(0), face.u, face.u + face.v, face.v};
        MeshVertex corners[4];
        for (int c = 0; c < 4; ++c) {
            Vec3 corner = Vec3(origin + steps[c]);
            if (corner.y > 0.5f) corner.y = top;
            // The three outer neighbours of this corner: along u, along v and across.
            const IVec3 du = face.u * kCornerSigns[c][0], dv = face.v * kCornerSigns[c][1];
            const IVec3 side1 = n + du, side2 = n + dv, across = n + du + dv;
            const bool s1 = Closes(block.at(side1.x, side1.y, side1.z));
            const bool s2 = Closes(block.at(side2.x, side2.y, side2.z));
            const bool s3 = Closes(block.at(across.x, across.y, across.z));
            const int closed = s1 && s2 ? 3 : int(s1) + int(s2) + int(s3);
            // Side faces take their texture upright; top and bottom lie flat.
            Vec2 uv =
                f == 2 || f == 3 ? Vec2(corner.x, corner.z) : Vec2(f < 2 ? corner.z : corner.x, corner.y);
            if (look.rotates) uv = Turn(uv, v.rotation);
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
    for (int y = 0; y < Chunk::kSize; ++y)
        for (int z = 0; z < Chunk::kSize; ++z)
            for (int x = 0; x < Chunk::kSize; ++x) {
                const Voxel& v = block.at(x, y, z);
                const VoxelLook* look = LookOf(v);
                if (!look) continue;
                const uint32_t tint =
                    tintAt(Chunk::Index(x, y, z));  // a voxel's own tint; the type's is in its tile
                switch (look->renderType) {
                    case RenderType::Cross:
                        AddCross(x, y, z, v, tint, out.solid);
                        break;
                    case RenderType::Water:
                    case RenderType::Transparent:
                        AddCube(block, x, y, z, v, tint, out.translucent);
                        break;
                    case RenderType::Opaque:
                    case RenderType::Cutout:
                        AddCube(block, x, y, z, v, tint, out.solid);
                        break;
                }
            }
}

}  // namespace gh
