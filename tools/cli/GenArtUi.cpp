// The cloud views' artwork for `tessel gen-art ui`: flat faces with a soft
// gloss, drawn at the sizes the views show them, so that they are drawn
// texel for texel where the views do not stretch them.
#include "tools/cli/GenArtUi.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <tuple>

#include "tools/cli/FileOutput.h"
#include "tools/cli/GenArtCanvas.h"

namespace genart {
namespace {

namespace fs = std::filesystem;

// The login views' colours (their built-in arrangements use the same ones
// where an image is missing).
const Rgba NAVY{0.133f, 0.196f, 0.290f, 1};
const Rgba GREEN{0.180f, 0.545f, 0.341f, 1};
const Rgba BLUE{0.239f, 0.435f, 0.714f, 1};
const Rgba RED{0.816f, 0.204f, 0.173f, 1};
const Rgba WHITE{1, 1, 1, 1};

// How much darker a pressed face is.
constexpr float PRESSED = 0.68f;

// A button's face: a rounded body lit from the top with a darker lower rim;
// pressed, the whole face is darker and its light comes from below, as if it
// were pushed in.
Canvas face(int w, int h, float radius, Rgba base, bool pressed) {
    Canvas c(w, h);
    const Rgba body = pressed ? shade(base, PRESSED) : base;
    const float fh = float(h);
    c.roundRect(0, 0, float(w), fh, radius, shade(body, 0.62f));
    c.roundRect(0, 0, float(w), fh - 2, radius, [&](int, int y) {
        const float t = float(y) / fh;
        return pressed ? mix(shade(body, 0.9f), body, t) : mix(shade(body, 1.22f), body, t);
    });
    if (!pressed) c.roundRect(2, 1, float(w) - 4, fh * 0.45f, std::max(1.0f, radius - 2), Rgba{1, 1, 1, 0.10f});
    return c;
}

// The login views' panel: stretched with caps of 16 (the middle texels of
// each side are flat so that stretching keeps them).
Canvas panel() {
    Canvas c(48, 48);
    c.roundRect(0, 0, 48, 48, 12, Rgba{0.80f, 0.86f, 0.96f, 0.55f});
    c.roundRect(2, 2, 44, 44, 10, NAVY);
    return c;
}

// A text field's skin: one rounded box of which a piece is cut (the left
// end, the stretched middle or the right end).
Canvas field(int w, int h, float left, float boxWidth, bool error) {
    Canvas c(w, h);
    const Rgba border = error ? RED : Rgba{0.55f, 0.60f, 0.68f, 1};
    const Rgba fill = error ? Rgba{1.0f, 0.92f, 0.92f, 1} : Rgba{0.97f, 0.98f, 1.0f, 1};
    c.roundRect(left, 0, boxWidth, float(h), 6, border);
    c.roundRect(left + 2, 2, boxWidth - 4, float(h) - 4, 4, fill);
    return c;
}

// A date field: the box with a small triangle at its right (pointing down
// while the wheel is shut, up while it is open).
Canvas dateField(const std::string& state) {
    const int w = 80, h = 36;
    Canvas c(w, h);
    const bool error = state == "error", open = state == "open";
    const Rgba border = error ? RED : open ? BLUE : Rgba{0.55f, 0.60f, 0.68f, 1};
    const Rgba fill = error ? Rgba{1.0f, 0.92f, 0.92f, 1} : open ? Rgba{0.90f, 0.94f, 1.0f, 1} : Rgba{0.97f, 0.98f, 1.0f, 1};
    c.roundRect(0, 0, float(w), float(h), 6, border);
    c.roundRect(2, 2, float(w) - 4, float(h) - 4, 4, fill);
    const float x = float(w) - 14, y = float(h) / 2;
    const Rgba ink = error ? RED : Rgba{0.35f, 0.40f, 0.50f, 1};
    if (open) c.polygon({x - 6, x + 6, x}, {y + 3, y + 3, y - 4}, ink);
    else c.polygon({x - 6, x + 6, x}, {y - 3, y - 3, y + 4}, ink);
    return c;
}

Canvas radio(bool on) {
    Canvas c(26, 26);
    c.disc(13, 13, 12, Rgba{0.55f, 0.60f, 0.68f, 1});
    c.disc(13, 13, 10, WHITE);
    if (on) c.disc(13, 13, 6, GREEN);
    return c;
}

// The error bubble: stretched with caps of 40 and 20, it hangs below the
// error icon, its pointer under the icon (which ends 8 points short of the
// bubble's right edge).
Canvas errorPopup() {
    const int w = 96, h = 48;
    Canvas c(w, h);
    const Rgba body{0.70f, 0.12f, 0.12f, 0.95f};
    const float tip = float(w) - 20;
    c.polygon({tip - 7, tip, tip + 7}, {9, 0, 9}, body);
    c.roundRect(0, 8, float(w), float(h) - 8, 8, body);
    return c;
}

// The bubble beside its icon: the tip on the left, in the top cap (18
// down), so that it stays at the icon's middle however the bubble grows.
Canvas errorPopupSide() {
    const int w = 96, h = 48;
    Canvas c(w, h);
    const Rgba body{0.70f, 0.12f, 0.12f, 0.95f};
    c.polygon({9, 0, 9}, {11, 18, 25}, body);
    c.roundRect(8, 0, float(w) - 8, float(h), 8, body);
    return c;
}

// One frame of the busy dots: six dots in a row, the one of this frame
// bright and large, the two before it fading behind it, so that the frames
// in turn run a light along the row.
Canvas busyDots(int frame) {
    Canvas c(96, 24);
    for (int i = 0; i < 6; ++i) {
        const int behind = (frame - i + 6) % 6;  // 0: the head
        const float r = behind == 0 ? 5.5f : behind == 1 ? 4.5f : behind == 2 ? 4.0f : 3.5f;
        const float a = behind == 0 ? 1.0f : behind == 1 ? 0.6f : behind == 2 ? 0.38f : 0.18f;
        c.disc(8 + 16 * float(i), 12, r, Rgba{1, 1, 1, a});
    }
    return c;
}

// An arrow from (x0, y0) to (x1, y1) with a head of size s.
void arrow(Canvas& c, float x0, float y0, float x1, float y1, float width, float s, Rgba ink) {
    const float len = std::hypot(x1 - x0, y1 - y0), ux = (x1 - x0) / len, uy = (y1 - y0) / len;
    c.line(x0, y0, x1 - ux * s * 0.8f, y1 - uy * s * 0.8f, width, ink);
    c.polygon({x1, x1 - ux * s - uy * s * 0.7f, x1 - ux * s + uy * s * 0.7f},
              {y1, y1 - uy * s + ux * s * 0.7f, y1 - uy * s - ux * s * 0.7f}, ink);
}

void cloudShape(Canvas& c, float x, float y, float s, Rgba colour) {
    c.disc(x - 22 * s, y + 6 * s, 16 * s, colour);
    c.disc(x, y - 4 * s, 24 * s, colour);
    c.disc(x + 24 * s, y + 4 * s, 18 * s, colour);
    c.roundRect(x - 38 * s, y + 4 * s, 80 * s, 18 * s, 9 * s, colour);
}

// The help pages' pictures, 160 by 120.
Canvas helpSaveOnline() {
    Canvas c(160, 120);
    cloudShape(c, 80, 50, 1.2f, Rgba{0.92f, 0.95f, 1.0f, 1});
    arrow(c, 80, 100, 80, 44, 8, 16, GREEN);
    return c;
}

Canvas helpSync() {
    Canvas c(160, 120);
    const Rgba body{0.85f, 0.88f, 0.95f, 1}, screen{0.25f, 0.42f, 0.66f, 1};
    c.roundRect(14, 22, 44, 76, 6, body);
    c.roundRect(18, 30, 36, 58, 2, screen);
    c.roundRect(98, 30, 52, 70, 6, body);
    c.roundRect(103, 36, 42, 56, 2, screen);
    arrow(c, 62, 48, 94, 48, 5, 10, GREEN);
    arrow(c, 94, 76, 62, 76, 5, 10, GREEN);
    return c;
}

Canvas helpPowerup() {
    Canvas c(160, 120);
    c.disc(80, 60, 50, Rgba{1.0f, 0.82f, 0.15f, 0.25f});
    std::vector<float> xs, ys;
    for (int i = 0; i < 10; ++i) {
        const float a = -1.5708f + float(i) * 0.62832f, r = (i % 2) ? 18.0f : 42.0f;
        xs.push_back(80 + r * std::cos(a));
        ys.push_back(62 + r * std::sin(a));
    }
    c.polygon(xs, ys, Rgba{1.0f, 0.82f, 0.15f, 1});
    return c;
}

// --- the ads and the channel ------------------------------------------------

enum class Sign { Close, Skip, Back, Forward, Refresh, Open, Share, Go };

// A sign in ink, centred in a box of side s at (x, y).
void sign(Canvas& c, Sign what, float x, float y, float s, Rgba ink) {
    const float cx = x + s / 2, cy = y + s / 2, k = s / 30;  // drawn for a box of 30
    switch (what) {
        case Sign::Close:
            c.line(cx - 7 * k, cy - 7 * k, cx + 7 * k, cy + 7 * k, 3.2f * k, ink);
            c.line(cx + 7 * k, cy - 7 * k, cx - 7 * k, cy + 7 * k, 3.2f * k, ink);
            break;
        case Sign::Skip:
            for (float dx : {-7.0f, 1.0f})
                c.polygon({cx + dx * k, cx + (dx + 7) * k, cx + dx * k}, {cy - 7 * k, cy, cy + 7 * k}, ink);
            break;
        case Sign::Back:
            c.polygon({cx + 5 * k, cx - 6 * k, cx + 5 * k}, {cy - 8 * k, cy, cy + 8 * k}, ink);
            break;
        case Sign::Forward:
            c.polygon({cx - 5 * k, cx + 6 * k, cx - 5 * k}, {cy - 8 * k, cy, cy + 8 * k}, ink);
            break;
        case Sign::Refresh: {
            // Most of a ring, and a head at its end.
            const float r = 8 * k, start = -1.2f, end = start + 4.9f;
            for (int i = 0; i < 49; ++i) {
                const float a0 = start + float(i) * 0.1f, a1 = a0 + 0.1f;
                c.line(cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1),
                       2.6f * k, ink);
            }
            const float ex = cx + r * std::cos(end), ey = cy + r * std::sin(end);
            const float tx = -std::sin(end), ty = std::cos(end), nx = std::cos(end), ny = std::sin(end);
            c.polygon({ex + 5 * k * tx, ex + 4.5f * k * nx - k * tx, ex - 4.5f * k * nx - k * tx},
                      {ey + 5 * k * ty, ey + 4.5f * k * ny - k * ty, ey - 4.5f * k * ny - k * ty}, ink);
            break;
        }
        case Sign::Open:
            // A box with an arrow leaving it at the top right.
            c.line(cx - 8 * k, cy - 4 * k, cx - 8 * k, cy + 8 * k, 2.4f * k, ink);
            c.line(cx - 8 * k, cy + 8 * k, cx + 4 * k, cy + 8 * k, 2.4f * k, ink);
            c.line(cx + 4 * k, cy + 8 * k, cx + 4 * k, cy + 2 * k, 2.4f * k, ink);
            c.line(cx - 8 * k, cy - 4 * k, cx - 2 * k, cy - 4 * k, 2.4f * k, ink);
            arrow(c, cx - 3 * k, cy + 3 * k, cx + 9 * k, cy - 9 * k, 2.4f * k, 6 * k, ink);
            break;
        case Sign::Share:
            c.line(cx - 6 * k, cy, cx + 6 * k, cy - 7 * k, 2.2f * k, ink);
            c.line(cx - 6 * k, cy, cx + 6 * k, cy + 7 * k, 2.2f * k, ink);
            c.disc(cx - 6 * k, cy, 3.6f * k, ink);
            c.disc(cx + 6 * k, cy - 7 * k, 3.6f * k, ink);
            c.disc(cx + 6 * k, cy + 7 * k, 3.6f * k, ink);
            break;
        case Sign::Go:
            arrow(c, cx - 9 * k, cy, cx + 9 * k, cy, 3.4f * k, 8 * k, ink);
            break;
    }
}

// A round control over a video or a page: a dark translucent disc with a
// light ring and the sign; pressed, the disc is darker and the sign grey.
Canvas roundControl(int size, Sign what, bool pressed) {
    Canvas c(size, size);
    const float s = float(size), r = s / 2 - 1;
    c.disc(s / 2, s / 2, r, Rgba{0, 0, 0, pressed ? 0.80f : 0.55f});
    c.ring(s / 2, s / 2, r - s * 0.05f, s * 0.07f, pressed ? Rgba{0.55f, 0.55f, 0.55f, 1} : Rgba{1, 1, 1, 0.95f});
    sign(c, what, s * 0.15f, s * 0.15f, s * 0.7f, pressed ? Rgba{0.58f, 0.58f, 0.58f, 1} : WHITE);
    return c;
}

// A button of the in-app browser's black toolbar: the sign alone, light;
// pressed, grey and a little sunk.
Canvas toolbarButton(Sign what, bool pressed) {
    Canvas c(30, 30);
    if (pressed) sign(c, what, 1.5f, 1.5f, 28, Rgba{0.50f, 0.50f, 0.53f, 1});
    else sign(c, what, 0, 0, 30, Rgba{0.93f, 0.93f, 0.95f, 1});
    return c;
}

// The link button of a video ad (65 by 50 points): a face with an arrow.
Canvas goButton(bool pressed) {
    Canvas c = face(65, 50, 10, BLUE, pressed);
    sign(c, Sign::Go, 17.5f, 10, 30, pressed ? Rgba{0.75f, 0.75f, 0.78f, 1} : WHITE);
    return c;
}

Canvas timerPlate() {
    Canvas c(40, 24);
    c.roundRect(0, 0, 40, 24, 6, Rgba{0, 0, 0, 0.55f});
    return c;
}

// --- the age gate ---------------------------------------------------------
// Sized so that the gate's layout (which takes its sizes from these images)
// fits its parts into the panel: the title at 114, then the date row, the
// gender row, the done button and the two links end above 300.

const Rgba AMBER{0.941f, 0.659f, 0.157f, 1};

// The panel, 320 by 300: a framed card whose top holds a calendar leaf with
// a candle (the title is drawn below it, from 114 down).
Canvas ageGatePanel() {
    Canvas c(320, 300);
    c.roundRect(0, 0, 320, 300, 14, Rgba{0.80f, 0.86f, 0.96f, 0.55f});
    c.roundRect(2, 2, 316, 296, 12, NAVY);
    c.roundRect(2, 2, 316, 104, 12, [](int, int y) { return mix(Rgba{0.20f, 0.29f, 0.42f, 1}, NAVY, float(y) / 104); });
    // The leaf: a white page under a red band with two rings.
    c.roundRect(126, 26, 68, 66, 8, Rgba{0, 0, 0, 0.25f});
    c.roundRect(124, 22, 68, 66, 8, WHITE);
    c.roundRect(124, 22, 68, 20, 8, RED);
    c.roundRect(124, 32, 68, 10, 0, RED);
    for (float x : {142.0f, 174.0f}) c.roundRect(x - 3, 16, 6, 14, 3, Rgba{0.75f, 0.78f, 0.84f, 1});
    // A cake on the page: its body, its icing and one candle with a flame.
    c.roundRect(140, 62, 36, 20, 4, Rgba{0.93f, 0.62f, 0.72f, 1});
    c.roundRect(140, 62, 36, 6, 3, Rgba{1, 0.95f, 0.97f, 1});
    c.roundRect(156, 50, 4, 12, 1, BLUE);
    c.disc(158, 46, 3.2f, AMBER);
    return c;
}

// A date button, 80 by 26: a light field with a small down triangle in the
// 20 points its title leaves free on the right.
Canvas ageGateDateButton() {
    const int w = 80, h = 26;
    Canvas c(w, h);
    c.roundRect(0, 0, float(w), float(h), 5, Rgba{0.55f, 0.60f, 0.68f, 1});
    c.roundRect(1.5f, 1.5f, float(w) - 3, float(h) - 3, 4, Rgba{0.97f, 0.98f, 1.0f, 1});
    const float x = float(w) - 11, y = float(h) / 2;
    c.polygon({x - 5, x + 5, x}, {y - 2.5f, y - 2.5f, y + 3.5f}, Rgba{0.35f, 0.40f, 0.50f, 1});
    return c;
}

// The close mark, 18 by 18 (the gate pins it to the top right of its
// 30-point button).
Canvas ageGateClose() {
    Canvas c(18, 18);
    c.disc(9, 9, 8.5f, Rgba{0.85f, 0.88f, 0.95f, 1});
    c.disc(9, 9, 7, Rgba{0.30f, 0.36f, 0.48f, 1});
    c.line(5.5f, 5.5f, 12.5f, 12.5f, 2, WHITE);
    c.line(12.5f, 5.5f, 5.5f, 12.5f, 2, WHITE);
    return c;
}

Canvas ageGateRadio(bool on) {
    Canvas c(14, 14);
    c.disc(7, 7, 6.8f, Rgba{0.70f, 0.74f, 0.82f, 1});
    c.disc(7, 7, 5.4f, WHITE);
    if (on) c.disc(7, 7, 3.4f, GREEN);
    return c;
}

// --- the sharing card ------------------------------------------------------
// The card is 400 by 250 (its picture's frame at 50, 40, 90 by 152; the
// text box and the service row to its right); the share and cancel buttons
// sit on its lower corners, a quarter of them outside it.

Canvas sharingCard() {
    Canvas c(400, 250);
    c.roundRect(0, 0, 400, 250, 16, Rgba{0.80f, 0.86f, 0.96f, 0.55f});
    c.roundRect(2, 2, 396, 246, 14, Rgba{0.17f, 0.17f, 0.19f, 1});
    // The title's band, and a frame round the item's picture.
    c.roundRect(2, 2, 396, 46, 14, [](int, int y) {
        return mix(Rgba{0.28f, 0.33f, 0.42f, 1}, Rgba{0.17f, 0.17f, 0.19f, 1}, float(y) / 46);
    });
    c.roundRect(46, 36, 98, 160, 6, Rgba{0.35f, 0.36f, 0.40f, 1});
    return c;
}

Canvas sharingPencil() {
    Canvas c(12, 12);
    c.line(3, 9, 9.5f, 2.5f, 2.6f, AMBER);
    c.polygon({1, 4.2f, 1.8f}, {11, 10.2f, 7.8f}, Rgba{0.30f, 0.30f, 0.30f, 1});
    c.line(8.6f, 1.6f, 10.4f, 3.4f, 2.6f, RED);
    return c;
}

// The share (a tick on green, 40) and cancel (a cross on red, 32) buttons.
Canvas sharingControl(int size, bool tick, bool pressed) {
    Canvas c(size, size);
    const float s = float(size), k = s / 40;
    const Rgba base = tick ? GREEN : RED;
    const Rgba body = pressed ? shade(base, PRESSED) : base;
    c.disc(s / 2, s / 2, s / 2 - 0.5f, Rgba{1, 1, 1, pressed ? 0.55f : 0.9f});
    c.disc(s / 2, s / 2, s / 2 - 2.5f * k, body);
    const Rgba ink = pressed ? Rgba{0.72f, 0.72f, 0.72f, 1} : WHITE;
    if (tick) {
        c.line(11 * k, 21 * k, 17 * k, 27 * k, 4 * k, ink);
        c.line(17 * k, 27 * k, 29 * k, 13 * k, 4 * k, ink);
    } else {
        c.line(13 * k, 13 * k, 27 * k, 27 * k, 4 * k, ink);
        c.line(27 * k, 13 * k, 13 * k, 27 * k, 4 * k, ink);
    }
    return c;
}

// A network's button, 37 by 37: a rounded tile in the network's colour with
// a speech bubble holding its number of dots; logged out, the tile is grey.
Canvas sharingService(Rgba colour, int dots, bool enabled) {
    Canvas c(37, 37);
    const Rgba tile = enabled ? colour : Rgba{0.50f, 0.50f, 0.52f, 1};
    c.roundRect(0, 0, 37, 37, 8, shade(tile, 0.7f));
    c.roundRect(0, 0, 37, 35, 8, tile);
    const Rgba bubble = enabled ? WHITE : Rgba{0.78f, 0.78f, 0.80f, 1};
    c.roundRect(7, 8, 23, 15, 6, bubble);
    c.polygon({12, 18, 11}, {21, 21, 28}, bubble);
    for (int i = 0; i < dots; ++i) {
        const float x = 18.5f - float(dots - 1) * 3.5f + float(i) * 7;
        c.disc(x, 15.5f, 2, tile);
    }
    return c;
}

// --- the channel's age ratings ----------------------------------------------

// A digit or "S" drawn with strokes in a cell of w by h at (x, y).
void glyph(Canvas& c, char g, float x, float y, float w, float h, float stroke, Rgba ink) {
    const float l = x, r = x + w, t = y, m = y + h / 2, b = y + h;
    auto seg = [&](float x0, float y0, float x1, float y1) { c.line(x0, y0, x1, y1, stroke, ink); };
    switch (g) {
        case '1':
            seg(l + w * 0.2f, t + h * 0.2f, l + w * 0.6f, t);
            seg(l + w * 0.6f, t, l + w * 0.6f, b);
            break;
        case '2':
            seg(l, t, r, t), seg(r, t, r, m), seg(r, m, l, m), seg(l, m, l, b), seg(l, b, r, b);
            break;
        case '6':
            seg(r, t, l, t), seg(l, t, l, b), seg(l, b, r, b), seg(r, b, r, m), seg(r, m, l, m);
            break;
        case '7':
            seg(l, t, r, t), seg(r, t, l + w * 0.35f, b);
            break;
        case '8':
            seg(l, t, r, t), seg(l, m, r, m), seg(l, b, r, b), seg(l, t, l, b), seg(r, t, r, b);
            break;
        case 'S':
            seg(r, t, l, t), seg(l, t, l, m), seg(l, m, r, m), seg(r, m, r, b), seg(r, b, l, b);
            break;
        default:
            break;
    }
}

// A rating badge, 40 by 40: a disc in the rating's colour with a light rim
// and its age (or "S", for all ages) in white.
Canvas ageBadge(const std::string& label, Rgba colour) {
    Canvas c(40, 40);
    c.disc(20, 20, 19.5f, Rgba{0, 0, 0, 0.35f});
    c.disc(20, 20, 18, WHITE);
    c.disc(20, 20, 15.5f, colour);
    const float gw = label.size() > 1 ? 8.0f : 10.0f, gap = 4, h = 14;
    const float total = float(label.size()) * gw + float(label.size() - 1) * gap;
    float x = 20 - total / 2;
    for (char g : label) {
        glyph(c, g, x, 20 - h / 2, gw, h, 2.8f, WHITE);
        x += gw + gap;
    }
    return c;
}

struct Out {
    fs::path root;
    std::vector<std::string> written;
    void put(const std::string& file, const Canvas& c) {
        const std::string bytes = c.png();
        cli::writeFileAtomically((root / file).string(), bytes.data(), bytes.size());
        written.push_back(file);
    }
};

void makeFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder))
        throw std::runtime_error("ui: cannot make the folder " + folder.string() + ": " +
                                 (error ? error.message() : "a file of that name is in the way"));
}

}  // namespace

int uiArt(const std::vector<std::string>& rest) {
    if (rest.size() != 1) throw std::invalid_argument("ui wants OUTDIR");
    Out out{rest[0], {}};
    for (const char* folder : {"identity", "agequery", "socialnetwork", "ads", "channel"})
        makeFolder(out.root / folder);

    // The login views (their interface files and controller name these).
    out.put("identity/plumfrost_panel.png", panel());
    for (bool down : {false, true}) {
        const std::string d = down ? "_down" : "";
        out.put("identity/button_ok" + d + ".png", face(100, 40, 8, GREEN, down));
        out.put("identity/plumfrost_button_wide" + d + ".png", face(272, 40, 8, GREEN, down));
        out.put("identity/plumfrost_button_back" + d + ".png", face(100, 40, 8, BLUE, down));
        out.put("identity/plumfrost_button_next" + d + ".png", face(96, 40, 8, GREEN, down));
        out.put("identity/plumfrost_corner_button" + d + ".png", face(30, 30, 15, BLUE, down));
        out.put("identity/plumfrost_error_icon" + d + ".png", face(24, 24, 12, RED, down));
        out.put("identity/plumfrost_info_icon" + d + ".png", face(24, 24, 12, BLUE, down));
    }
    for (bool error : {false, true}) {
        const std::string base = error ? "identity/plumfrost_textbox_error" : "identity/plumfrost_textbox";
        out.put(base + ".png", field(16, 36, -16, 48, error));
        out.put(base + "_left.png", field(8, 36, 0, 24, error));
        out.put(base + "_right.png", field(8, 36, -16, 24, error));
    }
    out.put("identity/plumfrost_datemonthyear_button.png", dateField("normal"));
    out.put("identity/plumfrost_datemonthyear_button_up.png", dateField("open"));
    out.put("identity/plumfrost_datemonthyear_button_error.png", dateField("error"));
    out.put("identity/plumfrost_gender_button_on.png", radio(true));
    out.put("identity/plumfrost_gender_button_off.png", radio(false));
    out.put("identity/error_popup_one_row.png", errorPopup());
    out.put("identity/error_popup_side.png", errorPopupSide());
    for (int i = 0; i < 6; ++i) out.put("identity/dot-" + std::to_string(i + 1) + ".png", busyDots(i));
    out.put("identity/save_online.png", helpSaveOnline());
    out.put("identity/pl_help_sync.png", helpSync());
    out.put("identity/powerup_help.png", helpPowerup());

    // The age gate (its controller names these).
    out.put("agequery/agequery_background.png", ageGatePanel());
    out.put("agequery/agequery_dmy_button.png", ageGateDateButton());
    out.put("agequery/agequery_done_button.png", face(110, 32, 8, AMBER, false));
    out.put("agequery/agequery_done_button_down.png", face(110, 32, 8, AMBER, true));
    out.put("agequery/agequery_close_button.png", ageGateClose());
    out.put("agequery/agequery_radio_button_off.png", ageGateRadio(false));
    out.put("agequery/agequery_radio_button_on.png", ageGateRadio(true));

    // The sharing card: the card, its pencil, its share and cancel buttons,
    // and a button for each network it offers.
    out.put("socialnetwork/dialog_bg.png", sharingCard());
    out.put("socialnetwork/pencil.png", sharingPencil());
    out.put("socialnetwork/check_normal_state.png", sharingControl(40, true, false));
    out.put("socialnetwork/check_press_state.png", sharingControl(40, true, true));
    out.put("socialnetwork/close_normal_state.png", sharingControl(32, false, false));
    out.put("socialnetwork/close_press_state.png", sharingControl(32, false, true));
    const std::tuple<const char*, Rgba, int> networks[] = {{"facebook", Rgba{0.23f, 0.35f, 0.60f, 1}, 1},
                                                           {"twitter", Rgba{0.20f, 0.62f, 0.86f, 1}, 2},
                                                           {"weibo", Rgba{0.85f, 0.30f, 0.20f, 1}, 3}};
    for (const auto& [name, colour, dots] : networks) {
        out.put(std::string("socialnetwork/") + name + ".png", sharingService(colour, dots, true));
        out.put(std::string("socialnetwork/") + name + "_disabled.png", sharingService(colour, dots, false));
    }

    // The ads: the video ad's overlay, the web ad's close face, the
    // in-app browser's toolbar.
    for (bool down : {false, true}) {
        const std::string d = down ? "_down" : "";
        out.put("ads/ads_close" + d + ".png", roundControl(48, Sign::Close, down));
        out.put("ads/ads_skip" + d + ".png", roundControl(48, Sign::Skip, down));
        out.put("ads/ads_gotobutton" + d + ".png", goButton(down));
        const std::pair<const char*, Sign> browser[] = {{"back", Sign::Close},       {"refresh", Sign::Refresh},
                                                        {"backward", Sign::Back},    {"forward", Sign::Forward},
                                                        {"open_in_browser", Sign::Open}};
        for (const auto& [name, what] : browser)
            out.put(std::string("ads/ads_browser_") + name + d + ".png", toolbarButton(what, down));
    }
    out.put("ads/ads_progressbar_timer_bg.png", timerPlate());

    // The channel's video player: its close button and the share button.
    out.put("channel/close.png", roundControl(44, Sign::Close, false));
    out.put("channel/close_press.png", roundControl(44, Sign::Close, true));
    out.put("channel/share_vid_player.png", roundControl(56, Sign::Share, false));
    // The age ratings the player shows over a video's first seconds; an
    // unknown rating has no badge.
    const std::tuple<const char*, const char*, Rgba> ratings[] = {
        {"s", "S", Rgba{0.18f, 0.60f, 0.25f, 1}},    {"7", "7", Rgba{0.25f, 0.55f, 0.80f, 1}},
        {"12", "12", Rgba{0.90f, 0.62f, 0.10f, 1}}, {"16", "16", Rgba{0.88f, 0.38f, 0.12f, 1}},
        {"18", "18", Rgba{0.80f, 0.12f, 0.12f, 1}}};
    for (const auto& [file, label, colour] : ratings)
        out.put(std::string("channel/age_rate_") + file + ".png", ageBadge(label, colour));

    std::printf("%s: %zu images\n", out.root.string().c_str(), out.written.size());
    return 0;
}

}  // namespace genart
