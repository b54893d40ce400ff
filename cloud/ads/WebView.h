#pragma once

#include <cstdint>
#include <string>

#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"

namespace qcs::ads {

class HVTWebViewController;

// An ad's web page for the rich-media view: the facade over the ad web view
// controller, which it owns with the delegate that turns the controller's
// reports into Listener calls. Main thread.
class WebView : public lang::Object {
public:
    // What the page reports. Not owned.
    class Listener {
    public:
        virtual void onWebViewPageLoaded(WebView* view, bool ok) = 0;
        virtual void onWebViewLinkClicked(WebView* view, const std::string& url) = 0;
        virtual void onWebViewTrackEvent(WebView* view, const std::string& name, const std::string& id) = 0;
        virtual void onWebViewExpanded(WebView* view) = 0;
        virtual void onWebViewCollapsed(WebView* view) = 0;
        virtual void onWebViewHidden(WebView* view) = 0;

    protected:
        ~Listener() = default;
    };

    class Impl;

    WebView();
    ~WebView() override;
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    // Pixels.
    void setPosition(int32_t x, int32_t y, int32_t width, int32_t height);
    void setScale(float scale);
    void setUIProperties(const std::string& json);
    void setRichMediaStandard(const std::string& standard);
    void load(const std::string& url);
    void loadHTML(const std::string& html);
    void present();
    void dismiss(bool animated);
    // A null listener is ignored.
    void setListener(Listener* listener);

    HVTWebViewController& getController() const;

private:
    lang::Ptr<Impl> m_impl;
};

}  // namespace qcs::ads
