/*
 * Paints antialiased shapes and noise textures into an in-memory float image and encodes it as PNG
 * bytes. A canvas starts fully transparent; each() overwrites every texel, while the shapes work
 * out a coverage per texel and pass it to blend(), so later calls lie over earlier ones. Texel (x,
 * y) is sampled about its centre, (x + 0.5, y + 0.5), with y growing downwards. Colours keep
 * straight alpha throughout and are brought into range only in png(). The noise depends on nothing
 * but coordinates, seeds and call order.
 */
#pragma once

// The small raster canvas of `tessel gen-art`: colours, deterministic noise
// and a few antialiased shapes, written out as PNG by our image writer.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/img/ImageWriter.h"
#include "engine/img/SurfaceFormat.h"
#include "engine/io/ByteArrayOutputStream.h"

namespace genart {

struct Rgba {
    float r, g, b, a;
};

inline Rgba mix(Rgba p, Rgba q, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
}

// Leaves alpha alone. A factor above 1 may push channels past 1, which png() clamps.
inline Rgba shade(Rgba c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }

// A small fixed generator: the art must not change between builds.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed * 2654435761u + 1u) {}
    float next() {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, so the top 24 are used; they fit a
        // float exactly, which keeps the result below 1.
        return float(state >> 8) / float(1u << 24);
    }
};

// Hash noise on integer lattice points, smoothed between them.
inline float lattice(int x, int y, uint32_t seed) {
    // Unsigned arithmetic makes negative coordinates and overflow wrap in a defined way.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

inline float smoothNoise(float x, float y, uint32_t seed) {
    // floor, not a plain cast: -0.5 must give cell -1 and fraction 0.5, not cell 0 and fraction
    // -0.5.
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const float fx = x - float(ix), fy = y - float(iy);
    // The curve is flat at 0 and 1, so cells join without a crease; 0.25 becomes about 0.156.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    const float c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

struct Canvas {
    int width, height;
    std::vector<Rgba> px;
    Canvas(int w, int h) : width(w), height(h), px(size_t(w) * size_t(h), Rgba{0, 0, 0, 0}) {}

    // Row by row, with no bounds check: the caller keeps x and y inside the canvas.
    Rgba& at(int x, int y) { return px[size_t(y) * size_t(width) + size_t(x)]; }
    void each(const std::function<Rgba(int, int, Rgba)>& f) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) at(x, y) = f(x, y, at(x, y));
    }
    // Source-over with a coverage factor.
    void blend(int x, int y, Rgba c, float cover = 1.0f) {
        // Clipping here lets the shapes loop past the canvas edges.
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        const float a = std::clamp(c.a * cover, 0.0f, 1.0f);
        Rgba& d = at(x, y);
        // Dividing by the joint alpha keeps the colour straight: half-opaque paint over a
        // half-opaque texel gives alpha 0.75, with the paint weighing two thirds. At zero there is
        // nothing to divide by, and the texel stays as it was.
        const float oa = a + d.a * (1 - a);
        if (oa <= 0) return;
        d = {(c.r * a + d.r * d.a * (1 - a)) / oa, (c.g * a + d.g * d.a * (1 - a)) / oa,
             (c.b * a + d.b * d.a * (1 - a)) / oa, oa};
    }
    // A disc with a soft one-texel rim.
    void disc(float cx, float cy, float r, Rgba c) {
        for (int y = int(cy - r - 1); y <= int(cy + r + 1); ++y)
            for (int x = int(cx - r - 1); x <= int(cx + r + 1); ++x) {
                const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
                // Full cover up to r - 0.5 from the centre, half at r, none from r + 0.5.
                blend(x, y, c, std::clamp(r - d + 0.5f, 0.0f, 1.0f));
            }
    }
    // A polygon (even-odd rule), each texel covered as much as its 4 x 4
    // samples fall inside.
    void polygon(const std::vector<float>& xs, const std::vector<float>& ys, Rgba c) {
        // ys must be at least as long as xs. The last point joins the first.
        const size_t n = xs.size();
        auto inside = [&](float x, float y) {
            bool in = false;
            for (size_t i = 0, j = n - 1; i < n; j = i++) {
                // A level edge never counts as crossing, so the division below cannot be by zero.
                const bool crosses = (ys[i] > y) != (ys[j] > y);
                if (crosses && x < (xs[j] - xs[i]) * (y - ys[i]) / (ys[j] - ys[i]) + xs[i]) in = !in;
            }
            return in;
        };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int hits = 0;
                // Sample 6 is column 2, row 1, at offset (0.625, 0.375).
                for (int s = 0; s < 16; ++s)
                    hits += inside(float(x) + (float(s % 4) + 0.5f) / 4, float(y) + (float(s / 4) + 0.5f) / 4);
                blend(x, y, c, float(hits) / 16);
            }
    }
    // A line of width w from (x0, y0) to (x1, y1).
    void line(float x0, float y0, float x1, float y1, float w, Rgba c) {
        // The lower bound keeps a line of no length from dividing by zero; it becomes a dot.
        const float len = std::max(1e-3f, std::hypot(x1 - x0, y1 - y0));
        for (int y = int(std::min(y0, y1) - w - 1); y <= int(std::max(y0, y1) + w + 1); ++y)
            for (int x = int(std::min(x0, x1) - w - 1); x <= int(std::max(x0, x1) + w + 1); ++x) {
                const float px0 = float(x) + 0.5f - x0, py0 = float(y) + 0.5f - y0;
                // Clamping to the segment measures distance from its nearest end beyond it, which
                // rounds the caps.
                const float t = std::clamp((px0 * (x1 - x0) + py0 * (y1 - y0)) / (len * len), 0.0f, 1.0f);
                const float d = std::hypot(px0 - t * (x1 - x0), py0 - t * (y1 - y0));
                blend(x, y, c, std::clamp(w / 2 - d + 0.5f, 0.0f, 1.0f));
            }
    }
    // A rounded rectangle (corner radius r), each texel covered as much as
    // it lies inside; colour gives the paint at a texel.
    void roundRect(float x, float y, float w, float h, float r, const std::function<Rgba(int, int)>& colour) {
        const float cx = x + w / 2, cy = y + h / 2;
        // Clipped here as well as in blend(), so colour is only asked about texels on the canvas.
        for (int py = std::max(0, int(y) - 1); py < std::min(height, int(y + h) + 2); ++py)
            for (int px = std::max(0, int(x) - 1); px < std::min(width, int(x + w) + 2); ++px) {
                // Symmetry folds the box into one quadrant, measured from the corner circle's
                // centre. r should not exceed half the shorter side.
                const float qx = std::abs(float(px) + 0.5f - cx) - (w / 2 - r);
                const float qy = std::abs(float(py) + 0.5f - cy) - (h / 2 - r);
                // Signed distance to the edge, negative inside: the first term serves the corners,
                // the second the straight sides and the middle.
                const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) +
                                      std::min(std::max(qx, qy), 0.0f) - r;
                const float cover = std::clamp(0.5f - outside, 0.0f, 1.0f);
                if (cover > 0) blend(px, py, colour(px, py), cover);
            }
    }
    void roundRect(float x, float y, float w, float h, float r, Rgba c) {
        roundRect(x, y, w, h, r, [c](int, int) { return c; });
    }
    // A ring of width w round (cx, cy), r its middle radius.
    void ring(float cx, float cy, float r, float w, Rgba c) {
        for (int y = int(cy - r - w - 1); y <= int(cy + r + w + 1); ++y)
            for (int x = int(cx - r - w - 1); x <= int(cx + r + w + 1); ++x) {
                const float d = std::abs(std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy) - r);
                blend(x, y, c, std::clamp(w / 2 - d + 0.5f, 0.0f, 1.0f));
            }
    }
    // One pass over the texels blends each corner once, so a translucent colour does not darken
    // there.
    void frame(int inset, Rgba c) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (x < inset || y < inset || x >= width - inset || y >= height - inset) blend(x, y, c);
    }

    std::string png() const {
        std::vector<uint8_t> bytes(px.size() * 4);
        for (size_t i = 0; i < px.size(); ++i) {
            const Rgba& c = px[i];
            // Without the clamp, 1.15 would become 293 and wrap to 37 in a byte. The order R, G,
            // B, A must agree with the format given to writePNG.
            bytes[i * 4 + 0] = uint8_t(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255));
            bytes[i * 4 + 1] = uint8_t(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255));
            bytes[i * 4 + 2] = uint8_t(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255));
            bytes[i * 4 + 3] = uint8_t(std::lround(std::clamp(c.a, 0.0f, 1.0f) * 255));
        }
        lang::Ptr<io::ByteArrayOutputStream> out(new io::ByteArrayOutputStream());
        img::ImageWriter::writePNG(*out, bytes.data(), width, height, img::SurfaceFormat::A8B8G8R8);
        // Built from a range because PNG data contains zero bytes.
        return std::string(out->getBuffer()->begin(), out->getBuffer()->end());
    }
};

}  // namespace genart
