// Writes a top-down picture of the island for each island size into a folder:
//     island_pictures [folder]     (default: the docs folder of the source tree)
// Each pixel is one column of voxels, coloured by its biome and shaded by its height; the sea
// gets darker with depth.
#include <cstdio>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "platform/voxel/Content.h"
#include "platform/voxel/TerrainGenerator.h"

namespace {

struct Rgb {
    float r, g, b;
};

Rgb BiomeColour(const std::string& name) {
    if (name == "beach") return {0.93f, 0.86f, 0.60f};
    if (name == "jungle") return {0.13f, 0.52f, 0.18f};
    if (name == "forest") return {0.25f, 0.60f, 0.25f};
    if (name == "grassland") return {0.52f, 0.76f, 0.33f};
    if (name == "desert") return {0.90f, 0.74f, 0.42f};
    if (name == "bare") return {0.55f, 0.48f, 0.40f};
    if (name == "mountain") return {0.60f, 0.60f, 0.62f};
    // A name not listed above gives magenta, which stands out in the picture.
    return {1, 0, 1};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : std::string(GH_CONTENT_DIR) + "/../docs";
    std::string error;
    auto content = gh::Content::Load(GH_CONTENT_DIR, error);
    if (!content) {
        std::fprintf(stderr, "island_pictures: %s\n", error.c_str());
        return gh::Content::kExitCode;
    }
    struct Size {
        float radius, slope;
    };
    const Size sizes[] = {{0, 0.15f}, {50, 0.1f}, {100, 0.075f}};
    const int half = 320;  // pixels each way from the centre, one per voxel column
    for (const Size& s : sizes) {
        // A new generator for each size, so no changed step carries over from the size before.
        gh::TerrainGenerator g(content);
        for (size_t i = 0; i < g.steps().size(); ++i)
            if (g.steps()[i].operation == gh::TerrainOperation::IslandShape) {
                // Works on a copy of the step, so that everything but the two parameters keeps its
                // loaded value, and SetStep writes it back.
                gh::TerrainStep step = g.steps()[i];
                step.param = s.radius;
                step.param2 = s.slope;
                g.SetStep(i, step);
            }
        // 640 x 640 pixels of three bytes each, 1,228,800 bytes.
        std::vector<unsigned char> pixels(size_t(2 * half) * size_t(2 * half) * 3);
        int land = 0;
        for (int z = -half; z < half; ++z)
            for (int x = -half; x < half; ++x) {
                int h = g.SurfaceHeight(x, z);
                Rgb c;
                // A surface exactly at the water level counts as land.
                if (h < g.waterLevel()) {
                    float depth = float(g.waterLevel() - h);
                    // Depth 4 gives 1 - 4/24, about 0.83. From depth 16 on the factor stays at
                    // about 0.33, so deep sea never turns black.
                    float k = 1.0f - std::min(depth, 16.0f) / 24.0f;
                    c = {0.10f * k, 0.35f * k, 0.75f * k};
                } else {
                    ++land;
                    c = BiomeColour(g.BiomeAt(x, z)->name);
                    // Runs from 0.75 at the water level through 1.0 at 15 above it to 1.25 from 30
                    // up.
                    float shade = 0.75f + std::min(float(h - g.waterLevel()), 30.0f) / 60.0f;
                    c = {c.r * shade, c.g * shade, c.b * shade};
                }
                // North (+z) up.
                size_t at = (size_t(half - 1 - z) * size_t(2 * half) + size_t(x + half)) * 3;
                // Shading can push a channel past 1: beach red at full height is 0.93 x 1.25,
                // about 1.16, or 296 of 255. The clamp keeps it within a byte.
                pixels[at] = (unsigned char)(std::min(c.r, 1.0f) * 255);
                pixels[at + 1] = (unsigned char)(std::min(c.g, 1.0f) * 255);
                pixels[at + 2] = (unsigned char)(std::min(c.b, 1.0f) * 255);
            }
        // Only the whole part of the radius goes into the name, so sizes must differ there or they
        // overwrite each other.
        std::string path = folder + "/island-radius-" + std::to_string(int(s.radius)) + ".png";
        // The last argument is the length of a row in bytes, 640 x 3 = 1920.
        if (!stbi_write_png(path.c_str(), 2 * half, 2 * half, 3, pixels.data(), 2 * half * 3)) {
            std::fprintf(stderr, "island_pictures: cannot write %s\n", path.c_str());
            return 1;
        }
        // The land count covers just the 640 x 640 columns of the picture.
        std::printf("%s: radius %g, slope %g, land %d columns\n", path.c_str(), double(s.radius),
                    double(s.slope), land);
    }
    return 0;
}
