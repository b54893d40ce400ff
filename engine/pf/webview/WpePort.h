#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pf {

// The port-specific half of the engine's web view: how a page's frames
// reach us and how input reaches the page. Everything else (context, views,
// scripts, policy) goes through the engine's GLib API, which other ports of
// the engine share; only this file changes with the port.
//
// WPE with its shared-memory back end: every frame arrives as BGRA bytes on
// the main thread while the GLib main context is pumped. Main thread only.
class WpeSurface {
public:
    // Loads the port's back end once a process; false, why said, when it
    // cannot (then no surface may be made).
    static bool initialize(std::string& why);

    // width x height in points, scale pixels per point.
    WpeSurface(int width, int height, float scale);
    ~WpeSurface();
    WpeSurface(const WpeSurface&) = delete;
    WpeSurface& operator=(const WpeSurface&) = delete;

    // The engine's view back end to make the web view with (owned by the
    // web view once given; null after the first call).
    void* takeViewBackend();

    void resize(int width, int height, float scale);
    void setVisible(bool visible);

    // The newest frame, BGRA rows of width * 4 bytes; generation counts
    // frames received, so a reader knows when to upload again.
    const std::vector<uint8_t>& pixels() const { return m_pixels; }
    int frameWidth() const { return m_frameWidth; }
    int frameHeight() const { return m_frameHeight; }
    uint64_t generation() const { return m_generation; }
    // The rows [top, bottom) that changed from frame `since` to the newest;
    // every row when that frame is too old to tell (or 0), none when nothing
    // changed.
    struct Rows {
        int top = 0, bottom = 0;
    };
    Rows changedSince(uint64_t since) const;
    // Once a tick of our loop: lets the page draw its next frame.
    void tick();

    // Input in points of the view, time in milliseconds.
    void pointerMove(int x, int y, bool pressed, uint32_t time);
    void pointerButton(int x, int y, bool pressed, uint32_t time);
    void touch(int phase, int id, int x, int y, uint32_t time);  // 0 down, 1 move, 2 up, 3 cancel
    // An X keysym (the port's key codes), with its text's first character.
    void key(uint32_t keysym, bool pressed, uint32_t time);
    // Wheel steps: positive dy scrolls the page down.
    void scroll(int x, int y, int dx, int dy, uint32_t time);

    // For the port's callback.
    void receive(const uint8_t* data, int width, int height, int stride);

    struct Port;

private:
    Port* m_port;
    bool m_backendTaken = false;
    std::vector<uint8_t> m_pixels;
    int m_frameWidth = 0, m_frameHeight = 0;
    uint64_t m_generation = 0;
    // The rows each of the latest frames changed, frame g at g % size.
    static constexpr int KEPT_CHANGES = 4;
    Rows m_changes[KEPT_CHANGES];
    bool m_framePending = false;
    bool m_visible = true;
};

}  // namespace pf
