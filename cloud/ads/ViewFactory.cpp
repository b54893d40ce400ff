/*
 * Decides which kind of view can present an ad description and builds it. The acceptance tests
 * look only at the description's fields, while createView adds what the placement and its caller
 * supply: a renderer, a cache, the placement's geometry and the screen's measurements.
 * richMediaFrame takes the display scale and screen width as arguments, so its result depends on
 * its inputs alone.
 */
#include "cloud/ads/ViewFactory.h"

#include <algorithm>
#include <cmath>

#include "cloud/ads/AdsSdkView.h"
#include "cloud/ads/DeviceQueries.h"
#include "cloud/ads/RendererView.h"
#include "cloud/ads/RichMediaView.h"
#include "cloud/ads/ToInt.h"
#include "cloud/ads/VideoView.h"
#include "engine/lang/Log.h"

namespace qcs::ads {

namespace {

bool oneOf(const std::string& text, std::initializer_list<const char*> choices) {
    for (const char* c : choices)
        if (text == c) return true;
    return false;
}

}  // namespace

bool ViewFactory::acceptsRichMedia(const View::Description& d) {
    return textOf(d, "type") == "ad" && oneOf(textOf(d, "adType"), {"banner", "expandable", "interstitial"}) &&
           oneOf(textOf(d, "contentType"), {"rich-media", "image", "inline-rich-media"});
}

bool ViewFactory::acceptsVideo(const View::Description& d) {
    return textOf(d, "type") == "ad" && textOf(d, "adType") == "interstitial" &&
           oneOf(textOf(d, "contentType"), {"video", "vast"});
}

// Only the presence of "sdkConfig" is checked here, not its content.
bool ViewFactory::acceptsNetworkSdk(const View::Description& d) {
    return textOf(d, "type") == "otherSDK" && oneOf(textOf(d, "adType"), {"interstitial", "banner"}) &&
           d.count("sdkConfig") > 0;
}

ViewFactory::Frame ViewFactory::richMediaFrame(const Ad& ad, float displayScale, int32_t screenWidth) {
    const int32_t cw = toInt(ad.description, "width");
    const int32_t ch = toInt(ad.description, "height");
    Frame frame;
    if (ad.width != 0 && ad.height != 0) {
        frame = {ad.x, ad.y, ad.width, ad.height, 1.0f};
        // The smaller ratio wins, so the whole content fits: 640 by 100 in a 320 by 100 placement
        // gives min(0.5, 1) = 0.5. Without a content size the scale stays 1.
        if (cw >= 1 && ch >= 1)
            frame.scale = std::min(static_cast<float>(ad.width) / static_cast<float>(cw),
                                   static_cast<float>(ad.height) / static_cast<float>(ch));
        return frame;
    }
    // Server numbers: sizes beyond the type's edge count as none.
    auto pixels = [displayScale](int32_t size) {
        const double p = std::floor(static_cast<double>(size) * displayScale + 0.5);
        return p > 0 && p < 1e9 ? static_cast<int32_t>(p) : 0;
    };
    frame.width = pixels(cw);
    frame.height = pixels(ch);
    // The point (0, 0) counts as no point. Otherwise it is the centre: x 400 with a width of 300
    // puts the left edge at 250.
    if (ad.x != 0 || ad.y != 0) {
        frame.x = ad.x - frame.width / 2;
        frame.y = ad.y - frame.height / 2;
    } else {
        // On a screen 1080 wide, a frame of 640 starts at 440.
        frame.x = screenWidth - frame.width;
        frame.y = 0;
    }
    return frame;
}

lang::Ptr<View> ViewFactory::createView(const std::string& placement, ViewListener* listener, Ad& ad,
                                        const lang::Ptr<Config>& config, const lang::Ptr<ContentCache>& cache) {
    (void)config;
    // A renderer alone is not enough: if its view does not accept the description, the other kinds
    // are still tried.
    if (ad.renderer != nullptr && RendererView::accepts(ad.description))
        return lang::Ptr<View>(new RendererView(listener, ad.renderer, placement));
    if (acceptsRichMedia(ad.description)) {
        const Frame f = richMediaFrame(ad, getDisplayScale(), getScreenWidthPixels());
        return lang::Ptr<View>(new RichMediaView(listener, f.x, f.y, f.width, f.height, f.scale));
    }
    // Without a cache a video ad ends in the error line below, as the network SDK test requires
    // another "type".
    if (cache && acceptsVideo(ad.description)) return lang::Ptr<View>(new VideoView(listener, cache));
    if (acceptsNetworkSdk(ad.description)) return lang::Ptr<View>(new AdsSdkView(listener));
    lang::log::write("Ads/ViewFactory", __FILE__, "createView", __LINE__, lang::log::LEVEL_ERROR,
                     "Failed to create view for %s", placement.c_str());
    return nullptr;
}

}  // namespace qcs::ads
