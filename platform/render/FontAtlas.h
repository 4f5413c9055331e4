#pragma once
// A font baked into one GL texture with stb_truetype: printable ASCII at one size, scaled to
// the size asked for. Characters outside it show as '?'. Without the font file it is invalid
// and text is not drawn.
#include <epoxy/gl.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace gh {

class FontAtlas {
public:
    static constexpr int kBakedSize = 32;  // pixels of the baked glyphs
    static constexpr int kTextureSize = 512;

    explicit FontAtlas(const std::string& fontFile);
    ~FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    bool valid() const { return texture_ != 0; }
    GLuint texture() const { return texture_; }
    // Texture coordinates of a fully covered texel, for plain coloured quads.
    Vec2 solidTexel() const { return Vec2(0.5f / kTextureSize); }

    struct Glyph {
        Vec2 low, high;      // quad corners at baked size, from the pen on the base line, y up
        Vec2 uvLow, uvHigh;  // texture coordinates of low and high
        float advance = 0;
    };
    const Glyph& GlyphOf(char c) const;
    // Width of a line at a size in pixels.
    float Width(std::string_view text, float size) const;
    float ascent() const { return ascent_; }  // at baked size

private:
    std::vector<Glyph> glyphs_;  // ' ' .. '~'
    GLuint texture_ = 0;
    float ascent_ = kBakedSize * 0.8f;
};

}  // namespace gh
