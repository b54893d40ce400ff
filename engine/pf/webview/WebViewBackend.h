#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace gr {
class Context;
}

namespace pf {

// The page half of a web view: what shows and runs the page. The web view's
// controller drives it and hears back from it through its Delegate. A
// backend also keeps the model of the view it is shown in (frame, alpha,
// place in the view tree), in points.
//
// Backends on Linux: the real engine's page (WpePageBackend), the headless
// page over duktape (the default) and the scripted page that tests drive.
// Main thread only.
class WebViewBackend : public lang::Object {
public:
    struct Frame {
        float x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Frame&) const = default;
    };

    // Why a load failed: an error domain and code as the page loader gives
    // them. A load cancelled by a newer one is URL_ERROR_DOMAIN, -999.
    struct Error {
        std::string domain;
        int code = 0;
    };
    static const char* const URL_ERROR_DOMAIN;  // "NSURLErrorDomain"
    static constexpr int URL_ERROR_UNKNOWN = -1;
    static constexpr int URL_ERROR_CANCELLED = -999;
    static constexpr int URL_ERROR_TIMED_OUT = -1001;
    static constexpr int URL_ERROR_UNSUPPORTED_URL = -1002;
    static constexpr int URL_ERROR_CANNOT_CONNECT_TO_HOST = -1004;
    static constexpr int URL_ERROR_NETWORK_CONNECTION_LOST = -1005;
    static constexpr int URL_ERROR_HTTP_TOO_MANY_REDIRECTS = -1007;
    static constexpr int URL_ERROR_BAD_SERVER_RESPONSE = -1011;
    static constexpr int URL_ERROR_CANNOT_DECODE_CONTENT_DATA = -1016;
    // Plain http to a host that may be reached only over https.
    static constexpr int URL_ERROR_SECURE_CONNECTION_REQUIRED = -1022;
    // A TLS certificate that does not verify.
    static constexpr int URL_ERROR_SERVER_CERTIFICATE_UNTRUSTED = -1202;
    static constexpr int URL_ERROR_FILE_DOES_NOT_EXIST = -1100;
    static constexpr int URL_ERROR_DATA_LENGTH_EXCEEDS_MAXIMUM = -1103;

    // What started a request.
    enum NavigationType {
        NAVIGATION_LINK_CLICKED = 0,
        NAVIGATION_FORM_SUBMITTED = 1,
        NAVIGATION_BACK_FORWARD = 2,
        NAVIGATION_RELOAD = 3,
        NAVIGATION_FORM_RESUBMITTED = 4,
        NAVIGATION_OTHER = 5,  // script navigation, frames, redirects
    };

    // The controller's side. A backend calls it only from the main loop's
    // own turns or from inside its own operations, and holds a reference to
    // itself while it does, so the delegate may release the backend there.
    class Delegate {
    public:
        // Every request the page makes before it starts; false refuses it.
        virtual bool shouldStartLoad(const std::string& url, NavigationType type) = 0;
        virtual void didFinishLoad() = 0;
        virtual void didFailLoad(const Error& error) = 0;

    protected:
        ~Delegate() = default;
    };

    // Where pages lie among a program's own views. The program's view tree
    // hosts each page in a view of its own: a page whose view enters the
    // view tree (createView) or comes to its front (bringToFront) lies over
    // everything the tree shows so far, and views added after it lie over
    // it; the hosting view draws the page (draw) where it lies and hands it
    // the touches that land on it first (touch, scroll). Pages are placed
    // only while a host is set; the rest are drawn and touched by the
    // engine's own calls (WpePageBackend::drawAll, touchAll).
    class Host {
    public:
        // True when the page was placed (it is then hosted until removed).
        virtual bool placePage(WebViewBackend& page) = 0;
        // The page's view left the view tree, or the page is going.
        virtual void removePage(WebViewBackend& page) = 0;

    protected:
        ~Host() = default;
    };
    // Main thread; null: pages made from now on are not placed.
    static void setHost(Host* host);
    static Host* getHost();
    // Whether a host's view holds the page now.
    bool isHosted() const { return m_hosted; }

    WebViewBackend() = default;
    ~WebViewBackend() override;
    WebViewBackend(const WebViewBackend&) = delete;
    WebViewBackend& operator=(const WebViewBackend&) = delete;

    // Null detaches: nothing is reported afterwards.
    void setDelegate(Delegate* delegate) { m_delegate = delegate; }
    Delegate* getDelegate() const { return m_delegate; }

    // The page.
    virtual void loadRequest(const std::string& url) = 0;
    virtual void loadHTMLString(const std::string& html, const std::string& baseURL) = 0;
    virtual void reload() = 0;
    virtual void stopLoading() = 0;
    // The page's history: whether there is a page before or after the one
    // shown, and going there (a request the delegate decides on, as
    // NAVIGATION_BACK_FORWARD); nothing when there is none.
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    // Runs script in the page now; its result as text, or nothing when the
    // page gives no text back (no page, an error, undefined, an object).
    virtual std::optional<std::string> evaluateScript(const std::string& script) = 0;
    // Runs script in the page, in order with the others, for callers that
    // need no result: an engine whose page runs apart sends it and does not
    // wait; here it runs now.
    virtual void sendScript(const std::string& script) { evaluateScript(script); }
    // The page's title ("" without one); an engine that keeps it answers
    // without asking the page.
    virtual std::string pageTitle() { return evaluateScript("document.title").value_or(""); }
    // The address of the page shown now ("about:blank" before the first
    // load): whose page a request of the page comes from.
    virtual std::string getPageURL() const = 0;
    // Whether the page may hold frames of other origins whose navigations
    // reach the delegate as the page's own (a real browser engine): the
    // bridge then takes only calls made through the functions it injected.
    virtual bool hostsForeignFrames() const { return false; }
    // Whether the page is gone for good (its engine's process ended): it
    // shows and runs nothing from now on.
    virtual bool isGone() const { return false; }

    // The view, in points. It starts outside the view tree, transparent
    // (alpha 0).
    virtual void createView(const Frame& frame, bool transparentBackground);
    virtual void setFrame(const Frame& frame) { m_frame = frame; }
    const Frame& getFrame() const { return m_frame; }
    // Seconds above 0 animate the change (the value is the end value at once).
    virtual void setAlpha(float alpha, double animationSeconds);
    float getAlpha() const { return m_alpha; }
    double getLastAlphaAnimation() const { return m_alphaAnimation; }
    virtual void bringToFront();
    int getFrontCount() const { return m_frontCount; }
    virtual void removeFromSuperview();
    bool isInViewTree() const { return m_inViewTree; }
    bool hasTransparentBackground() const { return m_transparent; }
    bool isVisible() const { return m_inViewTree && m_alpha > 0; }

    // The page where its view lies, for the view that hosts it; pixels of
    // the screen. An engine that draws no page draws nothing here and does
    // nothing with touches (its view still takes them: it lies there).
    virtual void draw(gr::Context* context) { (void)context; }
    // 0 began, 1 moved, 2 ended, 3 cancelled; true when the page took it (a
    // touch that began on it, with its moves and end).
    virtual bool touch(int phase, uint32_t id, float x, float y) {
        (void)phase, (void)id, (void)x, (void)y;
        return false;
    }
    // Mouse-wheel steps at a point of the screen over the page.
    virtual void scroll(float x, float y, int dx, int dy) { (void)x, (void)y, (void)dx, (void)dy; }

    // Pixels per point of the screen the view is shown on: the host window's
    // content scale, 1 without a host.
    virtual float getScreenScale() const;

    // Where new web views get their backend; null restores the default: the
    // engine TESSEL_WEB_ENGINE names ("wpe" or "headless"), else the
    // program's default engine (the headless page unless the program sets
    // another); the headless page wherever the real engine cannot start.
    // Tests install their own for their lifetime.
    using Factory = std::function<lang::Ptr<WebViewBackend>()>;
    static void setFactory(Factory factory);
    static lang::Ptr<WebViewBackend> create();
    enum class Engine { HEADLESS, WPE };
    // Main thread, before the first view.
    static void setDefaultEngine(Engine engine);
    static Engine chosenEngine();

private:
    Delegate* m_delegate = nullptr;
    Frame m_frame;
    float m_alpha = 0;
    double m_alphaAnimation = 0;
    int m_frontCount = 0;
    bool m_inViewTree = false;
    bool m_transparent = false;
    bool m_hosted = false;
    void place();
    void unplace();
};

}  // namespace pf
