#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cloud/ads/HVTWebViewControllerDelegate.h"
#include "cloud/loginui/SImageButton.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Link.h"
#include "engine/pf/webview/WebViewBackend.h"

namespace qcs::ads {

// The controller of an ad's web page: shown inline at a rectangle over the
// game or full screen, with its close button and close delay, its
// presentation and dismissal animations, and the page's two script bridges:
// the standard "quilm" (tracking) and the standard "mraid" (the container:
// states, position, expand, resize, close, open, video, custom close,
// and the two-part expand into a second full-screen controller).
//
// The page is pf::WebViewBackend's (the headless page by default); the
// controller keeps the model of its view: the backend's frame and alpha and
// its place in the view tree, in points. Presentation times pass on the frame
// clock (the deferred call queue); an inline view's slide and the close
// button's fade move on the key window's animations (Window::advance, the
// same time step in the game). Pages are outside input: their commands
// are parsed strictly and the URLs they give are loaded only when http or
// https. Main thread only.
class HVTVideoPlayerController;

class HVTWebViewController : public lang::Object, private pf::WebViewBackend::Delegate {
public:
    using Frame = pf::WebViewBackend::Frame;
    struct Size {
        float width = 0, height = 0;
    };

    enum Standard { STANDARD_NONE = 0, STANDARD_QUILM = 1, STANDARD_MRAID = 2 };
    enum Animation { ANIMATION_SLIDE = 0, ANIMATION_FADE = 1, ANIMATION_FADE_IN = 2, ANIMATION_NONE = 3 };
    enum MraidState { MRAID_LOADING = 0, MRAID_DEFAULT = 1, MRAID_EXPANDED = 2, MRAID_RESIZED = 3, MRAID_HIDDEN = 4 };
    // Close gravity bits.
    enum Gravity { GRAVITY_TOP = 1, GRAVITY_BOTTOM = 2, GRAVITY_RIGHT = 4, GRAVITY_LEFT = 8,
                   GRAVITY_CENTER_HORIZONTAL = 16, GRAVITY_CENTER_VERTICAL = 32 };
    static constexpr int32_t DEFAULT_GRAVITY = GRAVITY_TOP | GRAVITY_RIGHT;

    // Seconds of frame time.
    static constexpr float PRESENTATION_TIME = 0.3f;
    static constexpr float SLIDE_TIME = 0.7f;
    static constexpr float FADE_TIME = 0.3f;
    static constexpr float CLOSE_FADE_TIME = 0.1f;
    // The close button's side in points.
    static constexpr float CLOSE_BUTTON_SIZE = 50.0f;
    // Backgrounds, 0xAARRGGBB.
    static constexpr uint32_t BACKGROUND_CLEAR = 0x00000000u;
    static constexpr uint32_t BACKGROUND_BLACK = 0xFF000000u;
    static constexpr uint32_t BACKGROUND_DIM = 0x80000000u;

    // The close button as it is now.
    struct CloseButton {
        bool exists = false;    // created (released again on collapse)
        bool inView = false;    // added to the view
        bool hasImages = false; // false: an invisible tap area (custom close)
        Frame frame;            // in the view's coordinates
        float alpha = 0;
        float fadeSeconds = 0;  // the fade-in it started with
    };

    // Full screen and closable, the MRAID state "loading".
    explicit HVTWebViewController(HVTWebViewControllerDelegate* delegate);
    // The same in end-card mode: a full-screen dismissal is never animated.
    static lang::Ptr<HVTWebViewController> createEndCard(HVTWebViewControllerDelegate* delegate);
    // Removes the view, stops the close delay, detaches the page; a second
    // part still shown is dismissed without animation.
    ~HVTWebViewController() override;
    HVTWebViewController(const HVTWebViewController&) = delete;
    HVTWebViewController& operator=(const HVTWebViewController&) = delete;

    void setDelegate(HVTWebViewControllerDelegate* delegate) { m_delegate = delegate; }

    // Pages. http, https and bundle file URLs ("/path" is a file of the
    // bundle); anything else fails the load.
    void load(const std::string& url);
    void loadHTML(const std::string& html, const std::string& baseURL = "");
    void reload();

    // Inline from now on, at that rectangle in pixels.
    void setPosition(int32_t x, int32_t y, int32_t width, int32_t height);
    void setScale(float scale);
    // JSON text: "animation", "minViewTimeSeconds", "userClosable",
    // "scrollable", applied in that order until the first bad one.
    void setUIProperties(const std::string& json);
    void setRichMediaStandard(const std::string& standard);
    void setScrollable(bool scrollable) { m_scrollable = scrollable; }

    void present(std::function<void()> completion = nullptr);
    void dismiss(bool animated);
    // The view is in the window and not covered by a controller it presented.
    bool isVisible() const;

    // Runs script in the page (async: in a timer of its own, after this call).
    std::optional<std::string> executeJavaScript(const std::string& script, bool async);

    // A tap of the player at (x, y) in points of the screen; true when it
    // hit the close button (which then acts). A tap elsewhere on the shown
    // view lets its page open one link (MRAID "open") within
    // TAP_GRANT_SECONDS: a page opens nothing the player did not tap, and
    // nothing while it is not shown. Touches on an ad's page come here
    // before they reach the page.
    bool tap(float x, float y);
    // Whether a touch of the screen at (x, y) is one on this ad: inside its
    // view while that is shown and not covered by its second part or its
    // video player. Only those reach tap() from the game's touches.
    bool takesTouchAt(float x, float y) const;
    static constexpr double TAP_GRANT_SECONDS = 5.0;
    void onCloseClicked();

    // The screen in points, the longer side as width: the device queries'
    // unless set; nullopt restores them.
    static void setMainScreenSize(std::optional<Size> size);
    static Size mainScreenSize();
    // Where MRAID playVideo sends the video; none set: the native video
    // player, made here and presented over the screen, kept until the next
    // playVideo or the controller's end.
    using VideoPlayerOpener = std::function<void(const std::string& url)>;
    static void setVideoPlayerOpener(VideoPlayerOpener opener);

    // The player MRAID playVideo made (null without one).
    HVTVideoPlayerController* getVideoPlayer() const { return m_videoPlayer.get(); }

    static int32_t closeGravityFromString(const std::string& name);
    // Clamps frame into the screen (width and height at least 1).
    static Frame clampToScreenBounds(const Frame& frame);

    // The MRAID side, as the page's commands reach it (the text after
    // "js-call:").
    void mraidProcessCommand(const std::string& command);
    void mraidSecondPartClosed();

    // State, for the view that owns it and for tests.
    pf::WebViewBackend* getBackend() const { return m_backend.get(); }
    bool isFullScreen() const { return m_fullScreen; }
    bool isClosable() const { return m_closable; }
    bool isEndCard() const { return m_isEndCard; }
    int32_t getCloseTimeoutSeconds() const { return m_closeTimeoutSeconds; }
    bool isCloseTimerRunning() const { return m_timerRunning; }
    int32_t getStandard() const { return m_rms; }
    int32_t getAnimation() const { return m_animation; }
    bool isScrollable() const { return m_scrollable; }
    float getScale() const { return m_scale; }
    uint32_t getBackground() const { return m_background; }
    const CloseButton& getCloseButton() const { return m_closeButton; }
    int32_t getMraidState() const { return m_mraid.state; }
    int32_t getCloseGravity() const { return m_mraid.closeGravity; }
    const Frame& getSavedFrame() const { return m_mraid.frame; }
    bool hasCustomClose() const { return m_mraid.customClose; }
    bool isSecondPart() const { return m_mraid.secondPart; }
    HVTWebViewController* getSecondPart() const { return m_mraid.secondPart ? nullptr : m_mraid.controller.get(); }
    bool isVisibilityChangeExpected() const { return m_visibilityChangeExpected; }

private:
    std::unique_ptr<HVTVideoPlayerController> m_videoPlayer;
    explicit HVTWebViewController(HVTWebViewControllerDelegate* delegate, bool endCard);

    bool shouldStartLoad(const std::string& url, pf::WebViewBackend::NavigationType type) override;
    void didFinishLoad() override;
    void didFailLoad(const pf::WebViewBackend::Error& error) override;

    void injectBindings();
    // A tap of the player on the shown view, not yet used by a link; using it.
    bool takePlayersTap();
    void addView();
    void removeView();
    void later(float seconds, std::function<void()> task);
    // Moves an inline view's page from where it is to `to` over SLIDE_TIME
    // on the key window's frame clock (at once without a key window).
    void slideTo(const Frame& to);
    void stopSlide() { m_slide = nullptr; }
    void viewWillAppear();
    void viewDidAppear();
    void viewWillDisappear();
    void viewDidDisappear();
    void doLayout();
    void showCloseButton(bool animated);
    void layoutCloseButton();
    void releaseCloseButton();
    // The close button's face in the key window, over the page, while the
    // button is in the view and has images (a custom close has none).
    void syncCloseView();
    void onCloseTimeout(uint64_t generation);
    void fireViewableChange(bool viewable);
    void fireQuilmVisibility(bool visible);

    void mraidFireChangeEvent(const std::string& json);
    void mraidSetReadyState();
    void mraidFireStateChange(int32_t state);
    void mraidFirePositionChange();
    void mraidHandleClose();
    void mraidHandleExpand(const std::map<std::string, std::string>& args);
    void mraidHandleResize(const std::map<std::string, std::string>& args);
    void mraidHandleOpen(const std::map<std::string, std::string>& args);
    void mraidHandlePlayVideo(const std::map<std::string, std::string>& args);
    void mraidHandleCustomClose(const std::map<std::string, std::string>& args);
    void mraidLoadSecondPart(const std::string& url, HVTWebViewController* first, bool customClose);
    void collapse();

    HVTWebViewControllerDelegate* m_delegate = nullptr;
    lang::Ptr<pf::WebViewBackend> m_backend;
    CloseButton m_closeButton;
    std::shared_ptr<SImageButton> m_closeView;
    // The page's place while it slides: the window's animations move it and
    // the page follows (null when no slide runs).
    std::shared_ptr<ui::View> m_slide;
    bool m_loaded = false;
    bool m_pageReady = false;  // the page has finished loading: it takes events
    bool m_fullScreen = true;
    bool m_visibilityChangeExpected = false;
    bool m_dismissWhenVisible = false;
    bool m_isEndCard = false;
    bool m_closable = true;
    int32_t m_closeTimeoutSeconds = 0;
    bool m_timerRunning = false;
    uint64_t m_timerGeneration = 0;
    int32_t m_rms = STANDARD_NONE;
    int32_t m_animation = ANIMATION_SLIDE;
    bool m_scrollable = false;
    float m_scale = 1.0f;
    uint32_t m_background = BACKGROUND_BLACK;
    Frame m_frame;               // the view's frame while inline
    bool m_inWindow = false;     // the view is in the window
    bool m_appearing = false;    // presented, not yet appeared
    bool m_disappearing = false; // dismissed, not yet gone
    uint64_t m_presentGeneration = 0;  // a dismissal drops the appearance under way
    HVTWebViewController* m_presenting = nullptr;  // the controller presented over this one
    HVTWebViewController* m_presentedBy = nullptr;
    std::function<void()> m_completion;
    // When the player last tapped the shown view (not its close button).
    std::optional<std::chrono::steady_clock::time_point> m_tappedAt;
    // The player's touches while the view is in the window: each one that
    // ends is a tap (the close button's, or the ad's).
    lang::Ptr<lang::event::Link> m_touches;
    struct Mraid {
        int32_t state = MRAID_LOADING;
        int32_t closeGravity = DEFAULT_GRAVITY;
        Frame frame;
        bool customClose = false;
        bool secondPart = false;
        // First part: the second part (owned). Second part: the first (not owned).
        lang::Ptr<HVTWebViewController> controller;
        HVTWebViewController* first = nullptr;
    } m_mraid;
    // Queued calls check it: none reaches a controller that has gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace qcs::ads
