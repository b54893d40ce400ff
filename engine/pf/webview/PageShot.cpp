/*
 * Renders one page with the real engine and draws it into a given context. render creates a page,
 * watches its load through a LoadWatch delegate and pumps the engine until the load ends. It then
 * waits for a frame, lets waitMs pass, runs the script and has settle wait for the result to be
 * drawn. All these waits draw on one deadline, and the context is not touched unless they succeed.
 */
#include "engine/pf/webview/PageShot.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "engine/gr/Context.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/webview/WpePageBackend.h"

namespace pf {

namespace {

// Turns the load's callbacks into flags that render polls while it pumps. Every navigation is let
// through.
struct LoadWatch : WebViewBackend::Delegate {
    bool shouldStartLoad(const std::string&, WebViewBackend::NavigationType) override { return true; }
    void didFinishLoad() override { finished = true; }
    void didFailLoad(const WebViewBackend::Error& e) override {
        // A newer load of the page cancelling an older one is no failure.
        if (e.code != WebViewBackend::URL_ERROR_CANCELLED) {
            failed = true;
            code = e.code;
        }
    }
    bool finished = false;
    bool failed = false;
    int code = 0;
};

// Waits until what the page changed is drawn: two animation frames of the
// page pass, then a frame of ours arrives, or a short while passes without
// one (nothing changed).
void settle(WpePageBackend& page, double seconds) {
    // Frames are counted from before the script is sent, so one that arrives while it runs is not
    // missed.
    const uint64_t before = page.getFramesReceived();
    page.evaluateScript("window.__shotSettled = 0; requestAnimationFrame(function () {"
                        " requestAnimationFrame(function () { window.__shotSettled = 1; }); }); 1");
    std::chrono::steady_clock::time_point settledAt{};
    WpePageBackend::pumpUntil(
        [&] {
            // Two new frames are enough whatever the page's mark says: with 7 before, the ninth
            // ends the wait.
            if (page.getFramesReceived() > before + 1) return true;
            // The zero time point means the page's two animation frames have not both passed yet.
            // The moment they have is noted once and starts the 300 ms allowance below.
            if (settledAt == std::chrono::steady_clock::time_point{}) {
                if (page.evaluateScript("window.__shotSettled ? 'y' : 'n'").value_or("") == "y")
                    settledAt = std::chrono::steady_clock::now();
                return false;
            }
            return page.getFramesReceived() > before ||
                   std::chrono::steady_clock::now() - settledAt > std::chrono::milliseconds(300);
        },
        seconds);
}

}  // namespace

bool PageShot::render(gr::Context& context, std::string& why) const {
    lang::Ptr<WpePageBackend> page;
    try {
        page = new WpePageBackend();
    } catch (const std::exception& e) {
        why = e.what();
        return false;
    }
    // The delegate is a local, so every return from here on must come after setDelegate(nullptr),
    // or the page would keep a pointer to a dead object.
    LoadWatch watch;
    page->setDelegate(&watch);
    page->createView(WebViewBackend::Frame{0, 0, float(width), float(height)}, false);
    page->setAlpha(1, 0);
    if (!html.empty())
        page->loadHTMLString(html, url);
    else
        page->loadRequest(url);
    // One deadline serves every stage, so a slow load leaves less for the rest. left() can fall
    // below zero, which is why settle's share is clamped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    auto left = [&] { return std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count(); };
    bool ok = WpePageBackend::pumpUntil([&] { return watch.finished || watch.failed; }, left());
    if (ok && watch.failed) {
        page->setDelegate(nullptr);
        why = "the page did not load (error " + std::to_string(watch.code) + ")";
        return false;
    }
    if (ok) {
        // A frame of the loaded page (not of the blank one before), then
        // the wait, then the script's.
        const uint64_t atLoad = page->getFramesReceived();
        // The result is ignored on purpose: a page that sends no new frame in this time may still
        // have been drawn before.
        WpePageBackend::pumpUntil([&] { return page->getFramesReceived() > atLoad; }, std::min(2.0, left()));
        const auto waitEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        WpePageBackend::pumpUntil([&] { return std::chrono::steady_clock::now() >= waitEnd; }, left());
        if (!script.empty()) page->evaluateScript(script);
        settle(*page, std::min(5.0, std::max(left(), 0.0)));
        // Success needs at least one frame received in all, not a new one after the script.
        ok = page->getFramesReceived() > 0;
    }
    page->setDelegate(nullptr);
    // Asked before ok, so that a page that closed gets this reason and not the one about missing
    // frames.
    if (page->isClosed()) {
        why = "the page's scripts stopped answering";
        return false;
    }
    if (!ok) {
        why = "no frame of the page within " + std::to_string(timeoutSeconds) + " s";
        return false;
    }
    context.clear(0xFFFFFFFF, true, true, false);
    page->draw(&context);
    context.flush();
    return true;
}

}  // namespace pf
