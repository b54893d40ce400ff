#include "cloud/ads/HVTBrowserController.h"

#include <SDL.h>

#include <cctype>
#include <utility>

#include "cloud/ads/HVTWebViewController.h"
#include "cloud/ads/TrackingAddress.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Queue.h"
#include "engine/pf/Launcher.h"

namespace qcs::ads {

namespace {

HVTBrowserController::SystemOpener& systemOpener() {
    static HVTBrowserController::SystemOpener opener;
    return opener;
}

HVTBrowserController::Clipboard& clipboard() {
    static HVTBrowserController::Clipboard installed;
    return installed;
}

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
        const unsigned char c = static_cast<unsigned char>(url[i]);
        const bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return "";
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

}  // namespace

void HVTBrowserController::setSystemOpener(SystemOpener opener) {
    systemOpener() = std::move(opener);
}

void HVTBrowserController::setClipboard(Clipboard installed) {
    clipboard() = std::move(installed);
}

HVTBrowserController::HVTBrowserController(std::function<void()> onHidden)
    : m_webView(pf::WebViewBackend::create()), m_onHidden(std::move(onHidden)) {
    m_webView->setDelegate(this);
}

HVTBrowserController::~HVTBrowserController() {
    *m_alive = false;
    m_webView->setDelegate(nullptr);
    m_webView->stopLoading();
    if (m_webView->isInViewTree()) m_webView->removeFromSuperview();
}

void HVTBrowserController::load(const std::string& url) {
    // "host/path" is a web address; the browser shows web pages only.
    const std::string target = schemeOf(url).empty() ? "http://" + url : url;
    if (!isWebAddress(target)) {
        lang::log::write("Ads/Browser", __FILE__, "load", __LINE__, lang::log::LEVEL_WARNING,
                         "A page that is no web address was not loaded");
        return;
    }
    m_url = url;
    ++m_pendingLoads;
    m_nativeLoad = target;  // a page that asks before it loads: counted already
    m_webView->loadRequest(target);
}

void HVTBrowserController::later(float seconds, std::function<void()> task) {
    std::weak_ptr<bool> alive = m_alive;
    lang::event::enqueue(seconds, [alive, task = std::move(task)] {
        if (auto held = alive.lock(); held && *held) task();
    });
}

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

void HVTBrowserController::present() {
    m_dismissWhenVisible = false;
    if (m_inWindow) return;
    m_webView->createView(doLayout().webView, false);
    m_webView->setAlpha(1.0f, PRESENTATION_TIME);
    m_webView->bringToFront();
    m_inWindow = true;
    viewWillAppear();
    later(PRESENTATION_TIME, [this] { viewDidAppear(); });
}

void HVTBrowserController::dismiss() {
    m_webView->stopLoading();
    m_pendingLoads = 0;
    if (!m_isBeingPresentedOrDismissed) {
        if (!m_inWindow) return;
        viewWillDisappear();
        later(PRESENTATION_TIME, [this] { viewDidDisappear(); });
    } else {
        m_dismissWhenVisible = true;
    }
}

void HVTBrowserController::viewWillAppear() {
    doLayout();
    m_isBeingPresentedOrDismissed = true;
}

void HVTBrowserController::viewDidAppear() {
    lang::Ptr<HVTBrowserController> keep(this);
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
    lang::Ptr<HVTBrowserController> keep(this);
    m_isBeingPresentedOrDismissed = false;
    if (m_webView->isInViewTree()) m_webView->removeFromSuperview();
    m_inWindow = false;
    m_actionSheet = false;
    if (m_onHidden) m_onHidden();
}

void HVTBrowserController::refreshTapped() {
    ++m_pendingLoads;
    m_webView->reload();
}

void HVTBrowserController::actionTapped() {
    m_actionSheet = true;
}

void HVTBrowserController::shareSheetDismissed(int buttonIndex) {
    if (!m_actionSheet) return;
    m_actionSheet = false;
    if (buttonIndex == 0) {
        openInSystem(m_url);
    } else if (buttonIndex == 1) {
        if (clipboard())
            clipboard()(m_url);
        else
            SDL_SetClipboardText(m_url.c_str());
    }
}

bool HVTBrowserController::shouldStartLoad(const std::string& url, pf::WebViewBackend::NavigationType) {
    lang::Ptr<HVTBrowserController> keep(this);
    const std::string scheme = schemeOf(url);
    if (!m_nativeLoad.empty() && url == m_nativeLoad) {
        m_nativeLoad.clear();
        return true;
    }
    if (scheme == "http" || scheme == "https") {
        ++m_pendingLoads;
        return true;
    }
    // Only what the launcher's allowlist takes leaves the game; nothing
    // else is loaded (a page never navigates to "javascript:", "file:" or
    // "data:").
    if (openInSystem(url)) {
        dismiss();
        return false;
    }
    lang::log::write("Ads/Browser", __FILE__, "shouldStartLoad", __LINE__, lang::log::LEVEL_WARNING,
                     "A navigation to an address that is no web address was refused");
    return false;
}

void HVTBrowserController::loadFinished() {
    if (m_pendingLoads > 0) --m_pendingLoads;
}

void HVTBrowserController::didFinishLoad() {
    loadFinished();
}

void HVTBrowserController::didFailLoad(const pf::WebViewBackend::Error& error) {
    loadFinished();
    if (m_errorView) return;
    if (error.domain == pf::WebViewBackend::URL_ERROR_DOMAIN && error.code == pf::WebViewBackend::URL_ERROR_CANCELLED)
        return;
    if (error.domain == "WebKitErrorDomain" && error.code == 102) return;
    m_errorView = "The page could not be loaded (" + error.domain + " " + std::to_string(error.code) + ").";
}

}  // namespace qcs::ads
