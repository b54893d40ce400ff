/*
 * Carries a web page's frames out of the WPE back end and sends input and size changes into it.
 * onShmBuffer hands each shared-memory frame to receive, which copies it, notes the changed rows
 * and marks it pending; tick then reports the frame complete, so that the page may draw another,
 * and changedSince tells a reader which rows to upload. Input goes the other way, as events
 * dispatched on the port's view back end. initialize must have succeeded before a surface is made.
 * Once the back end is taken, the web view must not end before the surface, which still uses the
 * port.
 */
#include "engine/pf/webview/WpePort.h"

#include <algorithm>
#include <cstring>
#include <wayland-server.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>
#include <wpe/wpe.h>

namespace pf {

// Lives as long as the port's view back end, which the web view may keep
// after the surface has gone: the surface unhooks itself from it.
struct WpeSurface::Port {
    // Null once the surface has gone; onShmBuffer checks it before each frame.
    WpeSurface* owner = nullptr;
    wpe_view_backend_exportable_fdo* exportable = nullptr;
    wpe_view_backend* backend = nullptr;
    WebKitWebViewBackend* viewBackend = nullptr;
};

namespace {

// Each path through here gives the buffer back exactly once.
void onShmBuffer(void* data, wpe_fdo_shm_exported_buffer* buffer) {
    auto* port = static_cast<WpeSurface::Port*>(data);
    WpeSurface* surface = port->owner;
    // The web view may go on drawing after its surface has gone: the frame is dropped unread.
    if (surface == nullptr) {
        wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(port->exportable, buffer);
        return;
    }
    wl_shm_buffer* shm = wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer);
    // In Wayland's list ARGB8888 is 0 and XRGB8888 is 1, so this admits just those two 32-bit
    // formats, whose bytes lie in the order B, G, R, A (or unused) in little-endian memory.
    if (shm != nullptr && wl_shm_buffer_get_format(shm) <= WL_SHM_FORMAT_XRGB8888) {
        // libwayland guards reads between begin and end: if the page's process has shrunk the
        // shared memory, reading it does not kill ours with SIGBUS.
        wl_shm_buffer_begin_access(shm);
        surface->receive(static_cast<const uint8_t*>(wl_shm_buffer_get_data(shm)),
                         wl_shm_buffer_get_width(shm), wl_shm_buffer_get_height(shm),
                         wl_shm_buffer_get_stride(shm));
        wl_shm_buffer_end_access(shm);
    } else {
        // There are no pixels to copy, but the frame must still become pending, or tick would
        // never report it complete.
        surface->receive(nullptr, 0, 0, 0);
    }
    // Copied: the page may reuse the buffer now.
    wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(port->exportable, buffer);
}

const wpe_view_backend_exportable_fdo_client& exportClient() {
    static const wpe_view_backend_exportable_fdo_client client = {nullptr, nullptr, onShmBuffer, nullptr,
                                                                  nullptr};
    return client;
}

constexpr uint32_t ACTIVE =
    wpe_view_activity_state_visible | wpe_view_activity_state_focused | wpe_view_activity_state_in_window;

}  // namespace

bool WpeSurface::initialize(std::string& why) {
    // The outcome holds for the whole process: later calls do not try again, and each one after a
    // failure fills why again.
    static int state = 0;  // 0 not tried, 1 ready, -1 failed
    if (state == 0) {
        // Without the name the loader looks for a default back end that
        // Debian does not ship, and aborts.
        if (!wpe_loader_init("libWPEBackend-fdo-1.0.so.1")) {
            state = -1;
        } else {
            state = wpe_fdo_initialize_shm() ? 1 : -1;
        }
    }
    if (state < 0) why = "the WPE back end (libWPEBackend-fdo-1.0.so.1) did not load";
    return state > 0;
}

WpeSurface::WpeSurface(int width, int height, float scale) : m_port(new Port) {
    m_port->owner = this;
    m_port->exportable = wpe_view_backend_exportable_fdo_create(
        &exportClient(), m_port, uint32_t(std::max(width, 1)), uint32_t(std::max(height, 1)));
    m_port->backend = wpe_view_backend_exportable_fdo_get_view_backend(m_port->exportable);
    // The view owns the port from here: it goes with the view.
    m_port->viewBackend = webkit_web_view_backend_new(
        m_port->backend,
        [](gpointer data) {
            auto* port = static_cast<Port*>(data);
            wpe_view_backend_exportable_fdo_destroy(port->exportable);
            delete port;
        },
        m_port);
    // A new back end starts at scale 1, so 1 needs no dispatch here. resize does send it, since
    // the view may be coming back from 2.
    if (scale > 0 && scale != 1) wpe_view_backend_dispatch_set_device_scale_factor(m_port->backend, scale);
    // Matches m_visible, which starts true: setVisible(true) on a new surface returns early and
    // would not add these flags.
    wpe_view_backend_add_activity_state(m_port->backend, ACTIVE);
}

WpeSurface::~WpeSurface() {
    // Unhooked before the free below, which deletes the port. If a web view has the back end,
    // frames can still arrive and must find no owner.
    m_port->owner = nullptr;
    // Never given to a view: ours to free (its notify frees the port).
    if (!m_backendTaken) g_boxed_free(WEBKIT_TYPE_WEB_VIEW_BACKEND, m_port->viewBackend);
}

void* WpeSurface::takeViewBackend() {
    if (m_backendTaken) return nullptr;
    m_backendTaken = true;
    return m_port->viewBackend;
}

// A size of zero or less becomes 1, as a negative one would wrap to a huge unsigned value. A scale
// of zero or less leaves the current one in place.
void WpeSurface::resize(int width, int height, float scale) {
    wpe_view_backend_dispatch_set_size(m_port->backend, uint32_t(std::max(width, 1)),
                                       uint32_t(std::max(height, 1)));
    if (scale > 0) wpe_view_backend_dispatch_set_device_scale_factor(m_port->backend, scale);
}

// Hiding takes off just the visible flag; focused and in-window stay set, and showing adds all
// three again.
void WpeSurface::setVisible(bool visible) {
    if (visible == m_visible) return;
    m_visible = visible;
    if (visible)
        wpe_view_backend_add_activity_state(m_port->backend, ACTIVE);
    else
        wpe_view_backend_remove_activity_state(m_port->backend, wpe_view_activity_state_visible);
}

void WpeSurface::receive(const uint8_t* data, int width, int height, int stride) {
    if (data != nullptr && width > 0 && height > 0 && stride >= width * 4) {
        const std::size_t row = std::size_t(width) * 4;
        Rows changed;
        // At a new size the old rows no longer line up for comparison, so all are copied and
        // reported as changed. Source rows may be padded: 100 pixels take 400 bytes here even
        // where stride is 448.
        if (width != m_frameWidth || height != m_frameHeight) {
            m_pixels.resize(row * std::size_t(height));
            for (int y = 0; y < height; ++y)
                std::memcpy(m_pixels.data() + std::size_t(y) * row,
                            data + std::size_t(y) * std::size_t(stride), row);
            changed = {0, height};
        } else {
            // Most frames change a few rows (a caret, a spinner): only
            // those are uploaded again.
            changed = {height, 0};
            for (int y = 0; y < height; ++y) {
                uint8_t* to = m_pixels.data() + std::size_t(y) * row;
                const uint8_t* from = data + std::size_t(y) * std::size_t(stride);
                if (std::memcmp(to, from, row) == 0) continue;
                std::memcpy(to, from, row);
                // top keeps the first changed row and bottom ends one past the last: changes in
                // rows 3 and 7 of 10 take {10, 0} to {3, 4} and then {3, 8}, equal rows between
                // them included.
                changed.top = std::min(changed.top, y);
                changed.bottom = y + 1;
            }
            if (changed.bottom == 0) changed = {};
        }
        m_frameWidth = width;
        m_frameHeight = height;
        // The first frame is number 1, which leaves 0 to mean none. The count moves even if no row
        // changed. Frame 5 goes into slot 1, over frame 1.
        ++m_generation;
        m_changes[m_generation % KEPT_CHANGES] = changed;
    }
    m_framePending = true;
}

// Joins the ranges of the frames after since into one. At generation 10, since 7 reads frames 8 to
// 10 from slots 0 to 2, while since 6 is four frames back and gives the whole frame. With since 10
// the loop does not run and the range is empty.
WpeSurface::Rows WpeSurface::changedSince(uint64_t since) const {
    if (since == 0 || since > m_generation || m_generation - since >= uint64_t(KEPT_CHANGES))
        return {0, m_frameHeight};
    Rows all{m_frameHeight, 0};
    for (uint64_t g = since + 1; g <= m_generation; ++g) {
        const Rows& r = m_changes[g % KEPT_CHANGES];
        if (r.bottom <= r.top) continue;
        all.top = std::min(all.top, r.top);
        all.bottom = std::max(all.bottom, r.bottom);
    }
    return all.bottom > all.top ? all : Rows{};
}

void WpeSurface::tick() {
    if (!m_framePending) return;
    m_framePending = false;
    // Released at once (we copied it); the next frame comes after this.
    wpe_view_backend_exportable_fdo_dispatch_frame_complete(m_port->exportable);
}

// Motion names no button of its own; a held one travels as a modifier, which lets the page tell a
// drag from a hover.
void WpeSurface::pointerMove(int x, int y, bool pressed, uint32_t time) {
    wpe_input_pointer_event event{wpe_input_pointer_event_type_motion,
                                  time,
                                  x,
                                  y,
                                  0,
                                  0,
                                  pressed ? uint32_t(wpe_input_pointer_modifier_button1) : 0u};
    wpe_view_backend_dispatch_pointer_event(m_port->backend, &event);
}

void WpeSurface::pointerButton(int x, int y, bool pressed, uint32_t time) {
    wpe_input_pointer_event event{wpe_input_pointer_event_type_button,
                                  time,
                                  x,
                                  y,
                                  1,
                                  pressed ? 1u : 0u,
                                  pressed ? uint32_t(wpe_input_pointer_modifier_button1) : 0u};
    wpe_view_backend_dispatch_pointer_event(m_port->backend, &event);
}

// Phases outside 0 to 3 are clamped, and a cancel is sent as an up, so the page sees that touch
// end. The event points at a local, so it is valid only during the dispatch.
void WpeSurface::touch(int phase, int id, int x, int y, uint32_t time) {
    static const wpe_input_touch_event_type types[] = {
        wpe_input_touch_event_type_down, wpe_input_touch_event_type_motion, wpe_input_touch_event_type_up,
        wpe_input_touch_event_type_up};
    const wpe_input_touch_event_type type = types[std::clamp(phase, 0, 3)];
    wpe_input_touch_event_raw point{type, time, id, x, y};
    wpe_input_touch_event event{&point, 1, type, id, time, 0};
    wpe_view_backend_dispatch_touch_event(m_port->backend, &event);
}

// Modifiers are sent as 0, so shift has to be in the keysym already: a capital letter comes as its
// own keysym.
void WpeSurface::key(uint32_t keysym, bool pressed, uint32_t time) {
    wpe_input_keyboard_event event{time, keysym, 0, pressed, 0};
    wpe_view_backend_dispatch_keyboard_event(m_port->backend, &event);
}

void WpeSurface::scroll(int x, int y, int dx, int dy, uint32_t time) {
    // Wayland's wheel sign: a negative value scrolls the content up.
    wpe_input_axis_2d_event event{};
    // The 2D mask tells the receiver that base is the head of a larger event with x_axis and
    // y_axis in it. A dy of 2 goes out as -2; dx keeps its sign.
    event.base.type = static_cast<wpe_input_axis_event_type>(wpe_input_axis_event_type_mask_2d |
                                                             wpe_input_axis_event_type_motion_smooth);
    event.base.time = time;
    event.base.x = x;
    event.base.y = y;
    event.x_axis = double(dx);
    event.y_axis = double(-dy);
    wpe_view_backend_dispatch_axis_event(m_port->backend, &event.base);
}

}  // namespace pf
