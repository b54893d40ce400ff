/*
 * Runs one ad page in a platform web view: loads it, places it inline or full-screen, animates it
 * in and out, and answers the commands its script sends as "js-call:" navigations. present and
 * dismiss mark a visibility change as expected, and delayed tasks complete it in viewDidAppear and
 * viewDidDisappear, where the page and the delegate are told. For MRAID pages it also keeps the
 * container state; expanding to another address opens a second controller that the first one
 * holds. Touches come from a global listener, and a recent tap on the shown ad is what lets a page
 * command expand it, open a link or play a video.
 */
#include "cloud/ads/HVTWebViewController.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "cloud/ads/AdsUtils.h"
#include "cloud/ads/DeviceQueries.h"
#include "cloud/ads/HVTBrowserController.h"
#include "cloud/ads/HVTVideoPlayerController.h"
#include "cloud/ads/MraidPageScript.h"
#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/PageView.h"
#include "cloud/loginui/Window.h"
#include "engine/framework/Events.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Events.h"
#include "engine/lang/event/Queue.h"
#include "engine/pf/WebViewScript.h"
#include "engine/util/JSON.h"

namespace qcs::ads {

namespace {

const char* const TAG = "Ads/WebView";
const char* const CALL_PREFIX = "js-call:";
// The longest command a page may send.
constexpr size_t MAX_COMMAND_BYTES = 1u << 20;

// Indexed by the container state, so the order here must follow the state numbers.
const char* const MRAID_STATE_NAMES[] = {"loading", "default", "expanded", "resized", "hidden"};

// One value for all controllers, made at first use. While it is empty, mainScreenSize asks the
// display.
std::optional<HVTWebViewController::Size>& screenOverride() {
    static std::optional<HVTWebViewController::Size> size;
    return size;
}

HVTWebViewController::VideoPlayerOpener& videoOpener() {
    static HVTWebViewController::VideoPlayerOpener opener;
    return opener;
}

bool startsWithText(const std::string& text, const char* prefix) {
    // Searching backwards from position 0 can match only at the start, so a long address is not
    // scanned through.
    return text.rfind(prefix, 0) == 0;
}

// Only web addresses come from pages.
bool isWebURL(const std::string& url) {
    return startsWithText(url, "http://") || startsWithText(url, "https://");
}

// "a=1&b=2" without decoding; a name without "=" has an empty value.
std::map<std::string, std::string> parseArgs(const std::string& command) {
    // "open?url=a&x&y=b=c" gives url "a", x empty and y "b=c", since only the first "=" divides.
    // Of a repeated name the first value stays, as emplace does not overwrite.
    std::map<std::string, std::string> args;
    const size_t q = command.find('?');
    if (q == std::string::npos) return args;
    size_t start = q + 1;
    // Position size() is still allowed, for a command ending in "?" or "&"; it yields an empty
    // piece, which is skipped, and the next start ends the loop.
    while (start <= command.size()) {
        size_t end = command.find('&', start);
        if (end == std::string::npos) end = command.size();
        const std::string pair = command.substr(start, end - start);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            if (eq == std::string::npos)
                args.emplace(pair, "");
            else
                args.emplace(pair.substr(0, eq), pair.substr(eq + 1));
        }
        start = end + 1;
    }
    return args;
}

// A missing argument and an empty one look the same to the callers, which refuse both where they
// need a value.
std::string arg(const std::map<std::string, std::string>& args, const char* name) {
    auto it = args.find(name);
    return it == args.end() ? std::string() : it->second;
}

// The value percent-decoded; nullopt when malformed or not UTF-8.
std::optional<std::string> decoded(const std::map<std::string, std::string>& args, const char* name) {
    std::string out;
    if (!pf::WebViewScript::percentDecode(arg(args, name), out)) return std::nullopt;
    return out;
}

// A whole decimal number of 32 bits with an optional sign, nothing else.
std::optional<int32_t> strictInt(const std::string& text) {
    // The longest valid text without leading zeros, "-2147483648", has 11 characters. The limit
    // also keeps strtoll far from its own overflow.
    if (text.empty() || text.size() > 12) return std::nullopt;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    // A sign with no digit after it is refused here; the loop below would find nothing to object
    // to.
    if (i == text.size()) return std::nullopt;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    // "2147483647" passes, "2147483648" does not: the value is refused rather than wrapped or
    // clamped.
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

// The attribute lets the compiler check the arguments against the pattern, as it does for printf
// itself.
std::string printed(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    char buffer[512];
    const int n = std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had, so longer output is cut to the
    // 511 characters that were written. An encoding error gives an empty string.
    return n < 0 ? std::string() : std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

int whole(float value) {
    // Rounds towards zero: 10.9 becomes 10 and -10.9 becomes -10.
    return static_cast<int>(std::trunc(value));
}

}  // namespace

HVTWebViewController::HVTWebViewController(HVTWebViewControllerDelegate* delegate)
    : HVTWebViewController(delegate, false) {}

HVTWebViewController::HVTWebViewController(HVTWebViewControllerDelegate* delegate, bool endCard)
    : m_delegate(delegate), m_backend(pf::WebViewBackend::create()), m_isEndCard(endCard) {
    m_backend->setDelegate(this);
}

lang::Ptr<HVTWebViewController> HVTWebViewController::createEndCard(HVTWebViewControllerDelegate* delegate) {
    // The end card flag makes a full-screen dismissal immediate even when animation is asked for.
    return lang::Ptr<HVTWebViewController>(new HVTWebViewController(delegate, true));
}

HVTWebViewController::~HVTWebViewController() {
    *m_alive = false;
    m_delegate = nullptr;
    if (m_mraid.controller && !m_mraid.secondPart) {
        // The second part goes with the first, without animation.
        m_mraid.controller->m_delegate = nullptr;
        // Something else may still hold the second part; with this pointer cleared, its later
        // close does not call into a first part that is gone.
        m_mraid.controller->m_mraid.first = nullptr;
        m_mraid.controller->removeView();
        m_mraid.controller = nullptr;
    }
    // The two controllers point at each other without owning, so each side's pointer is cleared by
    // whichever goes first.
    if (m_presentedBy) m_presentedBy->m_presenting = nullptr;
    if (m_presenting) m_presenting->m_presentedBy = nullptr;
    m_timerRunning = false;
    if (m_closeView) m_closeView->removeFromSuperview();
    if (m_backend) {
        // The backend's delegate goes before stopLoading, so the cancellation does not come back
        // as a load failure.
        m_backend->setDelegate(nullptr);
        m_backend->stopLoading();
        if (m_backend->isInViewTree()) m_backend->removeFromSuperview();
    }
}

// Pages.

void HVTWebViewController::load(const std::string& url) {
    m_loaded = false;
    // Holds back the MRAID events until the new page has finished loading and has its bridge
    // script.
    m_pageReady = false;
    if (isWebURL(url) || startsWithText(url, "file://")) {
        m_backend->loadRequest(url);
    } else if (startsWithText(url, "/")) {
        // A bare path may hold characters an address cannot, such as a space, so it is encoded
        // before the scheme is put in front.
        m_backend->loadRequest("file://" + pf::WebViewScript::percentEncodePath(url));
    } else {
        // Nothing else loads: the page fails in the next turn, as a load would.
        lang::log::write(TAG, __FILE__, "load", __LINE__, lang::log::LEVEL_ERROR, "Not a page address: %s",
                         url.substr(0, 200).c_str());
        // Deferred so that the delegate is not called while load is still running in its caller.
        later(0, [this] {
            if (!m_loaded && m_delegate) m_delegate->onWebViewPageLoaded(false);
        });
    }
}

void HVTWebViewController::loadHTML(const std::string& html, const std::string& baseURL) {
    m_loaded = false;
    m_pageReady = false;
    // The bindings run first in the page, before the creative's own scripts.
    std::string page;
    if (m_rms == STANDARD_MRAID) page = std::string("<script>") + mraidPageScript() + "</script>";
    if (m_rms == STANDARD_QUILM) page = std::string("<script>") + quilmBindingScript() + "</script>";
    m_backend->loadHTMLString(page + html, baseURL);
}

void HVTWebViewController::reload() {
    m_backend->reload();
}

void HVTWebViewController::injectBindings() {
    if (m_rms == STANDARD_MRAID) executeJavaScript(mraidPageScript(), false);
    if (m_rms == STANDARD_QUILM) executeJavaScript(quilmBindingScript(), false);
}

std::optional<std::string> HVTWebViewController::executeJavaScript(const std::string& script, bool async) {
    // Running a script can make the page send a command that ends in the delegate letting this
    // controller go; the reference keeps it whole until the call returns.
    lang::Ptr<HVTWebViewController> keep(this);
    if (!async) return m_backend->evaluateScript(script);
    // The timer of 0 lets the page finish its current work before the script runs, so there is no
    // result to hand back.
    m_backend->sendScript("function HalvernAsyncExec() {" + script + "}; setTimeout(HalvernAsyncExec, 0);");
    return std::nullopt;
}

// Geometry and properties.

void HVTWebViewController::setPosition(int32_t x, int32_t y, int32_t width, int32_t height) {
    m_fullScreen = false;
    m_closable = false;
    m_background = BACKGROUND_CLEAR;
    const float scale = m_backend->getScreenScale() > 0 ? m_backend->getScreenScale() : 1.0f;
    const float left = std::floor(static_cast<float>(x) / scale);
    const float top = std::floor(static_cast<float>(y) / scale);
    // The box is given in pixels and grows outward to whole points. With x 5, width 10 and scale
    // 2, left is floor(2.5) = 2 and right is ceil(7.5) = 8, so the view is 6 points wide and cuts
    // nothing off.
    const float right = std::ceil((static_cast<float>(x) + static_cast<float>(width)) / scale);
    const float bottom = std::ceil((static_cast<float>(y) + static_cast<float>(height)) / scale);
    m_frame = {left, top, right - left, bottom - top};
    doLayout();
}

void HVTWebViewController::setScale(float scale) {
    const float screen = m_backend->getScreenScale() > 0 ? m_backend->getScreenScale() : 1.0f;
    // The scale is kept relative to the screen's own: 3 on a screen of scale 2 is stored as 1.5.
    m_scale = scale / screen;
}

void HVTWebViewController::setUIProperties(const std::string& json) {
    // Defaults first, so an animation, delay or closable setting from an earlier call does not
    // linger. Empty text means slide, no delay and closable; an unknown animation name also leaves
    // slide.
    m_animation = ANIMATION_SLIDE;
    m_closeTimeoutSeconds = 0;
    m_closable = true;
    if (json.empty()) return;
    try {
        util::JSON properties;
        properties.parse(json);
        if (properties.hasKey("animation")) {
            const std::string& animation = properties.get("animation").getString();
            if (animation == "fade") m_animation = ANIMATION_FADE;
            if (animation == "fade-in") m_animation = ANIMATION_FADE_IN;
            if (animation == "none") m_animation = ANIMATION_NONE;
        }
        if (properties.hasKey("minViewTimeSeconds")) m_closeTimeoutSeconds = properties.get("minViewTimeSeconds").getInt();
        if (properties.hasKey("userClosable")) m_closable = properties.get("userClosable").getBool();
        if (properties.hasKey("scrollable")) setScrollable(properties.get("scrollable").getBool());
    } catch (const std::exception&) {
        // The keys before the bad one stay.
    }
}

// With any other name the page has no standard: it gets no bindings, and shouldStartLoad does not
// read its "js-call:" addresses as commands.
void HVTWebViewController::setRichMediaStandard(const std::string& standard) {
    if (standard == "mraid")
        m_rms = STANDARD_MRAID;
    else if (standard == "quilm")
        m_rms = STANDARD_QUILM;
    else
        m_rms = STANDARD_NONE;
}

// Presentation.

bool HVTWebViewController::isVisible() const {
    // An inline view is visible from the moment it is added; a full-screen
    // one once its presentation has ended, until it is covered or dismissed.
    if (!m_fullScreen) return m_inWindow && !m_disappearing;
    return m_inWindow && !m_appearing && !m_disappearing && m_presenting == nullptr;
}

void HVTWebViewController::later(float seconds, std::function<void()> task) {
    // Tasks may capture a plain this: they run only while the flag is alive and true, so one still
    // queued after destruction does nothing.
    std::weak_ptr<bool> alive = m_alive;
    lang::event::enqueue(seconds, [alive, task = std::move(task)] {
        if (auto held = alive.lock(); held && *held) task();
    });
}

void HVTWebViewController::addView() {
    const Frame frame = m_fullScreen ? Frame{0, 0, mainScreenSize().width, mainScreenSize().height} : m_frame;
    m_backend->createView(frame, !m_fullScreen);
    // A fade-out that was cut short may have left the page transparent, so it starts opaque;
    // present lowers it again for a fade-in.
    m_backend->setAlpha(1.0f, 0);
    m_backend->bringToFront();
    m_inWindow = true;
    syncCloseView();
    std::weak_ptr<bool> alive = m_alive;
    m_touches = lang::event::listen(framework::TOUCH_ENDED, [this, alive](const framework::TouchEvent& touch) {
        auto held = alive.lock();
        if (!held || !*held) return;
        // Every touch of the screen comes here, over the game's own views
        // and pages too: only one on this ad's shown, uncovered view is a
        // tap on it (its close area included).
        if (!takesTouchAt(touch.x, touch.y)) return;
        // A close tap may let the last reference go: not inside tap().
        lang::Ptr<HVTWebViewController> keep(this);
        tap(touch.x, touch.y);
    });
}

// Animates a view that is never put into the window and copies its frame to the page at each step,
// with the close face following. Without a key window there is no frame clock, and the page goes
// straight to its place.
void HVTWebViewController::slideTo(const Frame& to) {
    std::shared_ptr<ui::Window> window = ui::KeyWindow::get();
    if (!window) {
        m_slide = nullptr;
        m_backend->setFrame(to);
        syncCloseView();
        return;
    }
    const Frame from = m_backend->getFrame();
    auto place = std::make_shared<ui::View>(ui::Rect{from.x, from.y, from.width, from.height});
    // Names the current slide. Steps of an earlier one compare their view with it and do nothing,
    // so two slides cannot pull the page about.
    m_slide = place;
    std::weak_ptr<bool> alive = m_alive;
    ui::Tween::Target target;
    target.frame = ui::Rect{to.x, to.y, to.width, to.height};
    target.step = [this, alive](ui::View& view) {
        auto held = alive.lock();
        if (!held || !*held || m_slide.get() != &view) return;
        const ui::Rect& f = view.frame();
        m_backend->setFrame({f.x, f.y, f.width, f.height});
        syncCloseView();
    };
    window->tweens().animate(place, SLIDE_TIME, std::move(target), [this, alive, place](bool) {
        auto held = alive.lock();
        if (held && *held && m_slide == place) m_slide = nullptr;
    });
}

void HVTWebViewController::removeView() {
    // The slide ends first, or its next step would still move a page that has been taken out.
    stopSlide();
    if (m_backend->isInViewTree()) m_backend->removeFromSuperview();
    m_inWindow = false;
    m_touches = nullptr;
    syncCloseView();
}

void HVTWebViewController::present(std::function<void()> completion) {
    lang::Ptr<HVTWebViewController> keep(this);
    m_dismissWhenVisible = false;
    // A view already in the window is left as it is, and the new completion is not run.
    if (isVisible() || m_inWindow) return;
    m_visibilityChangeExpected = true;
    m_appearing = true;
    // Each presentation gets its own number. dismiss raises the counter, so the delayed
    // viewDidAppear of a presentation cut short finds another number and does nothing.
    const uint64_t generation = ++m_presentGeneration;
    m_completion = std::move(completion);
    if (m_fullScreen) {
        m_background = BACKGROUND_BLACK;
        addView();
        viewWillAppear();
        later(PRESENTATION_TIME, [this, generation] {
            if (generation == m_presentGeneration) viewDidAppear();
        });
        return;
    }
    const Frame target = m_frame;
    float time = 0;
    switch (m_animation) {
        case ANIMATION_SLIDE: {
            // From above the screen down to its place.
            m_frame.y = -target.height;
            addView();
            // addView has used the starting place above the screen, for example y -50 for a view
            // 50 high. The resting place is put back before the slide, so layout and a later
            // dismissal work from it.
            m_frame = target;
            slideTo(target);
            time = SLIDE_TIME;
            break;
        }
        case ANIMATION_FADE:
        case ANIMATION_FADE_IN:
            addView();
            // addView has just made the page opaque; it is set to transparent at once and then
            // fades up.
            m_backend->setAlpha(0.0f, 0);
            m_backend->setAlpha(1.0f, FADE_TIME);
            time = FADE_TIME;
            break;
        default:
            addView();
            break;
    }
    // Comes before the delayed step even when the time is 0, so the completion runs in a later
    // turn and not inside present.
    viewWillAppear();
    later(time, [this, generation] {
        if (generation == m_presentGeneration) viewDidAppear();
    });
}

void HVTWebViewController::dismiss(bool animated) {
    lang::Ptr<HVTWebViewController> keep(this);
    if (!isVisible()) {
        // A full-screen ad covered by another waits and goes when it is uncovered. Otherwise, with
        // no change under way, the delegate hears at once that the ad is hidden; during a change
        // nothing is sent, since its end will report.
        if (m_fullScreen && m_presenting != nullptr) {
            m_dismissWhenVisible = true;
        } else if (!m_visibilityChangeExpected && m_delegate) {
            m_delegate->onWebViewHidden();
        }
        return;
    }
    // An inline view still appearing goes at once from where it is.
    ++m_presentGeneration;
    m_appearing = false;
    // The completion belongs to the presentation that was cut short and is dropped without being
    // run.
    m_completion = nullptr;
    m_disappearing = true;
    m_visibilityChangeExpected = true;
    viewWillDisappear();
    if (m_fullScreen) {
        if (!animated || m_isEndCard) {
            removeView();
            viewDidDisappear();
            return;
        }
        later(PRESENTATION_TIME, [this] {
            removeView();
            viewDidDisappear();
        });
        return;
    }
    // ANIMATION_FADE_IN fades only on the way in; here it takes the last branch and goes at once.
    if (animated && m_animation == ANIMATION_FADE) {
        m_backend->setAlpha(0.0f, FADE_TIME);
        later(FADE_TIME, [this] {
            removeView();
            // Made opaque again once it is out of sight, so the next showing does not start from a
            // transparent page.
            m_backend->setAlpha(1.0f, 0);
            viewDidDisappear();
        });
    } else if (animated && m_animation == ANIMATION_SLIDE) {
        const Frame back = m_frame;
        // Goes up by its own height from the top edge: a view 50 high ends at y -50, just out of
        // sight. After removal it gets its resting frame back.
        slideTo({back.x, -back.height, back.width, back.height});
        later(SLIDE_TIME, [this, back] {
            removeView();
            m_backend->setFrame(back);
            viewDidDisappear();
        });
    } else {
        removeView();
        viewDidDisappear();
    }
}

void HVTWebViewController::viewWillAppear() {
    doLayout();
    // The automatic button is for closable full-screen ads only. With a minimum view time it comes
    // after that delay, and m_timerRunning keeps a second layout pass from starting another timer.
    if (m_visibilityChangeExpected && !m_closeButton.exists && m_fullScreen && !m_timerRunning && m_closable) {
        if (m_closeTimeoutSeconds <= 0) {
            showCloseButton(false);
        } else {
            m_timerRunning = true;
            const uint64_t generation = ++m_timerGeneration;
            later(static_cast<float>(m_closeTimeoutSeconds), [this, generation] { onCloseTimeout(generation); });
        }
    }
}

void HVTWebViewController::viewDidAppear() {
    lang::Ptr<HVTWebViewController> keep(this);
    m_appearing = false;
    // Taken out first because the dismiss below clears m_completion; the caller still gets its
    // completion, after the waiting dismissal has begun.
    std::function<void()> completion = std::move(m_completion);
    m_completion = nullptr;
    if (m_dismissWhenVisible) {
        m_dismissWhenVisible = false;
        m_visibilityChangeExpected = false;
        dismiss(true);
    } else if (m_visibilityChangeExpected) {
        // Cleared before the page is told, because a page that answers with a close command is
        // ignored while a change is still expected.
        m_visibilityChangeExpected = false;
        fireViewableChange(true);
    }
    if (completion) completion();
}

void HVTWebViewController::viewWillDisappear() {
    m_timerRunning = false;
    // Makes a close timer still in the queue out of date, so it cannot put a button on a later
    // showing.
    ++m_timerGeneration;
}

void HVTWebViewController::viewDidDisappear() {
    lang::Ptr<HVTWebViewController> keep(this);
    m_disappearing = false;
    if (!m_visibilityChangeExpected) return;
    m_visibilityChangeExpected = false;
    // The ad underneath is uncovered first. Both links are cleared before its viewDidAppear, so it
    // counts as visible there and can carry out a dismissal that was waiting.
    if (HVTWebViewController* under = m_presentedBy) {
        m_presentedBy = nullptr;
        under->m_presenting = nullptr;
        under->viewDidAppear();
    }
    fireViewableChange(false);
    if (m_delegate) m_delegate->onWebViewHidden();
}

void HVTWebViewController::doLayout() {
    // A slide places the page itself until it ends.
    if (!m_fullScreen && m_inWindow && !m_slide) m_backend->setFrame(m_frame);
    // Follows the frame change because the button's place is worked out from the page's size; the
    // page is told its position last.
    layoutCloseButton();
    if (m_rms == STANDARD_MRAID) mraidFirePositionChange();
}

// The close button.

void HVTWebViewController::onCloseTimeout(uint64_t generation) {
    // A timer from an earlier showing carries an older number and ends here.
    if (!m_timerRunning || generation != m_timerGeneration) return;
    m_timerRunning = false;
    showCloseButton(true);
}

void HVTWebViewController::showCloseButton(bool animated) {
    m_closeButton.exists = true;
    // A page that draws its own close control keeps the tap area but gets no images over it.
    m_closeButton.hasImages = !(m_rms == STANDARD_MRAID && m_mraid.customClose);
    layoutCloseButton();
    // Only the first call for a button fades it in; later calls change its place and images
    // without starting the fade again.
    const bool added = !m_closeButton.inView;
    if (added) {
        m_closeButton.inView = true;
        m_closeButton.alpha = 1.0f;
        m_closeButton.fadeSeconds = animated ? CLOSE_FADE_TIME : 0;
    }
    syncCloseView();
    // The face fades in on the window's frame clock.
    std::shared_ptr<ui::Window> window = ui::KeyWindow::get();
    if (added && m_closeView && window && m_closeView->superview() == window.get()) {
        // A fade still running would go on writing the alpha over the value set below.
        window->tweens().cancel(m_closeView.get());
        if (m_closeButton.fadeSeconds > 0) {
            m_closeView->setAlpha(0);
            ui::Tween::Target shown;
            shown.alpha = 1.0f;
            window->tweens().animate(m_closeView, m_closeButton.fadeSeconds, std::move(shown));
        } else {
            m_closeView->setAlpha(1);
        }
    }
}

void HVTWebViewController::layoutCloseButton() {
    if (!m_closeButton.exists) return;
    // Before the page is in the window its backend frame is not yet meaningful, so the planned
    // frame is used.
    const Frame view = m_inWindow ? m_backend->getFrame() : m_frame;
    const float size = CLOSE_BUTTON_SIZE;
    // The result is relative to the page. An axis with neither its centre nor its far-edge bit
    // stays at 0, the left or top edge, so those edges need no test; centre wins if both are set.
    const int32_t g = m_mraid.closeGravity;
    float x = 0, y = 0;
    if (g & GRAVITY_CENTER_HORIZONTAL)
        x = (view.width - size) / 2;
    else if (g & GRAVITY_RIGHT)
        x = view.width - size;
    if (g & GRAVITY_CENTER_VERTICAL)
        y = (view.height - size) / 2;
    else if (g & GRAVITY_BOTTOM)
        y = view.height - size;
    m_closeButton.frame = {std::trunc(x), std::trunc(y), size, size};
    syncCloseView();
}

void HVTWebViewController::releaseCloseButton() {
    // A fresh button has neither tap area nor face, and viewWillAppear may create one again at the
    // next showing.
    m_closeButton = CloseButton();
    syncCloseView();
}

void HVTWebViewController::syncCloseView() {
    std::shared_ptr<ui::Window> window = ui::KeyWindow::get();
    // Without a window, a shown page or images the face comes out, but m_closeButton is untouched,
    // so an area without images still takes taps.
    if (!window || !m_inWindow || !m_closeButton.inView || !m_closeButton.hasImages) {
        if (m_closeView) m_closeView->removeFromSuperview();
        return;
    }
    if (!m_closeView) {
        m_closeView = std::make_shared<SImageButton>();
        m_closeView->setName(AdsUtils::pathToImage("ads_close"));
        AdsUtils::setButtonImages(*m_closeView, AdsUtils::pathToImage("ads_close"),
                                  AdsUtils::pathToImage("ads_close_down"), "X", 20);
        // The face only: the tap on it reaches the ad through its page
        // (tap), as every touch of the ad does.
        m_closeView->setUserInteractionEnabled(false);
    }
    const Frame view = m_backend->getFrame();
    const Frame& b = m_closeButton.frame;
    // The face's box inside the button, as its images are inset.
    constexpr float top = 15, left = 15, bottom = 11, right = 11;
    // The button's frame is relative to the page and the face lies in the window, so the page's
    // origin is added. With the page at x 0, a button at x 100 and 50 wide gives a face from 115,
    // 24 wide.
    m_closeView->setFrame({view.x + b.x + left, view.y + b.y + top, b.width - left - right, b.height - top - bottom});
    // Over its page: on top when the page came to the front after it.
    const auto& subs = window->subviews();
    // The index in the window's list is the height in the stack. A view not found gives -1, so a
    // page that is not in the window never counts as lying over the face.
    auto place = [&subs](const ui::View* v) {
        for (std::size_t i = 0; i < subs.size(); ++i)
            if (subs[i].get() == v) return long(i);
        return -1L;
    };
    if (m_closeView->superview() != window.get() ||
        place(ui::PageView::of(*window, m_backend.get())) > place(m_closeView.get()))
        window->addSubview(m_closeView);
}

bool HVTWebViewController::tap(float x, float y) {
    if (!m_inWindow) return false;
    const Frame view = m_backend->getFrame();
    if (m_closeButton.inView) {
        const Frame& b = m_closeButton.frame;
        const float bx = view.x + b.x, by = view.y + b.y;
        // Left and top edges belong to the button, right and bottom do not. A close tap returns
        // before the time is noted, so it cannot be spent on a page command.
        if (x >= bx && y >= by && x < bx + b.width && y < by + b.height) {
            onCloseClicked();
            return true;
        }
    }
    if (isVisible() && x >= view.x && y >= view.y && x < view.x + view.width && y < view.y + view.height)
        m_tappedAt = std::chrono::steady_clock::now();
    return false;
}

bool HVTWebViewController::takesTouchAt(float x, float y) const {
    if (!m_inWindow || !isVisible()) return false;
    // The in-app browser lies over every ad: a tap on it is not the ad's.
    if (HVTBrowserController::coversScreen()) return false;
    // Its second part or its video player lies over it.
    if (getSecondPart() != nullptr) return false;
    if (m_videoPlayer && m_videoPlayer->isPresented()) return false;
    const Frame view = m_backend->getFrame();
    // The negated test also turns away coordinates that are not numbers, for which every
    // comparison is false.
    if (!(x >= view.x && y >= view.y && x < view.x + view.width && y < view.y + view.height)) return false;
    // Where the page lies in the key window, only a touch that lands on it
    // there is its own (a view above it has the touch).
    if (m_backend->isHosted())
        if (std::shared_ptr<ui::Window> window = ui::KeyWindow::get())
            if (ui::PageView* page = ui::PageView::of(*window, m_backend.get()))
                return window->hitTest(window->fromWindow({x, y})) == page;
    return true;
}

bool HVTWebViewController::takePlayersTap() {
    const auto tapped = m_tappedAt;
    // The tap is used up by asking, whatever the answer: one tap allows one expand, link or video,
    // and a stale one is gone as well.
    m_tappedAt.reset();
    return tapped && isVisible() &&
           std::chrono::steady_clock::now() - *tapped <= std::chrono::duration<double>(TAP_GRANT_SECONDS);
}

void HVTWebViewController::onCloseClicked() {
    lang::Ptr<HVTWebViewController> keep(this);
    if (m_rms == STANDARD_MRAID && m_mraid.state == MRAID_EXPANDED) {
        if (m_mraid.secondPart) {
            // The second part leaves the screen before the first is told, because the first then
            // drops its reference; the local one above keeps this controller alive through both
            // steps.
            dismiss(false);
            if (HVTWebViewController* first = m_mraid.first) first->mraidSecondPartClosed();
        } else {
            collapse();
        }
        return;
    }
    dismiss(true);
}

void HVTWebViewController::collapse() {
    m_background = BACKGROUND_CLEAR;
    // The frame saved while the ad was in its default state. An ad resized and then expanded
    // therefore returns to its original place, not to the resized one.
    m_frame = m_mraid.frame;
    // A running slide would move the page off the restored frame at its next step.
    stopSlide();
    if (m_inWindow) m_backend->setFrame(m_frame);
    mraidFireStateChange(MRAID_DEFAULT);
    releaseCloseButton();
    if (m_delegate) m_delegate->onWebViewCollapsed();
}

// Visibility in the page.

void HVTWebViewController::fireViewableChange(bool viewable) {
    if (m_rms == STANDARD_QUILM) fireQuilmVisibility(viewable);
    // The bridge is there only once the page is ready. The value goes over as the text "true" or
    // "false", not as a boolean.
    if (m_rms == STANDARD_MRAID && m_pageReady)
        mraidFireChangeEvent(std::string("{\"viewable\":\"") + (viewable ? "true" : "false") + "\"}");
}

void HVTWebViewController::fireQuilmVisibility(bool visible) {
    // The page need not define the handler; without one the script does nothing.
    executeJavaScript(printed("if (typeof Quilm.Platform.WebView.onVisibilityChanged === 'function')"
                                   "{Quilm.Platform.WebView.onVisibilityChanged(%s);}",
                                   visible ? "true" : "false"),
                      false);
}

// Page loading and the page's requests.

bool HVTWebViewController::shouldStartLoad(const std::string& url, pf::WebViewBackend::NavigationType type) {
    lang::Ptr<HVTWebViewController> keep(this);
    if (m_rms != STANDARD_NONE && startsWithText(url, CALL_PREFIX)) {
        // Checked on the whole address, before the command is copied and split.
        if (url.size() > MAX_COMMAND_BYTES) {
            lang::log::write(TAG, __FILE__, "shouldStartLoad", __LINE__, lang::log::LEVEL_WARNING,
                             "A page command of %zu bytes was refused", url.size());
            return false;
        }
        // "js-call:open?url=a" leaves "open?url=a". The navigation itself is refused on all of
        // these paths, since the address is a message and not a page.
        const std::string command = url.substr(std::char_traits<char>::length(CALL_PREFIX));
        if (m_rms == STANDARD_MRAID) {
            mraidProcessCommand(command);
        } else if (command.substr(0, command.find('?')) == "track") {
            const auto args = parseArgs(command);
            // Only the id is decoded; the type is passed on as sent. An id that does not decode
            // drops the event.
            const std::optional<std::string> id = decoded(args, "id");
            if (id && m_delegate) m_delegate->onQuilmTrackEvent(arg(args, "type"), *id);
        }
        return false;
    }
    // The page's own navigations, such as its first load or a redirect, go ahead. A clicked link
    // is handed to the delegate instead, and the ad's page stays where it is.
    if (type != pf::WebViewBackend::NAVIGATION_LINK_CLICKED) return true;
    // A link click is the player's (the page's own clicks are other
    // navigations), but only a shown ad opens one.
    if (!isVisible()) {
        lang::log::write(TAG, __FILE__, "shouldStartLoad", __LINE__, lang::log::LEVEL_WARNING,
                         "A link of an ad that is not shown was not opened");
        return false;
    }
    if (m_delegate) m_delegate->onWebViewLinkClicked(url);
    return false;
}

void HVTWebViewController::didFinishLoad() {
    lang::Ptr<HVTWebViewController> keep(this);
    // A page loaded by address gets its bindings now (a page given as HTML
    // has them first in it).
    injectBindings();
    if (m_rms == STANDARD_MRAID && m_mraid.state == MRAID_LOADING) {
        // A second part exists only as the expanded half of an ad, so it starts out expanded
        // rather than in the default state.
        m_mraid.state = m_mraid.secondPart ? MRAID_EXPANDED : MRAID_DEFAULT;
        // Set ahead of the general line below because mraidFireStateChange sends nothing to a page
        // that is not ready.
        m_pageReady = true;
        // The state first (the page's quiet step from "loading"), so that the
        // creative's ready handler finds it.
        mraidFireStateChange(m_mraid.state);
        mraidSetReadyState();
    }
    m_pageReady = true;
    // The delegate hears of success once per load; later navigations inside the page finish
    // without another report.
    if (!m_loaded) {
        m_loaded = true;
        if (m_delegate) m_delegate->onWebViewPageLoaded(true);
    }
}

void HVTWebViewController::didFailLoad(const pf::WebViewBackend::Error& error) {
    lang::Ptr<HVTWebViewController> keep(this);
    // A cancelled load was stopped or replaced by another, which is no failure of the ad.
    if (error.domain == pf::WebViewBackend::URL_ERROR_DOMAIN && error.code == pf::WebViewBackend::URL_ERROR_CANCELLED)
        return;
    lang::log::write(TAG, __FILE__, "didFailLoad", __LINE__, lang::log::LEVEL_ERROR,
                     "webView didFailLoadWithError: %s %d", error.domain.c_str(), error.code);
    // After a page has loaded, a later failure is not reported as a failed load; it matters only
    // if the page itself is gone, as tested below.
    if (!m_loaded && m_delegate) m_delegate->onWebViewPageLoaded(false);
    // A shown ad whose page went away (its process crashed or was ended)
    // would stay as an empty view with its close button: it ends.
    if (m_loaded && m_backend && m_backend->isGone() && (m_inWindow || m_appearing)) {
        lang::log::write(TAG, __FILE__, "didFailLoad", __LINE__, lang::log::LEVEL_WARNING,
                         "A shown ad's page went away: the ad ends");
        dismiss(false);
    }
}

// The screen.

void HVTWebViewController::setMainScreenSize(std::optional<Size> size) {
    screenOverride() = size;
}

HVTWebViewController::Size HVTWebViewController::mainScreenSize() {
    Size size;
    if (screenOverride()) {
        size = *screenOverride();
    } else {
        const float scale = getDisplayScale() > 0 ? getDisplayScale() : 1.0f;
        size = {static_cast<float>(getScreenWidthPixels()) / scale, static_cast<float>(getScreenHeightPixels()) / scale};
    }
    // The result is in landscape whichever way the device reports it: 640 by 960 becomes 960 by
    // 640.
    if (size.height > size.width) std::swap(size.width, size.height);
    return {std::trunc(size.width), std::trunc(size.height)};
}

void HVTWebViewController::setVideoPlayerOpener(VideoPlayerOpener opener) {
    // Shared by all controllers. Setting an empty opener brings back the native player in
    // mraidHandlePlayVideo.
    videoOpener() = std::move(opener);
}

// The MRAID container.

int32_t HVTWebViewController::closeGravityFromString(const std::string& name) {
    static const std::map<std::string, int32_t> names = {
        {"top-right", 5}, {"top-left", 9},     {"top-center", 17},   {"center", 48},
        {"bottom-right", 6}, {"bottom-left", 10}, {"bottom-center", 18}};
    auto it = names.find(name);
    // A missing position arrives as an empty name and takes the default corner, like an unknown
    // one.
    return it == names.end() ? DEFAULT_GRAVITY : it->second;
}

HVTWebViewController::Frame HVTWebViewController::clampToScreenBounds(const Frame& frame) {
    const Size screen = mainScreenSize();
    Frame f = frame;
    // The size is limited first because the position depends on it. On a 960 wide screen, x 900
    // with width 200 becomes x 760, which keeps the right edge on screen.
    f.width = f.width < 1 ? 1 : std::min(f.width, screen.width);
    f.height = f.height < 1 ? 1 : std::min(f.height, screen.height);
    f.x = f.x < 0 ? 0 : std::min(f.x, screen.width - f.width);
    f.y = f.y < 0 ? 0 : std::min(f.y, screen.height - f.height);
    return f;
}

void HVTWebViewController::mraidFireChangeEvent(const std::string& json) {
    // The text becomes part of a script, so it must be valid JSON. The callers here build it from
    // whole numbers and fixed words, not from anything a page sent.
    executeJavaScript("window.mraidbridge.fireChangeEvent(" + json + ");", false);
}

void HVTWebViewController::mraidSetReadyState() {
    const Size screen = mainScreenSize();
    const int w = whole(screen.width), h = whole(screen.height);
    // The sizes, support and placement type go out before the ready event, so the creative's ready
    // handler can already read them.
    mraidFireChangeEvent(printed(
        "{\"screenSize\":{\"width\":%d,\"height\":%d},\"maxSize\":{\"width\":%d,\"height\":%d},"
        "\"support\":{\"inlineVideo\":\"true\"},\"placementType\":\"%s\"}",
        w, h, w, h, m_fullScreen ? "interstitial" : "inline"));
    executeJavaScript("window.mraidbridge.fireReadyEvent();", false);
}

void HVTWebViewController::mraidFireStateChange(int32_t state) {
    // Stored even when the page cannot be told yet, since the commands are judged by this state
    // and not by what the page knows.
    m_mraid.state = state;
    if (!m_pageReady) return;
    mraidFireChangeEvent(printed("{\"state\":\"%s\"}", MRAID_STATE_NAMES[state]));
}

void HVTWebViewController::mraidFirePositionChange() {
    if (!m_pageReady) return;
    // Full-screen reports the whole screen. An inline view in the window reports where it is now,
    // which during a slide differs from its resting frame.
    const Frame f = m_fullScreen ? Frame{0, 0, mainScreenSize().width, mainScreenSize().height}
                                 : (m_inWindow ? m_backend->getFrame() : m_frame);
    mraidFireChangeEvent(printed("{\"currentPosition\":{\"x\":%d,\"y\":%d,\"width\":%d,\"height\":%d}}",
                                      whole(f.x), whole(f.y), whole(f.width), whole(f.height)));
}

void HVTWebViewController::mraidProcessCommand(const std::string& command) {
    // A handler may close the ad, and the delegate may then drop its last reference while this
    // call is still running.
    lang::Ptr<HVTWebViewController> keep(this);
    const auto args = parseArgs(command);
    // The whole name: "closeXYZ" is no close.
    const std::string name = command.substr(0, command.find('?'));
    if (name == "close")
        mraidHandleClose();
    else if (name == "expand")
        mraidHandleExpand(args);
    else if (name == "resize")
        mraidHandleResize(args);
    else if (name == "open")
        mraidHandleOpen(args);
    else if (name == "playVideo")
        mraidHandlePlayVideo(args);
    else if (name == "useCustomClose")
        mraidHandleCustomClose(args);
    else
        lang::log::write(TAG, __FILE__, "mraidProcessCommand", __LINE__, lang::log::LEVEL_WARNING,
                         "An unknown MRAID command was ignored: %.40s", name.c_str());
}

void HVTWebViewController::mraidHandleClose() {
    switch (m_mraid.state) {
        case MRAID_EXPANDED:
            if (m_mraid.secondPart) {
                dismiss(false);
                if (HVTWebViewController* first = m_mraid.first) first->mraidSecondPartClosed();
            } else {
                collapse();
            }
            break;
        case MRAID_DEFAULT:
        case MRAID_RESIZED:
            // The ad is already appearing or disappearing, and a close in between would cross that
            // change.
            if (m_visibilityChangeExpected) break;
            // An ad never shown that closes itself would be hidden, loaded
            // again, and close again: it acts only while shown.
            if (!isVisible()) {
                lang::log::write(TAG, __FILE__, "mraidHandleClose", __LINE__, lang::log::LEVEL_WARNING,
                                 "An ad that is not shown asked to close: ignored");
                break;
            }
            // Sent before the dismissal, while the page is still in the window. In the hidden
            // state, further close, expand and resize commands do nothing.
            mraidFireStateChange(MRAID_HIDDEN);
            dismiss(true);
            break;
        default:
            break;
    }
}

void HVTWebViewController::mraidHandleExpand(const std::map<std::string, std::string>& args) {
    // Only an inline ad in its default or resized state can grow; this test comes before the tap
    // is asked for, so a refused expand does not use it up.
    if (m_fullScreen || (m_mraid.state != MRAID_DEFAULT && m_mraid.state != MRAID_RESIZED)) return;
    // As a link: only on the player's tap on the shown ad.
    if (!takePlayersTap()) {
        lang::log::write(TAG, __FILE__, "mraidHandleExpand", __LINE__, lang::log::LEVEL_WARNING,
                         "An ad was not expanded: it is not shown or the player did not tap it");
        return;
    }
    m_mraid.customClose = arg(args, "useCustomClose") == "true";
    m_mraid.closeGravity = DEFAULT_GRAVITY;
    // A resized frame is not saved over the default one, which is what collapse returns to.
    if (m_mraid.state == MRAID_DEFAULT) m_mraid.frame = m_frame;
    mraidFireStateChange(MRAID_EXPANDED);
    const std::optional<std::string> url = decoded(args, "url");
    if (url && !url->empty() && isWebURL(*url)) {
        // The second part gets no delegate, so its own load and hide events go nowhere; the first
        // part reports the expand and the collapse for both.
        lang::Ptr<HVTWebViewController> second(new HVTWebViewController(nullptr));
        m_mraid.controller = second;
        second->mraidLoadSecondPart(*url, this, m_mraid.customClose);
        second->present();
    } else {
        if (url && !url->empty())
            lang::log::write(TAG, __FILE__, "mraidHandleExpand", __LINE__, lang::log::LEVEL_WARNING,
                             "An expand to a page that is not a web address is shown in place");
        m_background = BACKGROUND_DIM;
        const Size screen = mainScreenSize();
        m_frame = {0, 0, screen.width, screen.height};
        // The slide is stopped before the page takes the whole screen, or its next step would
        // shrink it back.
        stopSlide();
    if (m_inWindow) m_backend->setFrame(m_frame);
        mraidFirePositionChange();
        showCloseButton(false);
    }
    if (m_delegate) m_delegate->onWebViewExpanded();
}

void HVTWebViewController::mraidLoadSecondPart(const std::string& url, HVTWebViewController* first, bool customClose) {
    // The standard comes before the load, because it decides whether the page gets its bindings
    // and whether its commands are heard.
    m_rms = STANDARD_MRAID;
    m_mraid.secondPart = true;
    m_mraid.first = first;
    m_mraid.customClose = customClose;
    // Put up before the page loads, so the player can close the second part even if its page never
    // arrives.
    showCloseButton(false);
    load(url);
}

void HVTWebViewController::mraidSecondPartClosed() {
    lang::Ptr<HVTWebViewController> keep(this);
    // Without a second part there is nothing to undo, so a repeated report sends no second
    // collapse to the delegate.
    if (!m_mraid.controller) return;
    mraidFireStateChange(MRAID_DEFAULT);
    // The back pointer is cleared before the reference is dropped, because the second part is
    // often still running its own close and lives a little longer.
    m_mraid.controller->m_mraid.first = nullptr;
    m_mraid.controller = nullptr;
    if (m_delegate) m_delegate->onWebViewCollapsed();
}

void HVTWebViewController::mraidHandleResize(const std::map<std::string, std::string>& args) {
    if (m_fullScreen || m_mraid.state == MRAID_LOADING || m_mraid.state == MRAID_EXPANDED ||
        m_mraid.state == MRAID_HIDDEN)
        return;
    const auto width = strictInt(arg(args, "width"));
    const auto height = strictInt(arg(args, "height"));
    const auto offsetX = strictInt(arg(args, "offsetX"));
    const auto offsetY = strictInt(arg(args, "offsetY"));
    // All four are required. A missing one arrives as empty text, which strictInt refuses, and the
    // view then stays as it was.
    if (!width || !height || !offsetX || !offsetY) {
        lang::log::write(TAG, __FILE__, "mraidHandleResize", __LINE__, lang::log::LEVEL_WARNING,
                         "A resize without four whole numbers was ignored");
        return;
    }
    // Saved only from the default state, so a series of resizes still leads back to the original
    // frame.
    if (m_mraid.state == MRAID_DEFAULT) m_mraid.frame = m_frame;
    // The bounds' origin is the view's own (0, 0).
    const Frame wanted{static_cast<float>(*offsetX), static_cast<float>(*offsetY), static_cast<float>(*width),
                       static_cast<float>(*height)};
    // Held on screen whatever "allowOffscreen" says, so the close area the
    // ad gets stays where the player can reach it.
    m_frame = clampToScreenBounds(wanted);
    stopSlide();
    if (m_inWindow) m_backend->setFrame(m_frame);
    // A resized page draws its own close control; the controller supplies only the tap area, at
    // the corner the page names.
    m_mraid.customClose = true;
    m_mraid.closeGravity = closeGravityFromString(arg(args, "customClosePosition"));
    showCloseButton(false);
    // The position goes first, so a page that reacts to the new state already knows its new place.
    mraidFirePositionChange();
    mraidFireStateChange(MRAID_RESIZED);
}

void HVTWebViewController::mraidHandleOpen(const std::map<std::string, std::string>& args) {
    const std::optional<std::string> url = decoded(args, "url");
    // Checked before the tap is taken, so a command without a usable address does not use it up.
    if (!url || url->empty() || !m_delegate) return;
    // The page may call this whenever it likes (preloaded, never shown, no
    // touch): only the player's tap on the shown ad opens a link.
    if (!takePlayersTap()) {
        lang::log::write(TAG, __FILE__, "mraidHandleOpen", __LINE__, lang::log::LEVEL_WARNING,
                         "An ad's link was not opened: the ad is not shown or the player did not tap it");
        return;
    }
    m_delegate->onWebViewLinkClicked(*url);
}

void HVTWebViewController::mraidHandlePlayVideo(const std::map<std::string, std::string>& args) {
    const std::optional<std::string> url = decoded(args, "url");
    if (!url || url->empty()) return;
    // The tests of the address come before takePlayersTap, so a refused address leaves the tap for
    // a corrected request.
    if (!isWebURL(*url)) {
        lang::log::write(TAG, __FILE__, "mraidHandlePlayVideo", __LINE__, lang::log::LEVEL_WARNING,
                         "A video that is not a web address was not played");
        return;
    }
    if (!takePlayersTap()) {
        lang::log::write(TAG, __FILE__, "mraidHandlePlayVideo", __LINE__, lang::log::LEVEL_WARNING,
                         "An ad's video was not played: the ad is not shown or the player did not tap it");
        return;
    }
    if (videoOpener()) {
        videoOpener()(*url);
        return;
    }
    // The native player, without a delegate: it closes itself at the end or on the player's close.
    auto player = std::make_unique<HVTVideoPlayerController>(nullptr);
    player->setMode(HVTVideoPlayerController::MODE_OVERLAY,
                    R"({"userClosable": true, "linkDisabled": true, "rewardable": true})");
    // On failure the local owner destroys the new player at the return, and a player from an
    // earlier command stays in place.
    if (!player->load(*url)) {
        lang::log::write(TAG, __FILE__, "mraidHandlePlayVideo", __LINE__, lang::log::LEVEL_WARNING,
                         "The ad's video could not be played");
        return;
    }
    player->present();
    // Kept beyond this call because the player must live through its showing, and takesTouchAt
    // asks it whether it covers the ad. A player from an earlier command is destroyed here.
    m_videoPlayer = std::move(player);
}

void HVTWebViewController::mraidHandleCustomClose(const std::map<std::string, std::string>& args) {
    // Any value other than "true", a missing one included, brings the standard close images back.
    m_mraid.customClose = arg(args, "useCustomClose") == "true";
    // A page that draws its own close control after the button is up (its
    // ready handler runs after a close button without delay is shown)
    // leaves the button a bare tap area, not a second control over its own.
    if (m_mraid.state == MRAID_EXPANDED || m_closeButton.exists) showCloseButton(false);
}

}  // namespace qcs::ads
