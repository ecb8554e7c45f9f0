#include "gpu/rasteriser.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "cpu/machine.h"

namespace {

constexpr uint16_t MaskBit = 0x8000;

enum class TextureDepth { None, Four, Eight, Fifteen };

// A primitive's drawing settings, decoded once so that the per-pixel path does no decoding.
struct PixelPipeline {
    TextureDepth depth = TextureDepth::None;
    uint32_t u_keep = 0xFF; // texture window: u' = (u AND u_keep) OR u_set
    uint32_t u_set = 0;
    uint32_t v_keep = 0xFF;
    uint32_t v_set = 0;
    // Texture page and CLUT in VRAM: the first pixel of their row and their column, and their
    // first pixel (for 4-bit textures, which never wrap).
    const uint16_t* page_row = nullptr;
    const uint16_t* clut_row = nullptr;
    uint32_t page_x = 0, clut_x = 0;
    const uint16_t* page_origin = nullptr;
    const uint16_t* clut_origin = nullptr;
    uint32_t blend_mode = 0;
    bool semi_transparent = false;
    bool raw_texture = false;
    bool mask_check = false;
    uint16_t mask_bit = 0;
};

PixelPipeline makePipeline(const DrawAttributes& attributes) {
    const Gpu& gpu = machine.gpu;
    PixelPipeline p;
    if (attributes.textured) {
        static constexpr TextureDepth Depths[4] = {TextureDepth::Four, TextureDepth::Eight,
                                                   TextureDepth::Fifteen, TextureDepth::Fifteen};
        p.depth = Depths[(attributes.page >> 7) & 3];
        const uint32_t window = gpu.texture_window;
        const uint32_t mask_x = window & 0x1F, mask_y = (window >> 5) & 0x1F;
        const uint32_t offset_x = (window >> 10) & 0x1F, offset_y = (window >> 15) & 0x1F;
        p.u_keep = ~(mask_x * 8) & 0xFF;
        p.u_set = (offset_x & mask_x) * 8;
        p.v_keep = ~(mask_y * 8) & 0xFF;
        p.v_set = (offset_y & mask_y) * 8;
        p.page_x = (attributes.page & 0xF) * 64;
        p.page_row = gpu.vram + ((attributes.page >> 4) & 1) * 256 * VramWidth;
        p.page_origin = p.page_row + p.page_x;
        p.clut_x = (attributes.clut & 0x3F) * 16;
        p.clut_row = gpu.vram + ((attributes.clut >> 6) & 0x1FF) * VramWidth;
        p.clut_origin = p.clut_row + p.clut_x;
    }
    p.blend_mode = (attributes.page >> 5) & 3;
    p.semi_transparent = attributes.semi_transparent;
    p.raw_texture = attributes.raw_texture;
    p.mask_check = gpu.mask_check;
    p.mask_bit = gpu.mask_set ? MaskBit : 0;
    return p;
}

// A flat colour of 128 in every channel leaves every texel as it is: drawn as raw texture.
void skipNeutralModulation(PixelPipeline& p, uint32_t r, uint32_t g, uint32_t b) {
    if (r == 128 && g == 128 && b == 128) p.raw_texture = true;
}

// Calls body with the pipeline's texture depth as a compile-time constant.
template <typename Body> void withDepth(TextureDepth depth, Body&& body) {
    using enum TextureDepth;
    switch (depth) {
    case None: return body(std::integral_constant<TextureDepth, None>{});
    case Four: return body(std::integral_constant<TextureDepth, Four>{});
    case Eight: return body(std::integral_constant<TextureDepth, Eight>{});
    case Fifteen: return body(std::integral_constant<TextureDepth, Fifteen>{});
    }
}

// Calls body with a flag as a compile-time constant.
template <typename Body> void withFlag(bool flag, Body&& body) {
    if (flag)
        body(std::true_type{});
    else
        body(std::false_type{});
}

// Calls body(depth, simple) with the texture depth and whether the primitive is simple (no mask
// check, not semi-transparent) as compile-time constants: the per-pixel path then tests nothing
// that the primitive does not use.
template <typename Body> void withVariant(const PixelPipeline& p, Body&& body) {
    withDepth(p.depth, [&](auto depth) {
        withFlag(!p.mask_check && !p.semi_transparent, [&](auto simple) { body(depth, simple); });
    });
}

// The 4-bit and 8-bit index is taken from u before the window; the window only touches
// bits 3-7, so this is the same as using u'. Only the 4-bit page and CLUT never wrap.
template <TextureDepth Depth>
inline uint16_t fetchTexel(const PixelPipeline& p, uint32_t u, uint32_t v) {
    const uint32_t window_u = (u & p.u_keep) | p.u_set;
    const uint32_t row = ((v & p.v_keep) | p.v_set) * VramWidth;
    if constexpr (Depth == TextureDepth::Four) {
        const uint32_t index = (p.page_origin[row + window_u / 4] >> (4 * (u % 4))) & 0xF;
        return p.clut_origin[index];
    } else if constexpr (Depth == TextureDepth::Eight) {
        const uint32_t word = p.page_row[row + (p.page_x + window_u / 2) % VramWidth];
        const uint32_t index = (word >> (8 * (u % 2))) & 0xFF;
        return p.clut_row[(p.clut_x + index) % VramWidth];
    } else {
        return p.page_row[row + (p.page_x + window_u) % VramWidth];
    }
}

inline uint32_t channel(uint32_t colour, uint32_t shift) {
    return (colour >> shift) & 0x1F;
}

// 128 leaves the texel channel as it is; more brightens it up to the clamp.
inline uint32_t modulate(uint32_t texel, uint32_t r, uint32_t g, uint32_t b) {
    const auto scale = [](uint32_t vertex, uint32_t texel_channel) {
        return std::min(31u, vertex * texel_channel / 128);
    };
    return scale(r, channel(texel, 0)) | scale(g, channel(texel, 5)) << 5 |
           scale(b, channel(texel, 10)) << 10;
}

template <typename Op> inline uint32_t perChannel(uint32_t back, uint32_t front, Op op) {
    return op(channel(back, 0), channel(front, 0)) | op(channel(back, 5), channel(front, 5)) << 5 |
           op(channel(back, 10), channel(front, 10)) << 10;
}

inline uint32_t blend(uint32_t back, uint32_t front, uint32_t mode) {
    switch (mode) {
    case 0: return perChannel(back, front, [](uint32_t b, uint32_t f) { return (b + f) / 2; });
    case 1:
        return perChannel(back, front, [](uint32_t b, uint32_t f) { return std::min(31u, b + f); });
    case 2:
        return perChannel(back, front, [](uint32_t b, uint32_t f) { return b > f ? b - f : 0; });
    default:
        return perChannel(back, front,
                          [](uint32_t b, uint32_t f) { return std::min(31u, b + f / 4); });
    }
}

// Everything plotPixel does after the bounds check, for a pixel known to be inside VRAM.
template <TextureDepth Depth, bool Simple = false>
inline void shadePixel(const PixelPipeline& p, uint16_t* target, uint32_t r, uint32_t g, uint32_t b,
                       uint32_t u, uint32_t v) {
    if (!Simple && p.mask_check && (*target & MaskBit)) return;
    uint32_t colour;
    bool blended;
    if constexpr (Depth == TextureDepth::None) {
        colour = r / 8 | (g / 8) << 5 | (b / 8) << 10;
        blended = !Simple && p.semi_transparent;
    } else {
        const uint32_t texel = fetchTexel<Depth>(p, u, v);
        if (texel == 0) return; // transparent
        colour = p.raw_texture ? texel & 0x7FFF : modulate(texel, r, g, b);
        blended = !Simple && p.semi_transparent && (texel & MaskBit);
    }
    if (blended) colour = blend(*target, colour, p.blend_mode);
    *target = static_cast<uint16_t>(colour | p.mask_bit);
}

bool insideVram(int32_t x, int32_t y) {
    return static_cast<uint32_t>(x) < VramWidth && static_cast<uint32_t>(y) < VramHeight;
}

uint16_t* pixelAt(int32_t x, int32_t y) {
    return machine.gpu.vram + y * VramWidth + x;
}

// The drawing area as it limits pixels, never reaching outside VRAM.
struct ClipRect {
    int32_t left, top, right, bottom;
};

ClipRect drawingArea() {
    const Gpu& gpu = machine.gpu;
    return {std::max(gpu.draw_area_left, 0), std::max(gpu.draw_area_top, 0),
            std::min(gpu.draw_area_right, static_cast<int32_t>(VramWidth) - 1),
            std::min(gpu.draw_area_bottom, static_cast<int32_t>(VramHeight) - 1)};
}

// ---- Attributes in fixed point ----------------------------------------------------------

// Colours and texture coordinates are stepped in 12-bit fixed point from a start value with a
// slope truncated toward zero; the value used is rounded to the nearest integer,
// (fixed + 2048) >> 12, with the 2048 folded into the start.
constexpr int FractionBits = 12;
constexpr int64_t FixedOne = int64_t{1} << FractionBits;

int64_t fixedStart(int64_t value) {
    return value * FixedOne + FixedOne / 2;
}

// The change per step in fixed point of a quantity that changes by total over steps steps.
// Every caller's |total| is below 2^19, so the division is done in 32 bits.
int32_t fixedSlope(int32_t total, int32_t steps) {
    return total * (1 << FractionBits) / steps;
}

// Up to three attributes share a 64-bit word in 20-bit lanes. Inside a primitive the fixed
// value of each is in 0 ... 2^20 - 1: the exact value is in 0-255 there, and the truncated
// slopes are off by less than 1/4096 per pixel over at most 1534 pixels from the start. The
// word is the plain sum of the lanes (negative parts wrapping modulo 2^64), so adding the
// packed slopes steps every lane at once, and the lanes read back exactly wherever they are
// all in range, which holds at every pixel a primitive draws.
constexpr int LaneBits = 20;

inline uint64_t lanePart(int64_t value, int lane) {
    return static_cast<uint64_t>(value) << (LaneBits * lane);
}

inline uint32_t laneValue(uint64_t lanes, int lane) {
    return static_cast<uint32_t>(lanes >> (LaneBits * lane + FractionBits)) & 0xFF;
}

// ---- Triangles -------------------------------------------------------------------------

// A triangle that draws anything spans at most 1023 x 511 pixels and overlaps the drawing
// area inside VRAM, so its vertices lie within x -1023 ... 2046 and y -511 ... 1022. Its edge
// functions, their values on the rows scanned and its area all fit in 32 bits then.

// A quantity linear over the screen: at(x, y) = base + step_x x + step_y y.
struct Linear {
    int32_t base = 0, step_x = 0, step_y = 0;
    int32_t at(int32_t x, int32_t y) const { return base + step_x * x + step_y * y; }
};

// E_XY(x, y) = (y - X.y) (Y.x - X.x) - (x - X.x) (Y.y - X.y)
Linear edgeFunction(const RasterVertex& from, const RasterVertex& to) {
    const int32_t along_x = to.x - from.x, along_y = to.y - from.y;
    return {from.x * along_y - from.y * along_x, -along_y, along_x};
}

// Fill rule for a pixel exactly on the edge S->T: drawn on top edges (horizontal, the
// triangle below) and left edges, not on bottom and right edges.
bool edgeDrawsZero(const RasterVertex& s, const RasterVertex& t) {
    return t.y < s.y || (t.y == s.y && t.x > s.x);
}

// Division by a positive divisor, rounded down.
int32_t floorDiv(int32_t dividend, int32_t divisor) {
    const int32_t quotient = dividend / divisor;
    return quotient - (dividend % divisor < 0 ? 1 : 0);
}

// floor(N / d) for a positive d, as quotient and remainder (0 <= remainder < d). A numerator
// that changes by a constant is carried without dividing: add the constant's own
// decomposition, then carry one when the remainder reaches d. The result equals the direct
// division at every step, for numerators of either sign.
struct QuotientRemainder {
    int32_t quotient = 0, remainder = 0;
};

QuotientRemainder decompose(int32_t numerator, int32_t divisor) {
    const int32_t quotient = floorDiv(numerator, divisor);
    return {quotient, numerator - quotient * divisor};
}

// Branch-free: the carry depends on the data, a branch on it would often be mispredicted.
inline void advance(QuotientRemainder& value, QuotientRemainder step, int32_t divisor) {
    const int32_t past = value.remainder + step.remainder - divisor;
    const int32_t no_carry = past >> 31; // -1 when the remainder stayed below the divisor
    value.quotient += step.quotient + 1 + no_carry;
    value.remainder = past + (divisor & no_carry);
}

// One edge's limit on a row. With the fill rule's bias folded in, a pixel is inside the edge
// when c(y) + s x >= 0, c(y) = E(0, y) - bias and s = E's step right. For s > 0 that is
// x >= -floor(c(y) / s), for s < 0 x <= floor(c(y) / -s). The quotient is carried from row to
// row. A horizontal edge (s = 0) limits no pixel of the rows scanned (see drawTriangle) and
// stays at Unbounded, with no step.
struct EdgeLimit {
    static constexpr int32_t Unbounded = std::numeric_limits<int32_t>::max();
    QuotientRemainder limit = {Unbounded, 0};
    QuotientRemainder per_row = {};
    int32_t divisor = 1;
};

EdgeLimit edgeLimit(const Linear& edge, int32_t bias, int32_t top) {
    if (edge.step_x == 0) return {};
    const int32_t divisor = std::abs(edge.step_x);
    return {decompose(edge.at(0, top) - bias, divisor), decompose(edge.step_y, divisor), divisor};
}

// Packed fixed-point lanes linear over the screen, at pixel (0, 0) and per step right and down.
struct LanePlane {
    uint64_t origin = 0, step_x = 0, step_y = 0;
    uint64_t at(int32_t x, int32_t y) const {
        return origin + step_x * static_cast<uint64_t>(x) + step_y * static_cast<uint64_t>(y);
    }
};

// A row's first and last pixel; first > last when the row draws nothing.
struct RowSpan {
    int32_t first, last;
};

// A triangle ready to scan: the scan rectangle, its edge limits, and the colour (r, g, b) and
// texture (u, v) lanes. A triangle has an edge that limits the first pixel of a row and one
// that limits the last; the third edge limits either, or, horizontal, no pixel of the rows
// scanned. Fixed slots keep the row loop free of branches on the kind of edge.
struct TriangleSetup {
    static constexpr int32_t Lowest = std::numeric_limits<int32_t>::min();
    static constexpr int32_t Unbounded = EdgeLimit::Unbounded;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    EdgeLimit first_edge, last_edge, third_edge;
    int32_t third_first_mask = 0; // all ones when the third edge limits the first pixel
    LanePlane colour, texture;    // untextured: u = v = 0

    // The span of every row from top to bottom inside all three edges and the rectangle,
    // worked out before any pixel is drawn: the edges and the pixel loop then each have the
    // registers to themselves.
    void rowSpans(RowSpan* spans) {
        for (int32_t y = top; y <= bottom; ++y) {
            const int32_t third = third_edge.limit.quotient;
            // Masks, not a condition: the third edge's kind changes from triangle to triangle.
            const int32_t third_first = (-third & third_first_mask) | (Lowest & ~third_first_mask);
            const int32_t third_last = (third & ~third_first_mask) | (Unbounded & third_first_mask);
            spans[y - top] = {std::max(std::max(left, -first_edge.limit.quotient), third_first),
                              std::min(std::min(right, last_edge.limit.quotient), third_last)};
            for (EdgeLimit* edge : {&first_edge, &last_edge, &third_edge})
                advance(edge->limit, edge->per_row, edge->divisor);
        }
    }
};

// Row by row from the top, left to right within a row (a texture page may overlap the pixels
// being drawn, so the order shows). Along a row the attributes are one addition per pixel.
template <TextureDepth Depth, bool Gouraud, bool Simple>
void scanTriangle(const TriangleSetup& t, const RowSpan* spans, const PixelPipeline& pipeline) {
    constexpr bool Textured = Depth != TextureDepth::None;
    const PixelPipeline p = pipeline; // a local copy: nothing the loop writes can alias it
    for (int32_t y = t.top; y <= t.bottom; ++y) {
        int32_t x = spans[y - t.top].first;
        const int32_t last = spans[y - t.top].last;
        if (x > last) continue;
        uint64_t colour = t.colour.at(x, y), texture = t.texture.at(x, y);
        uint16_t* target = pixelAt(x, y);
        for (; x <= last; ++x, ++target) {
            shadePixel<Depth, Simple>(p, target, laneValue(colour, 0), laneValue(colour, 1),
                                      laneValue(colour, 2), laneValue(texture, 0),
                                      laneValue(texture, 1));
            if constexpr (Gouraud) colour += t.colour.step_x;
            if constexpr (Textured) texture += t.texture.step_x;
        }
    }
}

} // namespace

void plotPixel(int32_t x, int32_t y, uint32_t r, uint32_t g, uint32_t b, uint32_t u, uint32_t v,
               const DrawAttributes& attributes) {
    if (!insideVram(x, y)) return;
    const PixelPipeline p = makePipeline(attributes);
    withDepth(p.depth, [&](auto depth) {
        shadePixel<decltype(depth)::value>(p, pixelAt(x, y), r, g, b, u, v);
    });
}

void drawTriangle(const RasterVertex& first, const RasterVertex& second, const RasterVertex& third,
                  const DrawAttributes& attributes) {
    const int32_t min_x = std::min({first.x, second.x, third.x});
    const int32_t max_x = std::max({first.x, second.x, third.x});
    const int32_t min_y = std::min({first.y, second.y, third.y});
    const int32_t max_y = std::max({first.y, second.y, third.y});
    if (max_x - min_x > 1023 || max_y - min_y > 511) return;
    // The fill rule leaves out the lowest row (its pixels lie on bottom edges or on the
    // lowest vertex, where a rising edge ends) and the highest row unless a horizontal top edge
    // lies there (otherwise only the highest vertex does, where a falling edge starts). Within
    // the rows left, every horizontal edge is satisfied.
    const bool flat_top = (first.y == min_y) + (second.y == min_y) + (third.y == min_y) > 1;
    const ClipRect clip = drawingArea();
    TriangleSetup t;
    t.left = std::max(min_x, clip.left), t.right = std::min(max_x, clip.right);
    t.top = std::max(flat_top ? min_y : min_y + 1, clip.top);
    t.bottom = std::min(max_y - 1, clip.bottom);
    if (t.left > t.right || t.top > t.bottom) return;
    const int32_t signed_area = edgeFunction(first, second).at(third.x, third.y);
    if (signed_area == 0) return; // degenerate
    const RasterVertex& p = signed_area < 0 ? second : first;
    const RasterVertex& q = signed_area < 0 ? first : second;
    const RasterVertex& c = third;
    const int32_t area = std::abs(signed_area);
    // The weights wP, wQ and wC belong to the edges Q->C, C->P and P->Q.
    const Linear weights[3] = {edgeFunction(q, c), edgeFunction(c, p), edgeFunction(p, q)};
    const EdgeLimit edges[3] = {edgeLimit(weights[0], edgeDrawsZero(q, c) ? 0 : 1, t.top),
                                edgeLimit(weights[1], edgeDrawsZero(c, p) ? 0 : 1, t.top),
                                edgeLimit(weights[2], edgeDrawsZero(p, q) ? 0 : 1, t.top)};
    // Going round the triangle the edges rise and fall, so both signs of s occur. Picked by
    // index, without branching on the shape.
    const auto step = [&](int k) { return weights[k].step_x; };
    const int first_index = step(0) > 0 ? 0 : step(1) > 0 ? 1 : 2;
    const int last_index = step(0) < 0 ? 0 : step(1) < 0 ? 1 : 2;
    const int third_index = 3 - first_index - last_index;
    t.first_edge = edges[first_index];
    t.last_edge = edges[last_index];
    t.third_edge = edges[third_index];
    t.third_first_mask = step(third_index) > 0 ? -1 : 0;
    // An attribute's slopes are those of its weighted sum wP P.a + wQ Q.a + wC C.a over the
    // area; it starts from its exact value at the first vertex given, before the reordering.
    // The weights' steps sum to zero and their positive parts to the triangle's height (x)
    // and width (y), so the sums stay below 255 x 1023 in size.
    const auto addLane = [&](LanePlane& plane, int lane, uint8_t RasterVertex::*attribute) {
        const int32_t step_x = weights[0].step_x * (p.*attribute) +
                               weights[1].step_x * (q.*attribute) +
                               weights[2].step_x * (c.*attribute);
        const int32_t step_y = weights[0].step_y * (p.*attribute) +
                               weights[1].step_y * (q.*attribute) +
                               weights[2].step_y * (c.*attribute);
        const int64_t slope_x = fixedSlope(step_x, area), slope_y = fixedSlope(step_y, area);
        plane.origin +=
            lanePart(fixedStart(first.*attribute) - first.x * slope_x - first.y * slope_y, lane);
        plane.step_x += lanePart(slope_x, lane);
        plane.step_y += lanePart(slope_y, lane);
    };
    if (attributes.gouraud) {
        addLane(t.colour, 0, &RasterVertex::r);
        addLane(t.colour, 1, &RasterVertex::g);
        addLane(t.colour, 2, &RasterVertex::b);
    } else {
        t.colour.origin = lanePart(fixedStart(p.r), 0) + lanePart(fixedStart(p.g), 1) +
                          lanePart(fixedStart(p.b), 2);
    }
    if (attributes.textured) {
        addLane(t.texture, 0, &RasterVertex::u);
        addLane(t.texture, 1, &RasterVertex::v);
    }
    RowSpan spans[VramHeight];
    t.rowSpans(spans);
    PixelPipeline pipeline = makePipeline(attributes);
    if (!attributes.gouraud) skipNeutralModulation(pipeline, p.r, p.g, p.b);
    withVariant(pipeline, [&](auto depth, auto simple) {
        withFlag(attributes.gouraud, [&](auto gouraud) {
            scanTriangle<decltype(depth)::value, decltype(gouraud)::value, decltype(simple)::value>(
                t, spans, pipeline);
        });
    });
}

// ---- Lines, rectangles, fills and copies ------------------------------------------------

void drawLine(bool gouraud) {
    const Gpu& gpu = machine.gpu;
    const uint32_t* words = gpu.command_words;
    const uint32_t end = words[gouraud ? 3 : 2];
    const int32_t x0 = vertexX(words[1]) + gpu.draw_offset_x;
    const int32_t y0 = vertexY(words[1]) + gpu.draw_offset_y;
    const int32_t dx = vertexX(end) + gpu.draw_offset_x - x0;
    const int32_t dy = vertexY(end) + gpu.draw_offset_y - y0;
    const int32_t n = std::max(std::abs(dx), std::abs(dy));
    if (n > 1024) return;
    const uint32_t c0 = words[0], c1 = gouraud ? words[2] : c0;
    // n = 0 draws its single point, whose values do not depend on the steps.
    const int32_t steps = std::max(n, 1);
    // Point i is the pixel nearest to the exact point i / n of the way:
    // x = x0 - floor((n - 2 i dx) / 2n), y = y0 + floor((2 i dy + n) / 2n). An exact half goes
    // toward -x and toward +y whichever way the line runs, so a line and its reverse plot the
    // same pixels.
    const int32_t divisor = 2 * steps;
    QuotientRemainder back = decompose(n, divisor), down = decompose(n, divisor);
    const QuotientRemainder back_step = decompose(-2 * dx, divisor);
    const QuotientRemainder down_step = decompose(2 * dy, divisor);
    uint64_t colour = 0, colour_step = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const int32_t start = colourChannel(c0, channel), finish = colourChannel(c1, channel);
        colour += lanePart(fixedStart(start), channel);
        colour_step += lanePart(fixedSlope(finish - start, steps), channel);
    }
    DrawAttributes attributes;
    attributes.page = static_cast<uint16_t>(gpu.texpage);
    attributes.gouraud = gouraud;
    attributes.semi_transparent = (words[0] >> 25) & 1;
    const PixelPipeline pipeline = makePipeline(attributes);
    const ClipRect clip = drawingArea();
    for (int32_t i = 0; i <= n; ++i) {
        const int32_t x = x0 - back.quotient, y = y0 + down.quotient;
        if (x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom)
            shadePixel<TextureDepth::None>(pipeline, pixelAt(x, y), laneValue(colour, 0),
                                           laneValue(colour, 1), laneValue(colour, 2), 0, 0);
        advance(back, back_step, divisor);
        advance(down, down_step, divisor);
        colour += colour_step;
    }
}

void drawRectangle(uint32_t command) {
    const Gpu& gpu = machine.gpu;
    const uint32_t* words = gpu.command_words;
    const bool textured = command & 0x04;
    const int32_t x = vertexX(words[1]) + gpu.draw_offset_x;
    const int32_t y = vertexY(words[1]) + gpu.draw_offset_y;
    const uint32_t texture = textured ? words[2] : 0;
    const int32_t texture_u = texture & 0xFF, texture_v = (texture >> 8) & 0xFF;
    int32_t width = 0, height = 0;
    switch ((command >> 3) & 3) {
    case 0: {
        const uint32_t size = words[textured ? 3 : 2];
        width = size & 0x3FF;
        height = (size >> 16) & 0x1FF;
        break;
    }
    case 1: width = height = 1; break;
    case 2: width = height = 8; break;
    case 3: width = height = 16; break;
    }
    DrawAttributes attributes;
    attributes.clut = static_cast<uint16_t>(texture >> 16);
    attributes.page = static_cast<uint16_t>(gpu.texpage);
    attributes.textured = textured;
    attributes.semi_transparent = command & 0x02;
    attributes.raw_texture = command & 0x01;
    PixelPipeline pipeline = makePipeline(attributes);
    const uint32_t r = colourChannel(words[0], 0), g = colourChannel(words[0], 1),
                   b = colourChannel(words[0], 2);
    skipNeutralModulation(pipeline, r, g, b);
    // With x-flip the row starts one texel right of U: U + 1, U, U - 1, ... (as the hardware
    // does; the y-flip starts at V itself).
    const bool flip_x = gpu.texpage & (1u << 12);
    const int32_t first_u = flip_x ? texture_u + 1 : texture_u, step_u = flip_x ? -1 : 1;
    const int32_t step_v = (gpu.texpage & (1u << 13)) ? -1 : 1;
    const ClipRect clip = drawingArea();
    const int32_t first_row = std::max(0, clip.top - y),
                  last_row = std::min(height, clip.bottom - y + 1);
    const int32_t first_column = std::max(0, clip.left - x);
    const int32_t last_column = std::min(width, clip.right - x + 1);
    withVariant(pipeline, [&](auto depth, auto simple) {
        for (int32_t i = first_row; i < last_row; ++i) {
            const uint32_t v = (texture_v + step_v * i) & 0xFF;
            uint16_t* target = pixelAt(x + first_column, y + i);
            for (int32_t j = first_column; j < last_column; ++j, ++target) {
                const uint32_t u = (first_u + step_u * j) & 0xFF;
                shadePixel<decltype(depth)::value, decltype(simple)::value>(pipeline, target, r, g,
                                                                            b, u, v);
            }
        }
    });
}

void fillRectangle() {
    Gpu& gpu = machine.gpu;
    const uint32_t* words = gpu.command_words;
    const uint16_t colour = static_cast<uint16_t>(colourChannel(words[0], 0) / 8 |
                                                  (colourChannel(words[0], 1) / 8) << 5 |
                                                  (colourChannel(words[0], 2) / 8) << 10);
    const uint32_t x = words[1] & 0x3F0, y = words[1] >> 16;
    const uint32_t width = ((words[2] & 0x3FF) + 15) & ~15u, height = (words[2] >> 16) & 0x1FF;
    const uint32_t before_wrap = std::min(width, VramWidth - x);
    for (uint32_t i = 0; i < height; ++i) {
        uint16_t* row = gpu.vram + ((y + i) % VramHeight) * VramWidth;
        std::fill_n(row + x, before_wrap, colour);
        std::fill_n(row, width - before_wrap, colour); // the part past x = 1023 wraps to 0
    }
}

void copyVramRectangle() {
    Gpu& gpu = machine.gpu;
    const uint32_t* words = gpu.command_words;
    const uint32_t source_x = words[1] & 0x3FF, source_y = words[1] >> 16;
    const uint32_t target_x = words[2] & 0x3FF, target_y = words[2] >> 16;
    const uint32_t width = words[3] & 0x3FF ? words[3] & 0x3FF : VramWidth;
    const uint32_t height = (words[3] >> 16) & 0x1FF ? (words[3] >> 16) & 0x1FF : VramHeight;
    // Pixel by pixel in order, each read just before it is written, as overlapping copies need.
    for (uint32_t i = 0; i < height; ++i) {
        const uint16_t* source = gpu.vram + ((source_y + i) % VramHeight) * VramWidth;
        uint16_t* target = gpu.vram + ((target_y + i) % VramHeight) * VramWidth;
        for (uint32_t j = 0; j < width; ++j)
            target[(target_x + j) % VramWidth] = source[(source_x + j) % VramWidth];
    }
}
