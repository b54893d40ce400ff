// The video ad overlay's properties, countdown, layout and taps; the
// progress strip's time text; the ads' URL helpers.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cloud/ads/AdsUtils.h"
#include "cloud/ads/AdsVideoOverlay.h"
#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/ViewController.h"
#include "cloud/loginui/Window.h"

namespace {

using qcs::ads::AdsUtils;
using qcs::ads::AdsVideoOverlay;

// Keeps the delegate calls in the order they arrive, so one vector comparison checks which calls
// came, how many and in what order.
struct Taps : qcs::ads::AdsVideoOverlayDelegate {
    void onSkipped() override { taps.push_back("skip"); }
    void onLinkTapped() override { taps.push_back("link"); }
    std::vector<std::string> taps;
};

// What the viewer sees of the controls.
struct Shown {
    // The order of these fields matters, because the tests fill them by position: {true, false,
    // true, false} means the skip button and the link show while the countdown label and the ads
    // label do not.
    bool skipButton, skipLabel, link, label;
    // Compares all four flags at once, so a control that shows or hides unexpectedly fails the
    // same check as the one under test.
    bool operator==(const Shown&) const = default;
};
// The flags say what is shown, the opposite of isHidden, hence the negations; their order must
// match the fields of Shown.
Shown shown(const AdsVideoOverlay& o) {
    return {!o.skipButton().isHidden(), !o.skipLabel().isHidden(), !o.linkButton().isHidden(),
            !o.adsLabel().isHidden()};
}

struct PropertiesCase {
    const char* json;
    Shown expected;
    // Picks the pair of images expected on the skip button: the ads_close ones when true, the
    // ads_skip ones when false.
    bool close;
};

// Each row runs on an overlay of its own that already had other properties. Text that is empty,
// not JSON or not an object is expected to give the defaults, and a negative minimum view time
// gives no countdown.
TEST(AdsVideoOverlay, PropertiesDecideTheControls) {
    const std::vector<PropertiesCase> rows = {
        {"", {true, false, true, false}, false},
        {"not json", {true, false, true, false}, false},
        {"[1, 2]", {true, false, true, false}, false},
        {R"({"userClosable": false})", {false, false, true, false}, false},
        {R"({"minViewTimeSeconds": 5})", {false, true, true, false}, false},
        {R"({"minViewTimeSeconds": -2})", {true, false, true, false}, false},
        {R"({"linkDisabled": true})", {true, false, false, false}, false},
        {R"({"showAdsLabel": false})", {true, false, true, true}, false},
        {R"({"rewardable": true})", {true, false, true, false}, true},
        // A bad member ends the reading; what came before stays.
        {R"({"userClosable": false, "linkDisabled": "yes", "showAdsLabel": 1})", {false, false, true, false}, false},
        {R"({"linkDisabled": true, "rewardable": 3, "showAdsLabel": 1})", {true, false, false, false}, false},
    };
    for (const PropertiesCase& row : rows) {
        AdsVideoOverlay overlay;
        overlay.setFrame({0, 0, 480, 320});
        // Moves the closable and link settings off their defaults first. The empty row still
        // expects the skip button and the link, so setProperties has to start over from the
        // defaults and not merge into what an earlier call left.
        overlay.setProperties(R"({"userClosable": false, "linkDisabled": true, "showAdsLabel": 1})");
        overlay.setProperties(row.json);
        EXPECT_EQ(shown(overlay), row.expected) << row.json;
        // Only the row with rewardable set to true expects the close images. The row with
        // rewardable 3 stays on the skip images, since a number is no valid value there.
        EXPECT_EQ(overlay.skipImage(),
                  AdsUtils::pathToImage(row.close ? "ads_close" : "ads_skip")) << row.json;
        EXPECT_EQ(overlay.skipImagePressed(),
                  AdsUtils::pathToImage(row.close ? "ads_close_down" : "ads_skip_down")) << row.json;
    }
}

TEST(AdsVideoOverlay, CountdownIsCutToTheVideoAndFollowsPlaybackTime) {
    AdsVideoOverlay overlay;
    overlay.setProperties(R"({"minViewTimeSeconds": 5})");
    // The 5 seconds asked for exceed the 3.2 second video, so the countdown starts from the
    // video's length in whole seconds, 3.
    overlay.onStart(3.2);
    EXPECT_EQ(overlay.skipLabel().text(), "3");
    overlay.onUpdate(0.4, 3.2);
    EXPECT_EQ(overlay.skipLabel().text(), "3");
    // 3 less 1.6 leaves 1.4, shown as 1. Counting from the uncut 3.2 would leave 2.8 at the
    // previous update and 1.6 here, and no single way of rounding turns those into 3 and 1.
    overlay.onUpdate(1.6, 3.2);
    EXPECT_EQ(overlay.skipLabel().text(), "1");
    EXPECT_TRUE(overlay.skipButton().isHidden());
    // Half a second short of the cut limit of 3 already ends the countdown, and the skip button
    // takes the label's place.
    overlay.onUpdate(2.5, 3.2);
    EXPECT_TRUE(overlay.skipLabel().isHidden());
    EXPECT_FALSE(overlay.skipButton().isHidden());
    // The strip's text counts what is left: 3.2 less 2.5 is 0.7 seconds, shown as 0:01, while the
    // progress value is the fraction played.
    EXPECT_EQ(overlay.progressView().label().text(), "0:01");
    EXPECT_NEAR(overlay.progressView().progress(), 2.5 / 3.2, 1e-6);
}

// A length of 0.3 rounds to 0, and cutting the countdown to that would leave none, so the 4
// seconds from the properties stand.
TEST(AdsVideoOverlay, ShortVideoBelowHalfASecondKeepsTheCountdown) {
    AdsVideoOverlay overlay;
    overlay.setProperties(R"({"minViewTimeSeconds": 4})");
    overlay.onStart(0.3);
    EXPECT_EQ(overlay.skipLabel().text(), "4");
}

// With userClosable false the minimum view time brings up no countdown either, so neither skip
// control shows until enableSkipButton overrides the setting.
TEST(AdsVideoOverlay, StallOffersTheSkipButtonEvenWhenNotClosable) {
    AdsVideoOverlay overlay;
    overlay.setProperties(R"({"userClosable": false, "minViewTimeSeconds": 9})");
    overlay.onStart(30);
    EXPECT_EQ(shown(overlay), (Shown{false, false, true, false}));
    overlay.enableSkipButton();
    EXPECT_EQ(shown(overlay), (Shown{true, false, true, false}));
}

// Hiding the overlay ends the countdown only if the link was tapped before; the two calls to
// onHidden, one on each side of the tap, tell the cases apart.
TEST(AdsVideoOverlay, OpenedLinkDropsTheCountdownWhenHidden) {
    AdsVideoOverlay overlay;
    Taps taps;
    overlay.setDelegate(&taps);
    overlay.setProperties(R"({"minViewTimeSeconds": 9})");
    overlay.onStart(30);
    overlay.onHidden();
    EXPECT_FALSE(overlay.skipLabel().isHidden()) << "no link opened yet";
    overlay.linkTapped();
    overlay.onHidden();
    EXPECT_TRUE(overlay.skipLabel().isHidden());
    EXPECT_FALSE(overlay.skipButton().isHidden());
    overlay.skipTapped();
    EXPECT_EQ(taps.taps, (std::vector<std::string>{"link", "skip"}));
    // The end clears the mark: the next showing starts afresh.
    overlay.onEnd();
    // After the end all four controls are hidden, so the properties have to be set again before
    // the next start.
    EXPECT_EQ(shown(overlay), (Shown{false, false, false, false}));
    overlay.setProperties(R"({"minViewTimeSeconds": 9})");
    overlay.onStart(30);
    overlay.onHidden();
    EXPECT_FALSE(overlay.skipLabel().isHidden());
}

// The argument of onTap tells whether the video is playing; a tap with false leaves the strip as
// it was.
TEST(AdsVideoOverlay, TapsToggleTheStripOnlyWhilePlaying) {
    AdsVideoOverlay overlay;
    overlay.setFrame({0, 0, 480, 320});
    EXPECT_TRUE(overlay.progressView().isHidden());
    // A hidden strip is parked with its top at the overlay's bottom edge, 320, and showing it
    // moves it up by its own height of 41 to 279.
    EXPECT_EQ(overlay.progressView().frame().y, 320);
    overlay.onTap(false);
    EXPECT_TRUE(overlay.progressView().isHidden());
    overlay.onTap(true);
    EXPECT_FALSE(overlay.progressView().isHidden());
    // The strip runs from 15 to 390, short of the link button, which at this width starts at 480 -
    // 70 = 410.
    EXPECT_EQ(overlay.progressView().frame(), (qcs::ui::Rect{15, 320 - 41, 480 - 105, 41}));
    overlay.onTap(true);
    EXPECT_TRUE(overlay.progressView().isHidden());
    EXPECT_EQ(overlay.progressView().frame().y, 320);
}

TEST(AdsVideoOverlay, LayoutOfBothIdioms) {
    for (bool pad : {false, true}) {
        // The idiom is shared by all overlays, so it is set before the overlay is built and laid
        // out.
        AdsUtils::setInterfaceIdiomIsIpad(pad);
        AdsVideoOverlay overlay;
        // With the link disabled the strip needs no room for its button and keeps equal margins on
        // both sides, 15 or 23; the button's own frame is still laid out and checked.
        overlay.setProperties(R"({"linkDisabled": true})");
        overlay.setFrame({0, 0, 1024, 768});
        if (pad) {
            EXPECT_EQ(overlay.skipButton().frame(), (qcs::ui::Rect{1024 - 53, 0, 53, 59}));
            EXPECT_EQ(overlay.skipLabel().frame(), (qcs::ui::Rect{1024 - 53, 23, 30, 30}));
            EXPECT_EQ(overlay.linkButton().frame(), (qcs::ui::Rect{1024 - 105, 768 - 75, 98, 75}));
            EXPECT_EQ(overlay.adsLabel().frame(), (qcs::ui::Rect{0, 768 - 26, 1024, 26}));
            EXPECT_EQ(overlay.progressView().frame(), (qcs::ui::Rect{23, 768, 1024 - 46, 62}));
            EXPECT_EQ(overlay.progressView().barFrame().x, 60 + 23);
        } else {
            EXPECT_EQ(overlay.skipButton().frame(), (qcs::ui::Rect{1024 - 35, 0, 35, 39}));
            EXPECT_EQ(overlay.skipLabel().frame(), (qcs::ui::Rect{1024 - 35, 15, 20, 20}));
            EXPECT_EQ(overlay.linkButton().frame(), (qcs::ui::Rect{1024 - 70, 768 - 50, 65, 50}));
            EXPECT_EQ(overlay.adsLabel().frame(), (qcs::ui::Rect{0, 768 - 18, 1024, 20}));
            EXPECT_EQ(overlay.progressView().frame(), (qcs::ui::Rect{15, 768, 1024 - 30, 41}));
            EXPECT_EQ(overlay.progressView().barFrame().x, 40 + 15);
        }
    }
    // Other tests here expect the smaller sizes without choosing an idiom, so the shared setting
    // must go back to false.
    AdsUtils::setInterfaceIdiomIsIpad(false);
}

TEST(AdsVideoOverlay, AdsLabelFallsBackToItsEnglishText) {
    EXPECT_EQ(AdsVideoOverlay().adsLabel().text(), "ADVERTISEMENT");
}

// Minutes wrap at the hour and hours are dropped: 3725 seconds are 62 minutes 5 seconds, shown as
// 2:05. Negative times show as 0:00, and the largest int must not overflow.
TEST(VideoProgressView, ElapsedTimeText) {
    const std::vector<std::pair<int, std::string>> rows = {
        {0, "0:00"}, {59, "0:59"}, {61, "1:01"}, {3725, "2:05"}, {-3, "0:00"}, {2147483647, "14:07"}};
    qcs::ads::VideoProgressView view;
    for (const auto& [seconds, text] : rows) {
        view.setElapsedTime(seconds);
        EXPECT_EQ(view.label().text(), text) << seconds;
    }
    // A reset strip has empty text, which differs from a time of 0:00.
    view.reset();
    EXPECT_EQ(view.label().text(), "");
}

using Args = std::map<std::string, std::string>;

// No question mark, or nothing after it, gives no value at all, while a query whose parts all lack
// an equals sign gives an empty map. Parts split at their first equals sign, a repeated key keeps
// its last value, an empty key is kept, and only the first question mark starts the query.
TEST(AdsUtils, ParseArgsFromURL) {
    const std::vector<std::pair<std::string, std::optional<Args>>> rows = {
        {"https://a.test/p?a=1&b&c=x=y", Args{{"a", "1"}, {"c", "x=y"}}},
        {"https://a.test/p?", std::nullopt},
        {"https://a.test/p", std::nullopt},
        {"", std::nullopt},
        {"?k=%20v&k=w", Args{{"k", "w"}}},
        {"x?b", Args{}},
        {"x?=v&&a=", Args{{"", "v"}, {"a", ""}}},
        {"x?a=1?b=2", Args{{"a", "1?b=2"}}},
    };
    for (const auto& [text, expected] : rows) EXPECT_EQ(AdsUtils::parseArgsFromURL(text), expected) << text;
}

// An absolute path gains the file scheme and a text that has a scheme passes unchanged. A relative
// path, an empty scheme, one starting with a digit, or a space anywhere gives no value.
TEST(AdsUtils, StringToURL) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
        {"/tmp/cache/a.mp4", "file:///tmp/cache/a.mp4"},
        {"https://v.test/a.mp4", "https://v.test/a.mp4"},
        {"file:///x", "file:///x"},
        {"", std::nullopt},
        {"a.mp4", std::nullopt},
        {"://x", std::nullopt},
        {"1http://x", std::nullopt},
        {"https://v.test/a b.mp4", std::nullopt},
    };
    for (const auto& [text, expected] : rows) EXPECT_EQ(AdsUtils::stringToURL(text), expected) << text;
    EXPECT_EQ(AdsUtils::pathToImage("ads_skip"), "halverndata/images/ads/ads_skip");
}

// Controllers presented over the game go into the key window, each over the
// one before; dismissing one takes those above it too.
TEST(AdsUtils, PresentingAndDismissingInTheKeyWindow) {
    using qcs::ui::ViewController;
    auto controller = [] { return std::make_shared<ViewController>(std::make_shared<qcs::ui::View>()); };
    auto first = controller(), second = controller(), third = controller();
    // The key window outlives a single test, so it is cleared first to make sure there is nowhere
    // to present.
    qcs::ui::KeyWindow::set(nullptr);
    EXPECT_FALSE(AdsUtils::presentViewController(first, true)) << "nowhere to present";
    EXPECT_EQ(AdsUtils::getCurrentViewController(), nullptr);

    auto window = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, 480, 320});
    qcs::ui::KeyWindow::set(window);
    EXPECT_EQ(AdsUtils::getRootViewController(), nullptr);
    EXPECT_FALSE(AdsUtils::presentViewController(nullptr, true));
    // The later checks rely on this stack of three, so a failure here stops the test; it also
    // shows that the refused attempt above left the first controller usable.
    ASSERT_TRUE(AdsUtils::presentViewController(first, true));
    ASSERT_TRUE(AdsUtils::presentViewController(second, false));
    ASSERT_TRUE(AdsUtils::presentViewController(third, true));
    // The second controller is covered, not on top, so the refusal has to look through the whole
    // stack.
    EXPECT_FALSE(AdsUtils::presentViewController(second, true)) << "already presented";
    EXPECT_EQ(AdsUtils::getRootViewController(), first);
    EXPECT_EQ(AdsUtils::getCurrentViewController(), third);
    // Gives the controller directly above the one asked about, not the topmost; for the top one
    // there is none.
    EXPECT_EQ(AdsUtils::getPresentedViewController(first.get()), second);
    EXPECT_EQ(AdsUtils::getPresentedViewController(third.get()), nullptr);
    EXPECT_EQ(third->view()->superview(), window.get());
    EXPECT_FALSE(second->isVisible()) << "covered";

    // The third controller goes along with the second, so the first becomes current and visible
    // again, and both removed views leave the window.
    EXPECT_TRUE(AdsUtils::dismissViewController(second.get(), true));
    EXPECT_EQ(AdsUtils::getCurrentViewController(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(third->view()->superview(), nullptr);
    EXPECT_EQ(second->view()->superview(), nullptr);
    EXPECT_FALSE(AdsUtils::dismissViewController(third.get(), true)) << "no longer presented";
    EXPECT_EQ(AdsUtils::getPresentedViewController(first.get()), nullptr);

    // Another key window starts with nothing presented.
    auto other = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, 480, 320});
    // The first controller is still presented in the old window, yet it must not appear as the
    // root of the new one.
    qcs::ui::KeyWindow::set(other);
    EXPECT_EQ(AdsUtils::getRootViewController(), nullptr);
    // Leaves no key window behind for the tests that follow.
    qcs::ui::KeyWindow::set(nullptr);
    EXPECT_EQ(AdsUtils::getCurrentViewController(), nullptr);
}

}  // namespace
