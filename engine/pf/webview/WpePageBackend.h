#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/lang/Ptr.h"
#include "engine/pf/webview/NetworkPageLoader.h"
#include "engine/pf/webview/WebViewBackend.h"

namespace gr {
class Context;
class Image;
}

namespace pf {

class WpeSurface;
struct WpeEngine;

// A page in the real browser engine (WPE WebKit): laid out, drawn and run
// by the engine's web process, its frames copied into a texture of our
// renderer at the view's size and scale and drawn where the view is placed.
// One ephemeral web context (no disk, no cookies kept) serves every view,
// each view with a web process of its own: a page closed for its budget or
// its memory limit, or whose process crashes, ends alone and tells its
// delegate once, as a failed load; the other pages go on. Every page is
// asked a trivial script each PING_SECONDS, so one whose process spins
// without any script of ours out to it is closed after STALL_SECONDS all
// the same; a released page's process ends with it. A load that has not
// finished within the loader's time-out (setLoadOptions) is stopped and
// fails as URL_ERROR_TIMED_OUT, logged.
//
// The engine runs on the GLib main context of the main thread, pumped from
// our loop (a repeating timer of the host's main loop, or pump() by hand)
// for at most PUMP_SECONDS a tick, so a page never holds a frame up.
//
// What a page may reach: only http and https main-frame and frame
// navigations (plain http only to loopback or the hosts of setLoadOptions),
// redirects included, each first put to the delegate as today; TLS errors
// fail the load; a new window is refused; loadRequest refuses every other
// scheme (file:, javascript:, data: ...). A link is reported clicked
// (NAVIGATION_LINK_CLICKED) only when input clicked it: one the page's
// script clicks is NAVIGATION_OTHER. Main thread only.
class WpePageBackend : public WebViewBackend {
public:
    // Throws std::runtime_error, saying why, when the engine cannot start.
    WpePageBackend();
    ~WpePageBackend() override;

    // Whether a page can be made here; why says what is missing.
    static bool isAvailable(std::string& why);
    // Pages alive in the process.
    static int getLiveCount();

    void loadRequest(const std::string& url) override;
    void loadHTMLString(const std::string& html, const std::string& baseURL) override;
    void reload() override;
    void stopLoading() override;
    // The engine's own back-forward list.
    bool canGoBack() const override;
    bool canGoForward() const override;
    void goBack() override;
    void goForward() override;
    // Runs in the page and waits for the answer while pumping the engine,
    // within what is left of this tick's SCRIPT_WAIT_SECONDS (shared by all
    // pages);
    // no answer in time gives nothing. The script is always sent, in the
    // order of the calls: while an earlier answer is still out it goes to
    // the page all the same and the call gives nothing at once (up to
    // MAX_UNANSWERED scripts, then it is dropped, logged). A page that
    // leaves an answer out for STALL_SECONDS is closed (logged). Strings
    // come back as they are, numbers and booleans as their text.
    std::optional<std::string> evaluateScript(const std::string& script) override;
    // Sent behind what is still out; never waited on (a page that leaves it
    // unanswered past the stall limit is closed all the same).
    void sendScript(const std::string& script) override;
    // The engine's own record of the title; the page is asked only while
    // the engine has none.
    std::string pageTitle() override;
    std::string getPageURL() const override;
    bool hostsForeignFrames() const override { return true; }
    bool isGone() const override { return m_closed; }

    void createView(const Frame& frame, bool transparentBackground) override;
    void setFrame(const Frame& frame) override;
    void setAlpha(float alpha, double animationSeconds) override;
    void removeFromSuperview() override;

    // Whether the page was closed for going over its budget or for losing
    // its web process for good (a crash, a kill); a closed page shows and
    // runs nothing. Its delegate hears of it once, in the next pump, as a
    // failed load (URL_ERROR_UNKNOWN).
    bool isClosed() const { return m_closed; }
    // Ends the page's web process at once (at the program's exit: a page
    // still spinning would outlive it).
    void endProcess();
    bool isLoading() const;
    // Frames the engine has drawn for this view so far.
    uint64_t getFramesReceived() const;
    // The newest frame: BGRA bytes, width * 4 a row; empty before the first.
    const std::vector<uint8_t>& getFramePixels() const;
    int getFrameWidth() const;
    int getFrameHeight() const;

    // Uploads the newest frame into the view's texture when it changed and
    // draws it at the view's place in pixels (frame times screen scale).
    void draw(gr::Context* context) override;
    // Every visible page no host's view holds, in the order they were
    // brought to front (a hosted page is drawn by its view, where it lies).
    static void drawAll(gr::Context* context);
    // Draws a tiny page frame the way draw() does, to be covered by the
    // frame's clear: a software driver builds its code for that texture's
    // format and scaling at its first draw, tens of ms that otherwise fall
    // in the frame that shows the first page.
    static void warmDrawing(gr::Context* context);

    // Input in pixels of the screen. A touch that begins inside a visible
    // page goes to it (true) with its moves and end, and gives it the keys;
    // others are not taken.
    bool touch(int phase, uint32_t id, float x, float y) override;  // 0 began, 1 moved, 2 ended, 3 cancelled
    // The same for the pages no host's view holds, the front-most first; a
    // touch that begins on none of them takes the keys from every page.
    static bool touchAll(int phase, uint32_t id, float x, float y);
    // A touch began on something that is not a page: no page has the keys.
    static void clearKeyFocus();
    // A key (X keysym) to the page, which gives it to its focused field.
    void key(uint32_t keysym, bool pressed);
    // Mouse-wheel steps at a point of the screen.
    void scroll(float x, float y, int dx, int dy) override;
    // A key to the page last touched while it shows (true), else not taken.
    static bool keyAll(uint32_t keysym, bool pressed);
    // The wheel to the front-most visible page no host's view holds under
    // the point (true).
    static bool scrollAll(float x, float y, int dx, int dy);
    // The X keysym of one of the host's keys (framework::App::KeyType), the
    // letters in capitals with shift; 0 for a key pages take none of (the
    // escape and back keys stay the host's: they leave its screens).
    static uint32_t keysymOf(int key, bool shift);

    // One tick of the engine: at most maxSeconds of its GLib work, then each
    // page may draw its next frame. The host's loop calls it by itself.
    static void pump(double maxSeconds = PUMP_SECONDS);
    // Pumps until done() or seconds pass (real time); false on time-out.
    static bool pumpUntil(const std::function<bool()>& done, double seconds);

    // The addresses plain http may reach besides loopback (the cloud's
    // host); the same as the network page loader's.
    static void setLoadOptions(const NetworkPageLoader::Options& options);
    // Whether outside input may send the page there.
    static bool allowsAddress(const std::string& url, std::string& why);

    static constexpr double PUMP_SECONDS = 0.004;
    // Waiting on pages' scripts, in total, per tick of our loop, all pages
    // together: enough for a cold web process on a loaded machine (an
    // answer takes under a millisecond when warm); a page that leaves it
    // out is then not waited on again until it answers.
    static constexpr double SCRIPT_WAIT_SECONDS = 0.5;
    // How often a page with nothing out is asked whether it still answers.
    static constexpr double PING_SECONDS = 0.25;
    // A web process past this size is ended by the engine.
    static constexpr unsigned MEMORY_LIMIT_MB = 1024;
    static constexpr double STALL_SECONDS = 2.0;
    static constexpr double TITLE_WAIT_SECONDS = 0.5;
    // Scripts sent to a page that has not answered yet, at most.
    static constexpr int MAX_UNANSWERED = 256;

    // For the engine's signal handlers.
    struct Signals;

private:
    void close(const char* why);
    // A closed page is gone for good: said once to the delegate, from the
    // pump.
    void reportGone();
    void checkStall();
    void ping();
    void checkLoadTime();
    // The load is reported once its title is known: the engine hears of
    // it a little after the load ends, so the page is asked, without
    // waiting, and the load is reported at the first of the engine's
    // title, the page's answer and TITLE_WAIT_SECONDS.
    void reportLoadWithTitle();
    void reportPendingLoad();
    void resizeSurface();
    void startNavigation();
    bool sameOriginOrOwn(const std::string& url) const;

    WpeEngine* m_engine;
    std::unique_ptr<WpeSurface> m_surface;
    void* m_view = nullptr;  // WebKitWebView*
    // Two textures taken in turn: the renderer may still be drawing the one
    // shown last, and writing into it would wait for that drawing.
    struct PageImage {
        lang::Ptr<gr::Image> image;
        uint64_t frame = 0;  // the surface's frame it holds, 0: none
    };
    PageImage m_images[2];
    int m_shown = 0;
    std::vector<uint8_t> m_rgba;  // the changed rows as the texture takes them
    bool m_closed = false;
    std::shared_ptr<int> m_unanswered = std::make_shared<int>(0);
    std::shared_ptr<int> m_sent = std::make_shared<int>(0);  // sent for no answer, still out
    std::shared_ptr<uint64_t> m_answeredAt = std::make_shared<uint64_t>(0);
    uint64_t m_stalledSince = 0;  // microseconds, 0: answering
    bool m_failed = false;
    bool m_goneReported = false;
    // This page while it lives, for answers that come after it.
    std::shared_ptr<WpePageBackend*> m_alive = std::make_shared<WpePageBackend*>(this);
    uint64_t m_load = 0;      // counts loads started: an older load's answer is dropped
    std::string m_loadTitle;  // the page's answer at the end of the load
    bool m_loadPending = false;       // finished, reported once the title is known
    uint64_t m_loadPendingSince = 0;  // microseconds
    bool m_started = false;      // a load was asked for: the page has a process
    bool m_committed = false;    // a load of it committed: its process runs
    uint64_t m_pingedAt = 0;     // microseconds
    uint64_t m_loadStartedAt = 0;  // microseconds, 0: no load under way
    bool m_timedOut = false;       // the load under way ran out of time
    // The next navigation decision is ours (an HTML string or reload): the
    // delegate already decided. Whatever that decision is, it consumes the
    // flag, which is taken only when its address is m_ownURL up to the
    // engine's normalisation.
    bool m_ownNavigation = false;
    std::string m_ownURL;
    std::string m_url = "about:blank";
    std::set<uint32_t> m_touches;
    uint64_t m_front = 0;
};

}  // namespace pf
