#pragma once

#include <functional>
#include <memory>
#include <string>

namespace qcs::ads {

// The page shown after a completed video ad: loaded while the ad is being
// prepared, presented over the player, closed by the viewer. The ads' web
// view is what shows it; the factory says which one this program has.
// Without one, every end card fails to load (in the next turn of the
// loop), so an ad that needs one is never shown half-made. Main thread.
class VideoEndCard {
public:
    class Listener {
    public:
        virtual void onEndCardLoaded(bool success) = 0;
        // A link in the page (as the page gave it, percent escapes and all).
        virtual void onEndCardLinkClicked(const std::string& url) = 0;
        virtual void onEndCardTrackEvent(const std::string& type, const std::string& id) = 0;
        // The viewer closed the page; the player is on screen again.
        virtual void onEndCardClosed() = 0;

    protected:
        ~Listener() = default;
    };

    using Factory = std::function<std::unique_ptr<VideoEndCard>(Listener* listener)>;

    virtual ~VideoEndCard() = default;
    // standard "mraid": content is the page's HTML; else its address.
    virtual void load(const std::string& content, const std::string& standard) = 0;
    virtual void present() = 0;
    // Reports nothing more.
    virtual void detach() = 0;

    // Null restores the standard one (no web view: loads fail).
    static void setFactory(Factory factory);
    static std::unique_ptr<VideoEndCard> create(Listener* listener);
};

}  // namespace qcs::ads
