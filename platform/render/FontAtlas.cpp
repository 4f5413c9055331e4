/*
 * Bakes a font file's printable ASCII into a single-channel texture and keeps each glyph's quad,
 * texture coordinates and advance for laying out text. The constructor does all the loading and
 * needs a current GL context; when it gives up early the texture stays 0, which is how valid()
 * tells, and the glyph list stays empty.
 */
#include "platform/render/FontAtlas.h"

#include <stb/stb_truetype.h>

#include <fstream>
#include <iterator>

#include "platform/engine/Log.h"

namespace gh {

namespace {
// Codes 32 to 126, so 'A' (65) is glyph 33.
constexpr int kFirst = 32, kCount = 95;
}

FontAtlas::FontAtlas(const std::string& fontFile) {
    std::ifstream in(fontFile, std::ios::binary);
    std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stbtt_fontinfo info;
    if (file.empty() || !stbtt_InitFont(&info, file.data(), stbtt_GetFontOffsetForIndex(file.data(), 0))) {
        LogWarning("no font at '" + fontFile + "': screens are drawn without text");
        return;
    }
    std::vector<unsigned char> bitmap(size_t(kTextureSize) * kTextureSize, 0);
    std::vector<stbtt_bakedchar> baked(kCount);
    if (stbtt_BakeFontBitmap(file.data(), 0, float(kBakedSize), bitmap.data(), kTextureSize, kTextureSize,
                             kFirst, kCount, baked.data()) == 0) {
        LogWarning("the font '" + fontFile + "' does not fit its texture");
        return;
    }
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    ascent_ = float(ascent) * stbtt_ScaleForPixelHeight(&info, float(kBakedSize));
    // solidTexel() samples this texel at its centre, where linear filtering mixes in no neighbour.
    bitmap[0] = 255;  // the solid texel: the baker leaves the first row and column empty
    for (const stbtt_bakedchar& b : baked) {
        Glyph g;
        const float s = 1.0f / kTextureSize;
        // The baker measures y downwards from the base line, so signs flip: yoff -20 with a height
        // of 22 gives low.y -2 and high.y 20. The texture's v is swapped to match, low taking the
        // bottom row y1.
        g.low = Vec2(b.xoff, -(b.yoff + float(b.y1 - b.y0)));
        g.high = Vec2(b.xoff + float(b.x1 - b.x0), -b.yoff);
        g.uvLow = Vec2(float(b.x0) * s, float(b.y1) * s);
        g.uvHigh = Vec2(float(b.x1) * s, float(b.y0) * s);
        g.advance = b.xadvance;
        glyphs_.push_back(g);
    }
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kTextureSize, kTextureSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                 bitmap.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

FontAtlas::~FontAtlas() {
    if (texture_) glDeleteTextures(1, &texture_);
}

// Call only on a valid atlas, since even the '?' fallback indexes the glyph list. A multi-byte
// UTF-8 character gives one '?' per byte.
const FontAtlas::Glyph& FontAtlas::GlyphOf(char c) const {
    int i = int(static_cast<unsigned char>(c)) - kFirst;
    if (i < 0 || i >= kCount) i = '?' - kFirst;
    return glyphs_[size_t(i)];
}

float FontAtlas::Width(std::string_view text, float size) const {
    if (!valid()) return 0;
    float w = 0;
    for (char c : text) w += GlyphOf(c).advance;
    // Advances are at baked size: a sum of 64 at size 16 gives 32 pixels. No kerning is added.
    return w * size / kBakedSize;
}

}  // namespace gh
