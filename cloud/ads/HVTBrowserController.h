#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/webview/WebViewBackend.h"

namespace qcs {
class SImageButton;
}
namespace qcs::ui {
class Button;
class View;
}

namespace qcs::ads {

// The in-app browser: a full-screen page under a toolbar (close, reload,
// back, forward, share and a busy indicator), an error alert and a share
// sheet. Web pages (http, https) stay inside; a link of any other scheme the
// launcher accepts, tapped by the player, leaves the game through it and
// closes the browser (a page that sends itself there opens nothing); the
// rest is left to the page. The page is pf::WebViewBackend's; once the
// browser has disappeared its page is let go and the next link loads into
// a new one. Appearances pass on the frame clock.
//
// Its views are the key window's while it is presented: the toolbar, the
// alert and the sheet lie over its page (and over every page and view shown
// before it, an ad's) and take their touches before them; under its page a
// clear cover as large as the screen keeps every other touch on the browser
// from the game. Main thread only.
class HVTBrowserController : public lang::Object, private pf::WebViewBackend::Delegate {
public:
    using Frame = pf::WebViewBackend::Frame;

    static constexpr float TOOLBAR_HEIGHT = 44.0f;
    static constexpr float BUTTON_SIZE = 30.0f;
    static constexpr uint32_t TOOLBAR_COLOR = 0xFF000000u;
    // Seconds of frame time an appearance or a disappearance takes.
    static constexpr float PRESENTATION_TIME = 0.3f;

    // The share sheet's buttons, in order; the cancel button follows them.
    static constexpr int SHARE_OPEN = 0;
    static constexpr int SHARE_COPY = 1;
    static constexpr int SHARE_CANCEL = 2;

    // Where a URL of another scheme goes; true when it was opened. The
    // launcher's by default (its allowlist decides).
    using SystemOpener = std::function<bool(const std::string& url)>;
    static void setSystemOpener(SystemOpener opener);
    // Where "Copy link" puts its text; the system clipboard by default.
    using Clipboard = std::function<void(const std::string& text)>;
    static void setClipboard(Clipboard clipboard);
    // Whether a browser is in the key window now: it covers the screen, so
    // nothing under it (an ad's page) takes a tap.
    static bool coversScreen();

    // onHidden: called each time the browser has disappeared.
    explicit HVTBrowserController(std::function<void()> onHidden);
    ~HVTBrowserController() override;
    HVTBrowserController(const HVTBrowserController&) = delete;
    HVTBrowserController& operator=(const HVTBrowserController&) = delete;

    // A text without a scheme gets "http://" in front; the text kept for
    // sharing is the one given.
    void load(const std::string& url);
    void present();
    void dismiss();

    // The toolbar's buttons.
    void closeTapped() { dismiss(); }
    void refreshTapped();
    void backTapped();
    void fwdTapped();
    void actionTapped();

    // The share sheet's choice: SHARE_OPEN opens the URL in the system
    // browser, SHARE_COPY copies it; any other index (cancel, a tap outside)
    // does nothing.
    void shareSheetDismissed(int buttonIndex);
    bool isShareSheetShown() const { return m_actionSheet; }
    // The error alert, while shown: its message.
    const std::optional<std::string>& getErrorAlert() const { return m_errorView; }
    void closeErrorAlert();

    bool isVisible() const { return m_visible; }
    bool isSpinnerRunning() const { return m_pendingLoads > 0; }
    int getPendingLoads() const { return m_pendingLoads; }
    const std::string& getURL() const { return m_url; }
    pf::WebViewBackend* getBackend() const { return m_webView.get(); }
    // The toolbar and its buttons, in points.
    struct Layout {
        Frame toolbar, webView, close, refresh, back, forward, share, spinner;
    };
    Layout doLayout() const;

    // The views, for the host and for tests: the part over its page (null
    // before the first present) and its named parts: the toolbar
    // "ads_browser_toolbar", the buttons by their images' names
    // ("ads_browser_back" is the close button), the busy indicator
    // "ads_browser_spinner", the alert "ads_browser_alert" with its button
    // "ads_browser_alert_ok", the sheet "ads_browser_sheet" with its buttons
    // "ads_browser_sheet_0", "_1" and "_2" (cancel).
    ui::View* getChrome() const;
    ui::View* findView(const std::string& name) const;

private:
    class Chrome;

    bool shouldStartLoad(const std::string& url, pf::WebViewBackend::NavigationType type) override;
    void didFinishLoad() override;
    void didFailLoad(const pf::WebViewBackend::Error& error) override;

    void later(float seconds, std::function<void()> task);
    void viewWillAppear();
    void viewDidAppear();
    void viewWillDisappear();
    void viewDidDisappear();
    void loadFinished();
    // Back and forward as the page can go, the busy indicator as loads are
    // pending, the alert and the sheet as they are shown.
    void updateToolbar();
    void makeViews();
    void addViews();
    void removeViews();
    void layoutViews();

    lang::Ptr<pf::WebViewBackend> m_webView;
    bool m_actionSheet = false;
    std::optional<std::string> m_errorView;
    std::function<void()> m_onHidden;
    std::string m_url;
    std::string m_nativeLoad;
    int m_pendingLoads = 0;
    bool m_isBeingPresentedOrDismissed = false;
    bool m_dismissWhenVisible = false;
    bool m_visible = false;  // appeared and not yet disappearing
    bool m_inWindow = false;
    std::shared_ptr<Chrome> m_chrome;
    std::shared_ptr<ui::View> m_cover;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace qcs::ads
