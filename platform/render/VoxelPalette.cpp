/*
 * Turns voxel types into small images computed from their names, tints and ids. BuildTiles
 * reserves one layer per type id and has DrawTile fill it; DrawTile takes its base colour from
 * ColourOf, which falls back to the word table through BaseColour, and then darkens, lightens or
 * cuts pixels by rules on the name and render type. Nothing is kept between calls and no random
 * source is used, so the same content gives the same bytes on each run.
 */
#include "platform/render/VoxelPalette.h"

#include <algorithm>
#include <cstring>

#include "platform/voxel/Content.h"
#include "platform/voxel/VoxelType.h"

namespace gh {

namespace {

struct NamedColour {
    std::string_view word;
    Vec3 rgb;
};

// First match wins: colour words before materials, so "RedSand" is red sand, not sand.
constexpr NamedColour kColours[] = {
    {"LightBlue", {0.45f, 0.7f, 0.95f}},  {"LightGray", {0.7f, 0.7f, 0.7f}},
    {"Magenta", {0.8f, 0.3f, 0.75f}},     {"Orange", {0.92f, 0.55f, 0.15f}},
    {"Yellow", {0.95f, 0.85f, 0.25f}},    {"Lime", {0.55f, 0.85f, 0.2f}},
    {"Pink", {0.95f, 0.6f, 0.7f}},        {"Gray", {0.42f, 0.42f, 0.45f}},
    {"Cyan", {0.2f, 0.65f, 0.7f}},        {"Purple", {0.5f, 0.25f, 0.7f}},
    {"Blue", {0.2f, 0.3f, 0.75f}},        {"Brown", {0.45f, 0.3f, 0.18f}},
    {"Green", {0.3f, 0.5f, 0.2f}},        {"RedSand", {0.75f, 0.4f, 0.2f}},
    {"Red", {0.75f, 0.18f, 0.15f}},       {"Black", {0.1f, 0.1f, 0.12f}},
    {"White", {0.93f, 0.93f, 0.93f}},     {"Water", {1, 1, 1}},
    {"Snow", {0.95f, 0.97f, 1}},          {"Ice", {0.7f, 0.85f, 0.98f}},
    {"Glass", {0.85f, 0.93f, 0.97f}},     {"Beach", {0.87f, 0.8f, 0.55f}},
    {"Sand", {0.88f, 0.82f, 0.58f}},      {"Desert", {0.86f, 0.72f, 0.45f}},
    {"Salt", {0.92f, 0.92f, 0.9f}},       {"Chalk", {0.9f, 0.9f, 0.85f}},
    {"Marble", {0.88f, 0.87f, 0.84f}},    {"Diorite", {0.78f, 0.77f, 0.75f}},
    {"Grass", {0.35f, 0.62f, 0.22f}},     {"Moss", {0.33f, 0.5f, 0.22f}},
    {"Leaves", {0.25f, 0.55f, 0.2f}},     {"Fern", {0.3f, 0.6f, 0.25f}},
    {"Plant", {0.3f, 0.62f, 0.25f}},      {"Vine", {0.3f, 0.55f, 0.2f}},
    {"Bush", {0.3f, 0.5f, 0.2f}},         {"Seaweed", {0.2f, 0.45f, 0.3f}},
    {"Reed", {0.55f, 0.6f, 0.3f}},        {"Sapling", {0.35f, 0.6f, 0.25f}},
    {"Cactus", {0.3f, 0.55f, 0.25f}},     {"Bamboo", {0.6f, 0.7f, 0.3f}},
    {"Jungle", {0.28f, 0.52f, 0.2f}},     {"Forest", {0.3f, 0.5f, 0.22f}},
    {"Grassland", {0.42f, 0.65f, 0.25f}}, {"Flower", {0.85f, 0.8f, 0.3f}},
    {"Mushroom", {0.7f, 0.55f, 0.45f}},   {"Dead", {0.55f, 0.45f, 0.3f}},
    {"Shrub", {0.5f, 0.5f, 0.3f}},        {"Hay", {0.85f, 0.75f, 0.35f}},
    {"Thatch", {0.75f, 0.65f, 0.35f}},    {"Planks", {0.7f, 0.52f, 0.3f}},
    {"Slab", {0.65f, 0.5f, 0.3f}},        {"Wood", {0.45f, 0.32f, 0.2f}},
    {"Log", {0.45f, 0.32f, 0.2f}},        {"Crate", {0.6f, 0.45f, 0.25f}},
    {"Barrel", {0.5f, 0.35f, 0.2f}},      {"Book", {0.55f, 0.35f, 0.25f}},
    {"Rope", {0.7f, 0.6f, 0.4f}},         {"Dirt", {0.47f, 0.33f, 0.2f}},
    {"Mud", {0.35f, 0.27f, 0.2f}},        {"Clay", {0.62f, 0.55f, 0.5f}},
    {"Gravel", {0.5f, 0.48f, 0.46f}},     {"Brick", {0.65f, 0.3f, 0.25f}},
    {"Terracotta", {0.65f, 0.42f, 0.3f}}, {"Gold", {0.95f, 0.8f, 0.2f}},
    {"Copper", {0.8f, 0.5f, 0.3f}},       {"Iron", {0.75f, 0.75f, 0.78f}},
    {"Ruby", {0.8f, 0.1f, 0.2f}},         {"Coal", {0.18f, 0.18f, 0.2f}},
    {"Obsidian", {0.12f, 0.08f, 0.18f}},  {"Basalt", {0.25f, 0.25f, 0.28f}},
    {"Slate", {0.3f, 0.32f, 0.36f}},      {"Bedrock", {0.2f, 0.2f, 0.22f}},
    {"Glow", {1, 0.9f, 0.55f}},           {"Lantern", {0.95f, 0.75f, 0.4f}},
    {"Coral", {0.95f, 0.5f, 0.5f}},       {"Shell", {0.92f, 0.85f, 0.78f}},
    {"Skull", {0.85f, 0.83f, 0.75f}},     {"TNT", {0.8f, 0.2f, 0.15f}},
    {"Mountain", {0.5f, 0.5f, 0.48f}},    {"Bare", {0.55f, 0.5f, 0.42f}},
    {"Stone", {0.5f, 0.5f, 0.5f}},
};

// Cheap integer hash for the patterns: the same type gives the same tile everywhere.
uint32_t Hash(uint32_t a, uint32_t b, uint32_t c) {
    // Unsigned products wrap by definition, so large inputs do no harm. The shifts below fold high
    // bits into low ones, which matters because DrawTile reads the low byte for speckles and the
    // bits from 8 up for holes.
    uint32_t h = a * 0x9E3779B1u ^ b * 0x85EBCA77u ^ c * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Case-sensitive, and the word may stand anywhere: "Brick" is found in "StoneBrick" but not in
// "brick".
bool Has(std::string_view name, std::string_view word) {
    return name.find(word) != std::string_view::npos;
}

}  // namespace

// Walks the table from the top and stops at the first hit, so reordering entries changes colours:
// "StoneBrick" gets the brick colour because "Brick" stands before "Stone".
Vec3 VoxelPalette::BaseColour(std::string_view name) {
    for (const NamedColour& c : kColours)
        if (Has(name, c.word)) return c.rgb;
    // A name without a known word still gets a visible grey.
    return {0.6f, 0.6f, 0.6f};
}

// A tint of (1, 1, 1) counts as no tint; one component below 1 is enough to replace the name's
// colour, as in (1, 0.5, 1).
Vec3 VoxelPalette::ColourOf(const VoxelType& type) {
    // A tint from the content is the type's colour; otherwise its name gives one.
    const bool tinted = type.tint.x < 1 || type.tint.y < 1 || type.tint.z < 1;
    return tinted ? Vec3(type.tint) : BaseColour(type.name);
}

// Writes 16 × 16 × 4 = 1024 bytes from `rgba` on, row by row, so the caller must provide that much
// room. Each pixel gets all four bytes, whatever was there before.
void VoxelPalette::DrawTile(const VoxelType& type, uint8_t* rgba) {
    const Vec3 base = ColourOf(type);
    const std::string_view name = type.name;
    const bool bricks = Has(name, "Brick") || Has(name, "Tiles") || Has(name, "Cobble");
    const bool planks = Has(name, "Planks") || Has(name, "Slab") || Has(name, "Crate");
    const bool grassTop = Has(name, "Top") || Has(name, "Grass");
    for (int y = 0; y < kTileSize; ++y)
        for (int x = 0; x < kTileSize; ++x) {
            // With the id in the hash, two types of the same colour still differ in their
            // speckles.
            const uint32_t h = Hash(type.id, uint32_t(x), uint32_t(y));
            float shade = 0.88f + float(h & 0xFF) / 255.0f * 0.2f;  // speckles
            // Every fourth row is a joint, and upright joints shift by half a brick from course to
            // course: at y = 1 they fall on x = 0 and 8, at y = 5 on x = 4 and 12.
            if (bricks && (y % 4 == 0 || (x + (y / 4 % 2) * 4) % 8 == 0)) shade *= 0.7f;
            if (planks && y % 4 == 0) shade *= 0.75f;
            if (type.textureRotation && x % 5 == 0) shade *= 0.8f;  // bark grain shows its turn
            uint8_t alpha = 255;
            switch (type.renderType) {
                case RenderType::Cutout:
                    // About one pixel in five. The bits lie above those used for the speckles, so
                    // holes do not follow the brightness.
                    if ((h >> 8) % 5 == 0) alpha = 0;  // holes between the leaves
                    break;
                case RenderType::Cross:
                    // Blades rising from the bottom, thinner at the top.
                    if ((h >> 8) % 16 > uint32_t(16 - y) || (x % 3 == 0 && y < 3)) alpha = 0;
                    if (Has(name, "Flower") && y < 6) shade *= 1.15f;
                    break;
                case RenderType::Transparent:
                    alpha = (x == 0 || y == 0) ? 230 : 110;  // a frame around clear glass
                    break;
                case RenderType::Water:
                    // Assigned rather than multiplied, so water drops the speckles and any pattern
                    // from above and stays between 0.92 and 1.
                    shade = 0.92f + float(h & 0x3F) / 63.0f * 0.08f;
                    break;
                case RenderType::Opaque:
                    break;
            }
            Vec3 c = base * shade;
            // A strip of grass over the dirt along the top edge of a top voxel's sides reads as
            // grass from far away; the top face uses the same tile.
            if (grassTop && type.renderType == RenderType::Opaque && y < 2) c *= 1.08f;
            uint8_t* p = rgba + (y * kTileSize + x) * 4;
            // The clamp is needed because shade can pass 1: 0.95 × 1.08 = 1.026 would not fit a
            // byte. Adding 0.5 rounds to nearest, so 0.5 becomes 128.
            for (int i = 0; i < 3; ++i) p[i] = uint8_t(std::clamp(c[i], 0.0f, 1.0f) * 255 + 0.5f);
            p[3] = alpha;
        }
}

// Sets `layers` to the type count plus one, because ids start at 1 and index the layers directly:
// type 3 starts at byte 3072. An id that has no type keeps its zero bytes and so stays
// transparent.
std::vector<uint8_t> VoxelPalette::BuildTiles(const Content& content, int& layers) {
    layers = int(content.voxelTypeCount()) + 1;
    const size_t tileBytes = kTileSize * kTileSize * 4;
    std::vector<uint8_t> tiles(tileBytes * size_t(layers), 0);
    for (int id = 1; id < layers; ++id)
        if (const VoxelType* t = content.GetVoxelType(uint16_t(id)))
            DrawTile(*t, tiles.data() + tileBytes * id);
    return tiles;
}

}  // namespace gh
