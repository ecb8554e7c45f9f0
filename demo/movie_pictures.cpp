// The intro movie's pictures: a glowing background whose colours drift, with rings rippling
// out from the middle and a starfield flying towards the viewer; the title QUILLON in block
// letters grows and rises into place, lands with a flash on the soundtrack's beat, catches a
// shine, and the whole picture fades to the scene's background colour.
//
// The MDEC stream of a frame has about four codes a block to spend at 15 frames a second and
// double speed, so the pictures are smooth where they can be: soft stars, rings of long
// wavelength and letters with exactly antialiased edges.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "demo_disc.h"
#include "demo_media.h"

namespace {

constexpr int Width = MOVIE_WIDTH;
constexpr int Height = MOVIE_HEIGHT;
constexpr double FramesPerSecond = 60.0 / MOVIE_FRAME_VBLANKS;

// The story in frames: the title rises from TitleStart and lands on the soundtrack's fifth
// beat (2.4 s), the shine crosses it, the picture fades out over the last frames.
constexpr double FadeInEnd = 6;
constexpr double TitleStart = 8;
constexpr double TitleLands = 36;
constexpr double FlashFrames = 4;
constexpr double ShineStart = 40;
constexpr double ShineEnd = 54;
constexpr double FadeOutStart = 56;

using Colour = std::array<double, 3>; // red, green, blue, 0-255

// The demo scene's background (its first colour scheme): the movie ends on it.
constexpr Colour SceneBackground = {0, 0, 40};

Colour mix(const Colour& a, const Colour& b, double t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

Colour scaled(const Colour& c, double k) {
    return {c[0] * k, c[1] * k, c[2] * k};
}

double smoothstep(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Hue, saturation and value (0-1) to a colour.
Colour fromHsv(double hue, double saturation, double value) {
    const double h = (hue - std::floor(hue)) * 6;
    const double f = h - std::floor(h);
    const double p = value * (1 - saturation), q = value * (1 - saturation * f),
                 t = value * (1 - saturation * (1 - f));
    const Colour sextants[6] = {{value, t, p}, {q, value, p}, {p, value, t},
                                {p, q, value}, {t, p, value}, {value, p, q}};
    return scaled(sextants[static_cast<int>(h) % 6], 255);
}

// A vertical gradient between two drifting hues, brighter towards the middle, with rings
// rippling outwards.
void drawBackground(std::vector<Colour>& picture, double seconds, double strength) {
    const Colour top = fromHsv(0.72 + 0.04 * std::sin(seconds * 0.9), 0.75, 0.45);
    const Colour bottom = fromHsv(0.93 + 0.05 * std::sin(seconds * 0.7 + 1), 0.8, 0.8);
    for (int y = 0; y < Height; ++y) {
        const Colour row = scaled(mix(top, bottom, (y + 0.5) / Height), strength);
        for (int x = 0; x < Width; ++x) {
            const double dx = x + 0.5 - Width / 2.0, dy = y + 0.5 - Height / 2.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double ring = 0.5 + 0.5 * std::sin(r / 11 - seconds * 5);
            const double glow = std::exp(-r / 170);
            picture[y * Width + x] = scaled(row, 0.55 + 0.45 * glow + 0.25 * ring * glow);
        }
    }
}

// Five by seven block letters, a row a string.
using Glyph = std::array<const char*, 7>;
constexpr Glyph GlyphQ = {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"};
constexpr Glyph GlyphU = {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
constexpr Glyph GlyphI = {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"};
constexpr Glyph GlyphL = {"#....", "#....", "#....", "#....", "#....", "#....", "#####"};
constexpr Glyph GlyphO = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
constexpr Glyph GlyphN = {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"};
constexpr std::array<const Glyph*, 7> Title = {&GlyphQ, &GlyphU, &GlyphI, &GlyphL,
                                               &GlyphL, &GlyphO, &GlyphN};
constexpr int GlyphColumns = 6; // five and a gap
constexpr int TitleColumns = GlyphColumns * Title.size() - 1;
constexpr int TitleRows = 7;
constexpr double TitleCell = 7; // pixels per cell at full size

bool titleCell(int column, int row) {
    if (column < 0 || column >= TitleColumns || row < 0 || row >= TitleRows) return false;
    const int in_glyph = column % GlyphColumns;
    return in_glyph < 5 && (*Title[column / GlyphColumns])[row][in_glyph] == '#';
}

// Where the title is: its top left corner and cell size in pixels.
struct TitlePlace {
    double left, top, cell;
};

// The part of the pixel square at (x, y) that the title's cells cover, 0-1: the exact area,
// so the edges are antialiased at every size.
double titleCoverage(const TitlePlace& place, double x, double y) {
    const double u0 = (x - place.left) / place.cell, u1 = u0 + 1 / place.cell;
    const double v0 = (y - place.top) / place.cell, v1 = v0 + 1 / place.cell;
    double area = 0;
    for (int row = static_cast<int>(std::floor(v0)); row < v1; ++row)
        for (int column = static_cast<int>(std::floor(u0)); column < u1; ++column)
            if (titleCell(column, row))
                area += (std::min(u1, column + 1.0) - std::max(u0, double(column))) *
                        (std::min(v1, row + 1.0) - std::max(v0, double(row)));
    return area * place.cell * place.cell;
}

// Grows from a fifth of its size while rising from below, overshooting a little as it lands,
// then floats gently.
TitlePlace titlePlace(double frame) {
    double size = 1, rise = 0;
    if (frame < TitleLands) {
        const double p = std::clamp((frame - TitleStart) / (TitleLands - TitleStart), 0.0, 1.0);
        const double back =
            1 + 2.2 * std::pow(p - 1, 3) + 1.2 * std::pow(p - 1, 2); // ease out, overshoot
        size = 0.2 + 0.8 * back;
        rise = 90 * (1 - back);
    }
    const double cell = TitleCell * size;
    const double bob = frame > TitleLands ? 2 * std::sin((frame - TitleLands) / 5) : 0;
    return {Width / 2.0 - cell * TitleColumns / 2, Height / 2.0 - cell * TitleRows / 2 + rise + bob,
            cell};
}

// Gold at the top of the letters to orange at the bottom, with a bright diagonal band
// crossing them during the shine.
Colour letterColour(const TitlePlace& place, double x, double y, double frame) {
    const double v = std::clamp((y - place.top) / (place.cell * TitleRows), 0.0, 1.0);
    Colour colour = mix({255, 232, 120}, {255, 120, 30}, v);
    if (frame >= ShineStart && frame <= ShineEnd) {
        const double band =
            -80 + (x + 0.5 * y) - (frame - ShineStart) / (ShineEnd - ShineStart) * 520;
        colour = mix(colour, {255, 255, 255}, 0.8 * std::exp(-band * band / 400));
    }
    return colour;
}

// The title over a soft shadow, within the rows and columns the two can reach.
void drawTitle(std::vector<Colour>& picture, double frame) {
    const TitlePlace place = titlePlace(frame);
    const TitlePlace shadow = {place.left + 3, place.top + 4, place.cell};
    const int left = std::max(0, static_cast<int>(place.left) - 1);
    const int right =
        std::min(Width, static_cast<int>(shadow.left + place.cell * TitleColumns) + 2);
    const int top = std::max(0, static_cast<int>(place.top) - 1);
    const int bottom = std::min(Height, static_cast<int>(shadow.top + place.cell * TitleRows) + 2);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            Colour& c = picture[y * Width + x];
            c = scaled(c, 1 - 0.6 * titleCoverage(shadow, x, y));
            const double cover = titleCoverage(place, x, y);
            if (cover > 0) c = mix(c, letterColour(place, x, y, frame), cover);
        }
}

struct Star {
    double x, y, z; // z from 1 (far) towards 0 (at the viewer)
};

// Stars at fixed pseudo-random places, flying towards the viewer and coming round again.
std::vector<Star> starsAt(double seconds) {
    constexpr int Count = 70;
    constexpr double Speed = 0.3; // depth a second
    std::vector<Star> stars;
    uint32_t seed = 12'345;
    auto next = [&seed] {
        seed = seed * 1'103'515'245u + 12'345u;
        return (seed >> 8) / double(1 << 24);
    };
    for (int i = 0; i < Count; ++i) {
        const double x = next() * 2 - 1, y = next() * 2 - 1, z0 = next();
        const double z = 1 - std::fmod(1 - z0 + Speed * seconds, 0.95);
        stars.push_back({x, y, z});
    }
    return stars;
}

// Each star a soft round spot, larger and brighter as it comes nearer.
void drawStars(std::vector<Colour>& picture, double seconds, double strength) {
    for (const Star& s : starsAt(seconds)) {
        const double sx = Width / 2.0 + s.x / s.z * 70, sy = Height / 2.0 + s.y / s.z * 70;
        const double nearness = 1 - s.z;
        const double radius = 0.8 + 2.2 * nearness;
        const double brightness = std::min(1.0, 0.25 + 1.2 * nearness) * strength;
        const int reach = static_cast<int>(std::ceil(2.5 * radius));
        for (int y = static_cast<int>(sy) - reach; y <= static_cast<int>(sy) + reach; ++y)
            for (int x = static_cast<int>(sx) - reach; x <= static_cast<int>(sx) + reach; ++x) {
                if (x < 0 || x >= Width || y < 0 || y >= Height) continue;
                const double dx = x + 0.5 - sx, dy = y + 0.5 - sy;
                const double spot = brightness * std::exp(-(dx * dx + dy * dy) / (radius * radius));
                Colour& c = picture[y * Width + x];
                c = mix(c, {230, 240, 255}, spot);
            }
    }
}

Rgb toRgb(const Colour& c) {
    auto byte = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    return {byte(c[0]), byte(c[1]), byte(c[2])};
}

} // namespace

RgbPicture drawMovieFrame(uint32_t frame_number) {
    const double frame = frame_number;
    const double seconds = frame / FramesPerSecond;
    std::vector<Colour> picture(Width * Height);
    const double fade_in = smoothstep(frame / FadeInEnd);
    drawBackground(picture, seconds, fade_in);
    drawStars(picture, seconds, fade_in);
    if (frame >= TitleStart) drawTitle(picture, frame);

    const double flash = frame >= TitleLands ? 1 - (frame - TitleLands) / FlashFrames : 0;
    const double fade_out = smoothstep((frame - FadeOutStart) / (MOVIE_FRAMES - 1 - FadeOutStart));
    RgbPicture out{Width, Height, std::vector<Rgb>(picture.size())};
    for (size_t i = 0; i < picture.size(); ++i) {
        Colour c = picture[i];
        if (flash > 0) c = mix(c, {255, 255, 255}, 0.6 * flash);
        out.pixels[i] = toRgb(mix(c, SceneBackground, fade_out));
    }
    return out;
}
