/*
 * Shows an ad's web page over the game, with a toolbar, an error alert and a share sheet drawn
 * above it. load() hands an address to the web view and present() puts it on screen; the web view
 * then reports back through shouldStartLoad(), didFinishLoad() and didFailLoad(). These calls and
 * the button handlers change a few fields, such as m_pendingLoads, m_errorView and m_actionSheet,
 * and updateToolbar() makes the views match, so a change to those fields needs that call after it.
 * Appearing and disappearing take two steps, the second queued with later() after
 * PRESENTATION_TIME. A closed browser replaces its web view but keeps its own views for the next
 * showing.
 */
#include "cloud/ads/HVTBrowserController.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>
#include <vector>

#include "cloud/ads/ActivitySpinner.h"
#include "cloud/ads/AdsUtils.h"
#include "cloud/ads/HVTWebViewController.h"
#include "cloud/ads/TrackingAddress.h"
#include "cloud/loginui/Button.h"
#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/PageView.h"
#include "cloud/loginui/Label.h"
#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/Painter.h"
#include "cloud/loginui/SImageButton.h"
#include "cloud/loginui/Window.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Queue.h"
#include "engine/pf/Launcher.h"

namespace qcs::ads {

namespace {

// Shared by the browsers of the process; while it is empty, openInSystem() uses the platform
// launcher.
HVTBrowserController::SystemOpener& systemOpener() {
    static HVTBrowserController::SystemOpener opener;
    return opener;
}

HVTBrowserController::Clipboard& clipboard() {
    static HVTBrowserController::Clipboard installed;
    return installed;
}

// Returns whether the address was taken, which shouldStartLoad() uses to decide if the browser
// closes.
bool openInSystem(const std::string& url) {
    if (systemOpener()) return systemOpener()(url);
    lang::Ptr<pf::Launcher> launcher(new pf::Launcher());
    return launcher->openURL(url);
}

// The scheme of url in lower case; "" when it has none.
std::string schemeOf(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return "";
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        // The character functions are undefined for negative values, which a plain char above 127
        // can have.
        const unsigned char c = static_cast<unsigned char>(url[i]);
        const bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return "";
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

// Raised in present() and lowered in viewDidDisappear() or the destructor; m_inWindow keeps the
// two sides balanced for each browser.
int& browsersInWindow() {
    static int count = 0;
    return count;
}

// What the phone's page loader says of a failed load, for the alert.
std::string describe(const pf::WebViewBackend::Error& error) {
    using B = pf::WebViewBackend;
    // The codes have these meanings in this domain only; an error of another domain gets the
    // general text at the end.
    if (error.domain == B::URL_ERROR_DOMAIN) {
        switch (error.code) {
            case B::URL_ERROR_TIMED_OUT: return "The request timed out.";
            case -1003: return "A server with the specified hostname could not be found.";
            case -1009: return "The Internet connection appears to be offline.";
            case B::URL_ERROR_UNSUPPORTED_URL: return "unsupported URL";
            case B::URL_ERROR_CANNOT_CONNECT_TO_HOST: return "Could not connect to the server.";
            case B::URL_ERROR_NETWORK_CONNECTION_LOST: return "The network connection was lost.";
            case B::URL_ERROR_HTTP_TOO_MANY_REDIRECTS: return "too many HTTP redirects";
            case B::URL_ERROR_BAD_SERVER_RESPONSE: return "The server returned a bad response.";
            case B::URL_ERROR_CANNOT_DECODE_CONTENT_DATA: return "The page's content could not be read.";
            case B::URL_ERROR_SECURE_CONNECTION_REQUIRED: return "A secure connection is required for this page.";
            case B::URL_ERROR_SERVER_CERTIFICATE_UNTRUSTED:
                return "The certificate for this server is invalid.";
            case B::URL_ERROR_FILE_DOES_NOT_EXIST: return "The requested URL was not found on this server.";
            case B::URL_ERROR_DATA_LENGTH_EXCEEDS_MAXIMUM: return "The page is too large to load.";
            default: break;
        }
    }
    return "The page could not be loaded.";
}

// A dimmed layer over the whole browser that takes every touch while it
// shows (the alert's, the sheet's).
class Modal : public ui::View {
public:
    Modal() { setBackgroundColor(0x66000000u); }
    // A touch that began and ended on the layer itself, outside its parts.
    std::function<void()> onTap;
    void touchesEnded(const ui::Touch& touch) override {
        // The touch comes in window coordinates and is converted before the test. Without onTap,
        // as on the alert, a tap on the layer does nothing.
        if (!onTap || !bounds().contains(fromWindow(touch.location))) return;
        // onTap may close the sheet and drop the last reference to this layer; keep holds it until
        // the call has returned.
        std::shared_ptr<View> keep = weak_from_this().lock();
        onTap();
    }
};

std::shared_ptr<ui::Button> textButton(const std::string& name, const std::string& title, uint32_t color,
                                       uint32_t background, uint32_t pressed) {
    auto button = std::make_shared<ui::Button>();
    button->setName(name);
    button->setTitle(title);
    button->titleLabel().setFont("OpenSans", 17);
    button->titleLabel().setTextColor(color);
    button->setBackgroundColor(ui::Button::Normal, background);
    button->setBackgroundColor(ui::Button::Highlighted, pressed);
    return button;
}

}  // namespace

// The browser's views over its page: the toolbar with its buttons and busy
// indicator, and the alert and the sheet while shown. Only its parts take
// touches: the rest of the screen is the page's.
class HVTBrowserController::Chrome : public ui::View {
public:
    std::shared_ptr<ui::View> toolbar = std::make_shared<ui::View>();
    std::shared_ptr<SImageButton> close = std::make_shared<SImageButton>();
    std::shared_ptr<SImageButton> refresh = std::make_shared<SImageButton>();
    std::shared_ptr<SImageButton> back = std::make_shared<SImageButton>();
    std::shared_ptr<SImageButton> forward = std::make_shared<SImageButton>();
    std::shared_ptr<SImageButton> share = std::make_shared<SImageButton>();
    std::shared_ptr<ActivitySpinner> spinner = std::make_shared<ActivitySpinner>();
    // The alert, its message and the sheet are null while not shown; updateToolbar() makes and
    // drops them.
    std::shared_ptr<Modal> alert;
    std::shared_ptr<ui::Label> alertMessage;
    std::shared_ptr<Modal> sheet;

    ui::View* hitTest(ui::Point local) override {
        // The chrome covers the whole screen, so a hit on the chrome itself means no part of it
        // was touched. Null lets the touch go on to the page below.
        View* hit = View::hitTest(local);
        return hit == this ? nullptr : hit;
    }
};

void HVTBrowserController::setSystemOpener(SystemOpener opener) {
    systemOpener() = std::move(opener);
}

void HVTBrowserController::setClipboard(Clipboard installed) {
    clipboard() = std::move(installed);
}

bool HVTBrowserController::coversScreen() {
    return browsersInWindow() > 0;
}

HVTBrowserController::HVTBrowserController(std::function<void()> onHidden)
    : m_webView(pf::WebViewBackend::create()), m_onHidden(std::move(onHidden)) {
    m_webView->setDelegate(this);
}

HVTBrowserController::~HVTBrowserController() {
    *m_alive = false;
    // Detached before stopLoading(), so that a stop cannot report to an object that is being
    // destroyed.
    m_webView->setDelegate(nullptr);
    m_webView->stopLoading();
    if (m_webView->isInViewTree()) m_webView->removeFromSuperview();
    removeViews();
    // Destroyed while on screen, the browser would otherwise leave coversScreen() true for good.
    if (m_inWindow) --browsersInWindow();
}

void HVTBrowserController::load(const std::string& url) {
    // "host/path" is a web address; the browser shows web pages only.
    const std::string target = schemeOf(url).empty() ? "http://" + url : url;
    // Tested before any field changes, so a refused address leaves the current page and the load
    // count alone.
    if (!isWebAddress(target)) {
        lang::log::write("Ads/Browser", __FILE__, "load", __LINE__, lang::log::LEVEL_WARNING,
                         "A page that is no web address was not loaded");
        return;
    }
    m_url = url;
    ++m_pendingLoads;
    m_nativeLoad = target;  // a page that asks before it loads: counted already
    // m_nativeLoad must be set before this call: the page may ask shouldStartLoad() from inside
    // it, and without the mark this load would be counted twice.
    m_webView->loadRequest(target);
    updateToolbar();
}

// Queues a task that is dropped when the browser is gone by then, which is why tasks may capture
// this as a plain pointer.
void HVTBrowserController::later(float seconds, std::function<void()> task) {
    std::weak_ptr<bool> alive = m_alive;
    lang::event::enqueue(seconds, [alive, task = std::move(task)] {
        if (auto held = alive.lock(); held && *held) task();
    });
}

// Places the buttons from the right edge inwards, each frame derived from the one before. On a
// screen 1024 wide, share is at x 979, forward at 934, back at 889, refresh at 844 and the spinner
// at 804. The page fills what the toolbar leaves.
HVTBrowserController::Layout HVTBrowserController::doLayout() const {
    const HVTWebViewController::Size screen = HVTWebViewController::mainScreenSize();
    Layout l;
    l.toolbar = {0, 0, screen.width, TOOLBAR_HEIGHT};
    l.webView = {0, TOOLBAR_HEIGHT, screen.width, screen.height - TOOLBAR_HEIGHT};
    l.close = {15, 7, BUTTON_SIZE, BUTTON_SIZE};
    l.share = {screen.width - 45, 7, BUTTON_SIZE, BUTTON_SIZE};
    l.forward = {l.share.x - 45, 7, BUTTON_SIZE, BUTTON_SIZE};
    l.back = {l.forward.x - 45, 7, BUTTON_SIZE, BUTTON_SIZE};
    l.refresh = {l.back.x - 45, 7, BUTTON_SIZE, BUTTON_SIZE};
    l.spinner = {l.refresh.x - 40, 7, BUTTON_SIZE, BUTTON_SIZE};
    return l;
}

ui::View* HVTBrowserController::getChrome() const {
    return m_chrome.get();
}

// Null until addViews() has made the views for the first time.
ui::View* HVTBrowserController::findView(const std::string& name) const {
    return m_chrome ? m_chrome->find(name) : nullptr;
}

// Builds the views once; later showings reuse them, so they must not hold anything that belongs to
// a single page.
void HVTBrowserController::makeViews() {
    if (m_chrome) return;
    m_chrome = std::make_shared<Chrome>();
    m_chrome->setName("ads_browser");
    m_chrome->toolbar->setName("ads_browser_toolbar");
    m_chrome->toolbar->setBackgroundColor(TOOLBAR_COLOR);
    m_chrome->addSubview(m_chrome->toolbar);
    std::weak_ptr<bool> alive = m_alive;
    // A tap may let the last reference to the browser go: kept through it.
    auto act = [this, alive](void (HVTBrowserController::*tapped)()) {
        // The window shares ownership of the chrome, so a button may outlive the browser; alive is
        // asked before this is touched.
        return [this, alive, tapped](ui::Button&) {
            auto held = alive.lock();
            if (!held || !*held) return;
            lang::Ptr<HVTBrowserController> keep(this);
            (this->*tapped)();
        };
    };
    // image serves twice, as the picture's name and as the view name that findView() looks up.
    struct Part {
        std::shared_ptr<SImageButton> button;
        const char* image;
        const char* sign;
        void (HVTBrowserController::*tapped)();
    };
    const Part parts[] = {
        {m_chrome->close, "ads_browser_back", "X", &HVTBrowserController::closeTapped},
        {m_chrome->refresh, "ads_browser_refresh", "R", &HVTBrowserController::refreshTapped},
        {m_chrome->back, "ads_browser_backward", "<", &HVTBrowserController::backTapped},
        {m_chrome->forward, "ads_browser_forward", ">", &HVTBrowserController::fwdTapped},
        {m_chrome->share, "ads_browser_open_in_browser", "...", &HVTBrowserController::actionTapped},
    };
    for (const Part& part : parts) {
        const std::string image = AdsUtils::pathToImage(part.image);
        part.button->setName(part.image);
        AdsUtils::setButtonImages(*part.button, image, image + "_down", part.sign, 16);
        part.button->setAction(act(part.tapped));
        m_chrome->toolbar->addSubview(part.button);
    }
    m_chrome->spinner->setName("ads_browser_spinner");
    m_chrome->spinner->setUserInteractionEnabled(false);
    m_chrome->toolbar->addSubview(m_chrome->spinner);

    m_cover = std::make_shared<ui::View>();
    m_cover->setName("ads_browser_cover");
}

// Does nothing before the views exist. It also runs at the end of updateToolbar(), which is how a
// newly made alert or sheet gets its frame.
void HVTBrowserController::layoutViews() {
    if (!m_chrome) return;
    const Layout l = doLayout();
    auto rect = [](const Frame& f) { return ui::Rect{f.x, f.y, f.width, f.height}; };
    const ui::Rect screen{0, 0, l.toolbar.width, l.toolbar.height + l.webView.height};
    m_chrome->setFrame(screen);
    m_cover->setFrame(screen);
    m_chrome->toolbar->setFrame(rect(l.toolbar));
    m_chrome->close->setFrame(rect(l.close));
    m_chrome->refresh->setFrame(rect(l.refresh));
    m_chrome->back->setFrame(rect(l.back));
    m_chrome->forward->setFrame(rect(l.forward));
    m_chrome->share->setFrame(rect(l.share));
    m_chrome->spinner->setFrame(rect(l.spinner));
    for (ui::View* modal : {static_cast<ui::View*>(m_chrome->alert.get()), static_cast<ui::View*>(m_chrome->sheet.get())})
        if (modal) modal->setFrame({0, 0, screen.width, screen.height});
    if (m_chrome->alert) {
        ui::View& box = *m_chrome->alert->subviews().front();
        const float w = 270;
        const float textHeight =
            m_chrome->alertMessage->textSize({w - 32, screen.height / 2}).height;
        // Margin, title, gap, message, gap and button. A message 20 high gives 128: the message
        // spans 48 to 68, the line lies at 83 and the button starts at 84.
        const float h = 16 + 24 + 8 + textHeight + 16 + 44;
        box.setFrame(ui::Rect{(screen.width - w) / 2, (screen.height - h) / 2, w, h}.integral());
        box.subviews()[0]->setFrame({16, 16, w - 32, 24});
        m_chrome->alertMessage->setFrame({16, 48, w - 32, textHeight});
        box.subviews()[2]->setFrame({0, h - 45, w, 1});
        box.subviews()[3]->setFrame({0, h - 44, w, 44});
    }
    if (m_chrome->sheet) {
        const auto& buttons = m_chrome->sheet->subviews();
        // Stacks the buttons upwards from the last one, with a gap of 1. On a screen 768 high,
        // three buttons get y 716, 671 and 626, so the last title is the lowest.
        float y = screen.height - 8;
        for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
            y -= 44;
            (*it)->setFrame({8, y, screen.width - 16, 44});
            y -= 1;
        }
    }
}

void HVTBrowserController::addViews() {
    std::shared_ptr<ui::Window> window = ui::KeyWindow::get();
    // Without a window there is nowhere to put the toolbar, and the views are not made.
    if (!window) return;
    makeViews();
    layoutViews();
    updateToolbar();
    // The cover under the page, the toolbar over it.
    window->insertSubviewBelow(m_cover, ui::PageView::of(*window, m_webView.get()));
    window->addSubview(m_chrome);
}

// Takes the views off the window but keeps them; addViews() puts the same ones back.
void HVTBrowserController::removeViews() {
    if (m_chrome) m_chrome->removeFromSuperview();
    if (m_cover) m_cover->removeFromSuperview();
}

// Brings the views in line with the fields: button states, spinner, alert and sheet. It may be
// called before the views exist and as often as needed, because the alert and the sheet are made
// only when their field is set and no view is there yet.
void HVTBrowserController::updateToolbar() {
    if (!m_chrome) return;
    m_chrome->back->setEnabled(m_webView->canGoBack());
    m_chrome->forward->setEnabled(m_webView->canGoForward());
    for (SImageButton* b : {m_chrome->back.get(), m_chrome->forward.get()}) b->setAlpha(b->isEnabled() ? 1.0f : 0.4f);
    if (m_pendingLoads > 0)
        m_chrome->spinner->startAnimating();
    else
        m_chrome->spinner->stopAnimating();

    // The alert, as shown.
    if (m_errorView && !m_chrome->alert) {
        auto alert = std::make_shared<Modal>();
        alert->setName("ads_browser_alert");
        auto box = std::make_shared<ui::View>();
        box->setBackgroundColor(0xF2F2F2F2u);
        auto title = std::make_shared<ui::Label>();
        title->setText(qcs::localizedString("quilm_ads_browser_error", "Error"));
        title->setFont("OpenSans-CondensedBold", 18);
        title->setAlignment(ui::Label::AlignCenter);
        m_chrome->alertMessage = std::make_shared<ui::Label>();
        m_chrome->alertMessage->setName("ads_browser_alert_message");
        m_chrome->alertMessage->setFont("OpenSans", 14);
        m_chrome->alertMessage->setAlignment(ui::Label::AlignCenter);
        m_chrome->alertMessage->setNumberOfLines(0);
        auto line = std::make_shared<ui::View>();
        line->setBackgroundColor(0xFFC8C8C8u);
        auto ok = textButton("ads_browser_alert_ok", qcs::localizedString("quilm_ads_browser_ok", "OK"), 0xFF1A6FE0u, 0, 0xFFDDDDDDu);
        std::weak_ptr<bool> alive = m_alive;
        ok->setAction([this, alive](ui::Button&) {
            if (auto held = alive.lock(); held && *held) closeErrorAlert();
        });
        // layoutViews() finds these parts by index, so a change of order here needs the same
        // change there.
        for (const std::shared_ptr<ui::View>& part :
             {std::static_pointer_cast<ui::View>(title), std::static_pointer_cast<ui::View>(m_chrome->alertMessage),
              line, std::static_pointer_cast<ui::View>(ok)})
            box->addSubview(part);
        alert->addSubview(box);
        m_chrome->alert = alert;
        m_chrome->addSubview(alert);
    } else if (!m_errorView && m_chrome->alert) {
        m_chrome->alert->removeFromSuperview();
        m_chrome->alert.reset();
        m_chrome->alertMessage.reset();
    }
    // Outside the creation branch, so the label follows m_errorView while the alert stays up.
    if (m_chrome->alertMessage && m_errorView) m_chrome->alertMessage->setText(*m_errorView);

    // The sheet, as shown.
    if (m_actionSheet && !m_chrome->sheet) {
        auto sheet = std::make_shared<Modal>();
        sheet->setName("ads_browser_sheet");
        std::weak_ptr<bool> alive = m_alive;
        // Makes the action for one choice, used by the buttons and by a tap outside the sheet.
        // Closing the sheet may lead to the browser's last reference being dropped, so keep holds
        // it through the call.
        auto choose = [this, alive](int index) {
            return std::function<void()>([this, alive, index] {
                auto held = alive.lock();
                if (!held || !*held) return;
                lang::Ptr<HVTBrowserController> keep(this);
                shareSheetDismissed(index);
            });
        };
        // The position in this list is the index given to shareSheetDismissed(), so the order must
        // agree with SHARE_OPEN and SHARE_COPY.
        std::vector<std::string> titles = {qcs::localizedString("quilm_ads_browser_open", "Open in Safari"),
                                           qcs::localizedString("quilm_ads_browser_copy_link", "Copy link")};
        // A tablet's sheet has no cancel button: a tap outside it cancels.
        if (!AdsUtils::interfaceIdiomIsIpad()) titles.push_back(qcs::localizedString("quilm_ads_browser_cancel", "Cancel"));
        for (size_t i = 0; i < titles.size(); ++i) {
            auto button = textButton("ads_browser_sheet_" + std::to_string(i), titles[i], 0xFFFFFFFFu, 0xE6262626u,
                                     0xE6505050u);
            button->setAction([pick = choose(int(i))](ui::Button&) { pick(); });
            sheet->addSubview(button);
        }
        // A tablet's sheet goes with a tap outside it, selecting nothing;
        // a phone's stays until a button is tapped.
        if (AdsUtils::interfaceIdiomIsIpad()) sheet->onTap = choose(-1);
        m_chrome->sheet = sheet;
        m_chrome->addSubview(sheet);
    } else if (!m_actionSheet && m_chrome->sheet) {
        m_chrome->sheet->removeFromSuperview();
        m_chrome->sheet.reset();
    }
    // Last, because an alert or sheet made above has no frame yet.
    layoutViews();
}

void HVTBrowserController::present() {
    // Asking for the browser again withdraws a dismissal that was waiting for it to finish
    // appearing. When it is already in the window nothing more is needed: a new link simply loads
    // into the page on screen.
    m_dismissWhenVisible = false;
    if (m_inWindow) return;
    // The page's view must exist before addViews(), which looks it up in the window to put the
    // cover beneath it.
    m_webView->createView(doLayout().webView, false);
    m_webView->setAlpha(1.0f, PRESENTATION_TIME);
    m_webView->bringToFront();
    m_inWindow = true;
    ++browsersInWindow();
    addViews();
    viewWillAppear();
    later(PRESENTATION_TIME, [this] { viewDidAppear(); });
}

// Stops the page at once, but closes only from a settled state. During a transition it leaves a
// mark instead, which viewDidAppear() acts on; if the browser was already disappearing, the next
// present() clears the mark.
void HVTBrowserController::dismiss() {
    m_webView->stopLoading();
    // The stopped loads no longer count; a late report of their end is absorbed by loadFinished().
    m_pendingLoads = 0;
    updateToolbar();
    if (!m_isBeingPresentedOrDismissed) {
        if (!m_inWindow) return;
        viewWillDisappear();
        later(PRESENTATION_TIME, [this] { viewDidDisappear(); });
    } else {
        m_dismissWhenVisible = true;
    }
}

void HVTBrowserController::viewWillAppear() {
    layoutViews();
    m_isBeingPresentedOrDismissed = true;
}

void HVTBrowserController::viewDidAppear() {
    lang::Ptr<HVTBrowserController> keep(this);
    // Cleared before the dismiss() below, which would otherwise see a transition and put itself
    // off again.
    m_isBeingPresentedOrDismissed = false;
    m_visible = true;
    if (m_dismissWhenVisible) {
        m_dismissWhenVisible = false;
        dismiss();
    }
}

void HVTBrowserController::viewWillDisappear() {
    m_isBeingPresentedOrDismissed = true;
    m_visible = false;
}

void HVTBrowserController::viewDidDisappear() {
    // The m_onHidden call at the end may release the last reference to the browser.
    lang::Ptr<HVTBrowserController> keep(this);
    m_isBeingPresentedOrDismissed = false;
    if (m_webView->isInViewTree()) m_webView->removeFromSuperview();
    // The closed browser's page goes, with whatever it runs; the next link
    // gets a fresh one.
    m_webView->setDelegate(nullptr);
    m_webView->stopLoading();
    // Made here rather than in present(), because load() comes before present() and needs a web
    // view to load into.
    m_webView = pf::WebViewBackend::create();
    m_webView->setDelegate(this);
    if (m_inWindow) --browsersInWindow();
    m_inWindow = false;
    // A sheet left open must not come back with the next showing.
    m_actionSheet = false;
    updateToolbar();
    removeViews();
    // Called last, with m_inWindow already false, so that the callback can present the browser
    // again; before that, present() would return early.
    if (m_onHidden) m_onHidden();
}

void HVTBrowserController::refreshTapped() {
    ++m_pendingLoads;
    m_webView->reload();
    updateToolbar();
}

// The page asks the delegate before it goes: counted there.
void HVTBrowserController::backTapped() {
    m_webView->goBack();
    updateToolbar();
}

void HVTBrowserController::fwdTapped() {
    m_webView->goForward();
    updateToolbar();
}

// Only records the wish; updateToolbar() builds the sheet from it.
void HVTBrowserController::actionTapped() {
    m_actionSheet = true;
    updateToolbar();
}

void HVTBrowserController::closeErrorAlert() {
    // Also lets the next failure show, since didFailLoad() stays quiet while an error is set.
    m_errorView.reset();
    updateToolbar();
}

void HVTBrowserController::shareSheetDismissed(int buttonIndex) {
    // A second choice, after the sheet has closed, does nothing.
    if (!m_actionSheet) return;
    // The sheet closes before the choice is carried out. An index that matches neither case, such
    // as Cancel or the -1 of a tap outside, ends there.
    m_actionSheet = false;
    updateToolbar();
    if (buttonIndex == SHARE_OPEN) {
        openInSystem(m_url);
    } else if (buttonIndex == SHARE_COPY) {
        if (clipboard())
            clipboard()(m_url);
        else
            SDL_SetClipboardText(m_url.c_str());
    }
}

// Decides whether the page may go to url; true lets the web view load it. The load started by
// load() passes uncounted, and another http or https address passes and is counted. With a
// different scheme the page stays where it is: after a tap on a link the address is offered to the
// system, and otherwise it is refused.
bool HVTBrowserController::shouldStartLoad(const std::string& url, pf::WebViewBackend::NavigationType type) {
    lang::Ptr<HVTBrowserController> keep(this);
    const std::string scheme = schemeOf(url);
    if (!m_nativeLoad.empty() && url == m_nativeLoad) {
        // Cleared at the first match, so a later navigation to the same address is counted like
        // any other.
        m_nativeLoad.clear();
        updateToolbar();
        return true;
    }
    if (scheme == "http" || scheme == "https") {
        // Balanced by didFinishLoad() or didFailLoad(), which take one off again.
        ++m_pendingLoads;
        updateToolbar();
        return true;
    }
    updateToolbar();
    // Another program opens only on the player's tap on a link: a page
    // that sends itself there opens nothing.
    if (type != pf::WebViewBackend::NAVIGATION_LINK_CLICKED) {
        lang::log::write("Ads/Browser", __FILE__, "shouldStartLoad", __LINE__, lang::log::LEVEL_WARNING,
                         "A page's own navigation out of the game (no tap) was refused");
        return false;
    }
    // Only what the launcher's allowlist takes leaves the game; nothing
    // else is loaded (a page never navigates to "javascript:", "file:" or
    // "data:").
    if (openInSystem(url)) {
        // The player has moved on to another program, so the browser closes; the page itself still
        // must not follow the address.
        dismiss();
        return false;
    }
    lang::log::write("Ads/Browser", __FILE__, "shouldStartLoad", __LINE__, lang::log::LEVEL_WARNING,
                     "A navigation to an address that is no web address was refused");
    return false;
}

void HVTBrowserController::loadFinished() {
    // Never goes below zero, because dismiss() resets the count while reports of stopped loads may
    // still arrive.
    if (m_pendingLoads > 0) --m_pendingLoads;
}

void HVTBrowserController::didFinishLoad() {
    loadFinished();
    updateToolbar();
}

void HVTBrowserController::didFailLoad(const pf::WebViewBackend::Error& error) {
    // Counted first, since a failure that shows no alert has ended a load all the same; without
    // this the spinner would keep turning.
    loadFinished();
    // While an alert is up, further failures are not shown, so the player reads the first one. A
    // cancelled load is no error to report, as stopLoading() can cause it.
    const bool quiet =
        m_errorView ||
        (error.domain == pf::WebViewBackend::URL_ERROR_DOMAIN && error.code == pf::WebViewBackend::URL_ERROR_CANCELLED) ||
        (error.domain == "WebKitErrorDomain" && error.code == 102);
    if (!quiet) m_errorView = describe(error);
    updateToolbar();
}

}  // namespace qcs::ads
