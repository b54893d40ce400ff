/*
 * Checks how an ad's description and placement decide which view is made for it and where that
 * view lies. The first two tests are tables of descriptions or placements passed straight to the
 * factory's static functions, so no view is created there. The last one goes through createView
 * and tells the result apart by dynamic_cast, by reuseTest and by the error log.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "cloud/ads/Ad.h"
#include "cloud/ads/RendererView.h"
#include "cloud/ads/RichMediaView.h"
#include "cloud/ads/ViewFactory.h"
#include "cloud/ads/tests/AdsTestSupport.h"
#include "testing/LogCapture.h"

namespace {

using ads_test::NoRenderer;
using qcs::ads::Ad;
using qcs::ads::Description;
using qcs::ads::ViewFactory;
using Frame = ViewFactory::Frame;

Description d(const char* type, const char* adType, const char* contentType) {
    return {{"type", type}, {"adType", adType}, {"contentType", contentType}};
}

TEST(ViewFactoryTest, EachKindTakesItsOwnDescriptions) {
    struct Case {
        Description description;
        bool richMedia, video, sdk;
    };
    // The helper sets three keys only, so sdkConfig is added afterwards. The otherSDK row without
    // that key is expected to be taken by no kind.
    Description sdk = d("otherSDK", "banner", "");
    sdk["sdkConfig"] = "{}";
    Description sdkInterstitial = d("otherSDK", "interstitial", "");
    sdkInterstitial["sdkConfig"] = "{}";
    const Case cases[] = {
        {d("ad", "banner", "image"), true, false, false},
        {d("ad", "expandable", "inline-rich-media"), true, false, false},
        {d("ad", "interstitial", "rich-media"), true, false, false},
        {d("ad", "interstitial", "video"), false, true, false},
        {d("ad", "interstitial", "vast"), false, true, false},
        {d("ad", "banner", "video"), false, false, false},
        {d("otherSDK", "banner", "image"), false, false, false},
        {sdk, false, false, true},
        {sdkInterstitial, false, false, true},
        {{}, false, false, false},
    };
    // Iterating by reference matters: the failure message subtracts the array start from the row's
    // address to print its index, which a copy would break.
    for (const Case& c : cases) {
        EXPECT_EQ(ViewFactory::acceptsRichMedia(c.description), c.richMedia) << &c - cases;
        EXPECT_EQ(ViewFactory::acceptsVideo(c.description), c.video) << &c - cases;
        EXPECT_EQ(ViewFactory::acceptsNetworkSdk(c.description), c.sdk) << &c - cases;
    }
}

TEST(ViewFactoryTest, ARichMediaFrameFollowsThePlacementOrTheScreen) {
    struct Case {
        const char *width, *height;
        int32_t x, y, w, h;
        Frame expected;
    };
    // At density 2 a 320x50 ad becomes 640x100. Placed at 0,0 it goes to the right edge (1536 -
    // 640 = 896); at 768,1000 it is centred on that point (768 - 320 = 448, 1000 - 50 = 950). A
    // placement with its own size keeps its frame, and the scale is the smaller ratio: 640/320 = 2
    // against 100/25 = 4 gives 2.
    const Case cases[] = {
        {"320", "50", 0, 0, 0, 0, {896, 0, 640, 100, 1.0f}},
        {"320", "50", 768, 1000, 0, 0, {448, 950, 640, 100, 1.0f}},
        {"320", "100", 5, 6, 640, 100, {5, 6, 640, 100, 1.0f}},
        {"320", "25", 5, 6, 640, 100, {5, 6, 640, 100, 2.0f}},
        {nullptr, nullptr, 5, 6, 640, 100, {5, 6, 640, 100, 1.0f}},
        {nullptr, nullptr, 0, 0, 0, 0, {1536, 0, 0, 0, 1.0f}},
        // Numbers past every screen count as no size.
        {"2147483647", "-5", 0, 0, 0, 0, {1536, 0, 0, 0, 1.0f}},
    };
    for (const Case& c : cases) {
        Ad ad;
        // A null leaves the key out of the description altogether, which is how the rows without a
        // size are made.
        if (c.width) ad.description["width"] = c.width;
        if (c.height) ad.description["height"] = c.height;
        std::tie(ad.x, ad.y, ad.width, ad.height) = std::make_tuple(c.x, c.y, c.w, c.h);
        EXPECT_EQ(ViewFactory::richMediaFrame(ad, 2.0f, 1536), c.expected) << &c - cases;
    }
}

TEST(ViewFactoryTest, AnImageBannerWithARendererIsGameRenderedWithoutOneAWebPage) {
    testing_support::LogCapture log;
    NoRenderer renderer;
    Ad ad;
    ad.description = d("ad", "banner", "image");
    ad.renderer = &renderer;
    auto view = ViewFactory::createView("Menu", nullptr, ad, nullptr, nullptr);
    EXPECT_TRUE(dynamic_cast<qcs::ads::RendererView*>(view.get()));
    ad.renderer = nullptr;
    view = ViewFactory::createView("Menu", nullptr, ad, nullptr, nullptr);
    ASSERT_TRUE(dynamic_cast<qcs::ads::RichMediaView*>(view.get()));
    // The view came from a banner, yet it accepts an interstitial, so reuse here does not need the
    // same adType.
    EXPECT_TRUE(view->reuseTest(d("ad", "interstitial", "inline-rich-media")));
    EXPECT_FALSE(view->reuseTest(d("ad", "interstitial", "video")));
    ad.renderer = &renderer;
    ad.description = d("ad", "banner", "video");
    // A renderer does not rescue a banner with video content: the result is null, and the error
    // names the placement.
    EXPECT_FALSE(ViewFactory::createView("Other", nullptr, ad, nullptr, nullptr));
    EXPECT_FALSE(log.contains("Ads/ViewFactory", lang::log::LEVEL_ERROR, "Failed to create view for Menu"));
    EXPECT_TRUE(log.contains("Ads/ViewFactory", lang::log::LEVEL_ERROR, "Failed to create view for Other"));
}

}  // namespace
