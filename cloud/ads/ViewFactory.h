#pragma once

#include <cstdint>
#include <string>

#include "cloud/ads/Ad.h"
#include "cloud/ads/Config.h"
#include "cloud/ads/View.h"
#include "cloud/core/ContentCache.h"
#include "engine/lang/Ptr.h"

namespace qcs::ads {

class ViewListener;

// Chooses and makes the view for a loaded ad description, in this order: the
// game-rendered view (only for a placement with a renderer), the rich-media
// view, the video view, the network SDK view. A description no kind takes
// gives null and an error line. Main thread.
class ViewFactory {
public:
    // Where a rich-media ad sits, in pixels, and how it is scaled.
    struct Frame {
        int32_t x = 0, y = 0, width = 0, height = 0;
        float scale = 1.0f;
        bool operator==(const Frame&) const = default;
    };

    static lang::Ptr<View> createView(const std::string& placement, ViewListener* listener, Ad& ad,
                                      const lang::Ptr<Config>& config, const lang::Ptr<ContentCache>& cache);

    // The acceptance tests of the kinds without a view class of their own here.
    static bool acceptsRichMedia(const View::Description& description);
    static bool acceptsVideo(const View::Description& description);
    static bool acceptsNetworkSdk(const View::Description& description);

    // The frame of a rich-media ad: the placement's geometry when it has a
    // size (scaled to fit the content's "width"/"height"); else the content
    // size times displayScale, centred on the placement's point when it has
    // one, else in the top right corner of a screen screenWidth wide.
    static Frame richMediaFrame(const Ad& ad, float displayScale, int32_t screenWidth);
};

}  // namespace qcs::ads
