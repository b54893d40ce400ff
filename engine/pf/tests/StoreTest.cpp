/*
 * Follows a store id or address to the page it opens. Plain string functions come first: taking
 * the id out of an address, reading its digits, building the URL for a system version and
 * comparing versions. The fixture tests then go through launchAppStore and showProductInStore,
 * where variant 2 shows an in-game page and variant 3 opens a URL. On the page path the shared
 * StoreDelegate keeps the listener until the page fails or closes, and the result of a load comes
 * in a later loop turn, so those tests turn a MainLoop by hand.
 */
#include <gtest/gtest.h>

#include "engine/Settings.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/lang/Exception.h"
#include "engine/pf/AppStoreLauncher.h"
#include "engine/pf/AppStoreLauncherImpl.h"
#include "engine/pf/RecordingUrlOpener.h"
#include "engine/pf/ScriptedDevicePlatform.h"
#include "engine/pf/ScriptedStorePage.h"
#include "engine/pf/Store.h"
#include "engine/pf/StoreDelegate.h"
#include "engine/pf/VersionCompare.h"
#include "engine/pf/tests/PlatformTestSupport.h"

namespace {

using pftest::PlatformTest;

// One list for all three calls, so that a test also sees their order and that none came twice.
class RecordingStoreListener : public pf::StoreListener {
public:
    void onStoreFailed() override { calls.push_back("failed"); }
    void onStoreShown() override { calls.push_back("shown"); }
    void onStoreClosed() override { calls.push_back("closed"); }
    std::vector<std::string> calls;
};

// The prefix an address needs before an id is looked for in it. The scheme counts: the same host
// under https is not taken for a store address.
const std::string kWeb = std::string("http://") + settings::kStoreWebHost + "/";

// Text that is not a store address with an id comes back unchanged, so a bare id passes straight
// through. In "app/game/id123456789?mt=8" the result is what stands between "/id" and "?". With
// "app/id?x" that stretch is empty and so is the result, while "app/id" with nothing after it is
// returned whole.
TEST(StoreIdTest, ExtractTunesIdFindsTheIdInAStoreAddressOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"123456789", "123456789"},
        {kWeb + "app/game/id123456789?mt=8", "123456789"},
        {kWeb + "us/app/id42", "42"},
        {kWeb + "app/id", kWeb + "app/id"},        // nothing after "/id"
        {kWeb + "app/id?x", ""},                    // the text after "/id" up to the "?"
        {kWeb, kWeb},                               // no longer than the prefix
        {"https://" + std::string(settings::kStoreWebHost) + "/app/id7", "https://" + std::string(settings::kStoreWebHost) + "/app/id7"},
        {"http://elsewhere.example/app/id9", "http://elsewhere.example/app/id9"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(pf::Store::Impl::extractTunesId(in), out) << in;
    // Pins the length of the prefix: 7 for the scheme, the host, and 1 for the slash make 24, so
    // the host has to be 16 characters long.
    EXPECT_EQ(std::string("http://").size() + std::string(settings::kStoreWebHost).size() + 1, 24u);
}

// Zero stands for no leading digits as well as for a number too large to hold, so a caller cannot
// tell the two apart from the result.
TEST(StoreIdTest, ItemIdentifierIsTheValueOfTheLeadingDigits) {
    EXPECT_EQ(pf::Store::Impl::itemIdentifier("123abc"), 123);
    EXPECT_EQ(pf::Store::Impl::itemIdentifier("abc"), 0);
    EXPECT_EQ(pf::Store::Impl::itemIdentifier(""), 0);
    EXPECT_EQ(pf::Store::Impl::itemIdentifier("99999999999999999999999"), 0);  // does not fit
}

TEST(StoreUrlTest, TheStoreURLDependsOnTheSystemVersion) {
    const std::string token = settings::kStoreAffiliateToken;
    const std::string host = std::string("itms-apps://") + settings::kStoreHost;
    const std::string legacy = std::string("itms-apps://") + settings::kStoreLegacyHost;
    struct Case {
        const char* version;
        bool reviews;
        std::string url;
    };
    // Three ranges of versions. At 6.1 the legacy host has one page for reviews and another for
    // the software. At 7.0 both requests lead to the same app page. From 7.1 on reviews have a
    // page of their own again, now on the newer host. "12" has no minor part and still has to
    // count as later than 7.1.
    const std::vector<Case> cases = {
        {"6.1", true, legacy + "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=42&mt=8&at=" + token},
        {"6.1", false, legacy + "/WebObjects/MZStore.woa/wa/viewSoftware?id=42&mt=8&at=" + token},
        {"7.0", true, host + "/app/id42?mt=8&at=" + token},
        {"7.0", false, host + "/app/id42?mt=8&at=" + token},
        {"7.1", true, host + "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?onlyLatestVersion=true&pageNumber=0&sortOrdering=1&type=Purple+Software&id=42&mt=8&at=" + token},
        {"7.1", false, host + "/app/id42?mt=8&at=" + token},
        {"12", true, host + "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?onlyLatestVersion=true&pageNumber=0&sortOrdering=1&type=Purple+Software&id=42&mt=8&at=" + token},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pf::AppStoreLauncherImpl::buildStoreURL("42", c.reviews, c.version), c.url) << c.version << c.reviews;
    // An id from outside cannot add to the query.
    EXPECT_EQ(pf::AppStoreLauncherImpl::buildStoreURL("1&at=evil", false, "7.0"),
              host + "/app/id1%26at%3Devil?mt=8&at=" + token);
    // Only the scheme changes, from itms-apps to https; host and path stay as they are.
    EXPECT_EQ(pf::AppStoreLauncherImpl::toDesktopURL(host + "/app/id42"),
              std::string("https://") + settings::kStoreHost + "/app/id42");
}

// The result is -1, 0 or 1. Parts compare as numbers, so "7.10" is later than "7.9", though as
// text '1' sorts before '9', and "07.0" equals "7.0". A missing part is not a zero: "7" comes
// before "7.0". The empty version comes before "7.0" and the letter "a" after it.
TEST(VersionCompareTest, NumbersCompareByValue) {
    const std::vector<std::tuple<std::string, std::string, int>> cases = {
        {"7.0", "7.1", -1}, {"7.1", "7.0", 1}, {"7.0", "7.0", 0},  {"6.1", "7.0", -1}, {"8.4", "9.0", -1},
        {"10.0", "9.0", 1}, {"7.10", "7.9", 1}, {"7", "7.0", -1}, {"07.0", "7.0", 0},  {"", "7.0", -1},
        {"a", "7.0", 1},    {"12", "8.0", 1},
    };
    for (const auto& [a, b, r] : cases) EXPECT_EQ(pf::compareVersions(a, b), r) << a << " " << b;
}

// With no store page set, the failure is reported inside the call, without a loop turn, and
// variant 2 is not supported. Variant 3 does not need a page and stays available.
TEST_F(PlatformTest, WithoutInGamePagesTheStorePageFailsAtOnce) {
    RecordingStoreListener listener;
    pf::Store::Impl::showProductInStore("42", &listener);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"failed"}));
    EXPECT_FALSE(pf::AppStoreLauncher::isStoreVariantSupported(2));
    EXPECT_TRUE(pf::AppStoreLauncher::isStoreVariantSupported(3));
    EXPECT_FALSE(pf::AppStoreLauncher::isStoreVariantSupported(1));
    pf::Store::Impl::showProductInStore("42", nullptr);  // nobody to tell: nothing happens
}

TEST_F(PlatformTest, TheInGamePageIsShownThenClosed) {
    framework::MainLoop loop;
    loop.useManualClock(1000);
    lang::Ptr<pf::ScriptedStorePage> page(new pf::ScriptedStorePage);
    // The page finds product 42 and no other, so "shown" also proves that the id was taken out of
    // the address correctly.
    page->products = {42};
    pf::StorePage::set(page);
    RecordingStoreListener listener;
    EXPECT_TRUE(pf::AppStoreLauncher::launchAppStore(kWeb + "app/id42?mt=8", 2, false, &listener));
    EXPECT_TRUE(listener.calls.empty());  // the page loads first
    loop.turn(false);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"shown"}));
    EXPECT_EQ(pf::StoreDelegate::shared().listener(), &listener);  // kept while shown
    // Closing reaches the listener at once, without another turn, and the delegate then lets go of
    // it.
    page->close();
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"shown", "closed"}));
    EXPECT_EQ(pf::StoreDelegate::shared().listener(), nullptr);
    EXPECT_EQ(page->dismissed, 1);
}

TEST_F(PlatformTest, AnUnknownProductOrATextWithoutDigitsFails) {
    framework::MainLoop loop;
    loop.useManualClock(1000);
    lang::Ptr<pf::ScriptedStorePage> page(new pf::ScriptedStorePage);
    page->products = {42};
    pf::StorePage::set(page);
    pftest::LogCapture log;
    RecordingStoreListener listener;
    pf::Store::Impl::showProductInStore("no digits", &listener);
    loop.turn(false);
    // The text has no id to take out and no leading digits, so product 0 is asked for. The page
    // does not have it, and the failure comes by the same way as for any unknown product.
    EXPECT_EQ(page->loads, (std::vector<long long>{0}));
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"failed"}));
    EXPECT_TRUE(log.contains("Product not found in the Store"));
    EXPECT_EQ(pf::StoreDelegate::shared().listener(), nullptr);
}

TEST_F(PlatformTest, TheStoreURLIsOpenedInItsDesktopFormAndItsResultCounts) {
    lang::Ptr<pf::RecordingUrlOpener> opener(new pf::RecordingUrlOpener);
    pf::UrlOpener::set(opener);
    lang::Ptr<pf::ScriptedDevicePlatform> device(new pf::ScriptedDevicePlatform);
    // At 7.0 the app page is used with or without reviews, so the expected address is the plain
    // /app/id42 form with its scheme changed to https.
    device->osVersion = "7.0";
    pf::DevicePlatform::set(device);
    EXPECT_TRUE(pf::AppStoreLauncher::launchAppStore("42", 3, true, nullptr));
    EXPECT_EQ(opener->opened, (std::vector<std::string>{std::string("https://") + settings::kStoreHost +
                                                         "/app/id42?mt=8&at=" + settings::kStoreAffiliateToken}));
    opener->openResult = false;  // nothing takes the link
    EXPECT_FALSE(pf::AppStoreLauncher::launchAppStore("42", 3, true, nullptr));
    try {
        // A link that could not be opened gives false, but a variant that is not supported throws.
        // Variant 2 is not supported here because this test sets no store page.
        pf::AppStoreLauncher::launchAppStore("42", 2, true, nullptr);
        FAIL() << "no exception";
    } catch (const lang::Exception& e) {
        EXPECT_STREQ(e.what(), "AppStoreLauncher does not support this storeVariant");
    }
    EXPECT_THROW(pf::AppStoreLauncher::launchAppStore("42", 7, true, nullptr), lang::Exception);
}

TEST_F(PlatformTest, AListenerThatGoesAwayIsForgottenByTheDelegate) {
    framework::MainLoop loop;
    loop.useManualClock(1000);
    lang::Ptr<pf::ScriptedStorePage> page(new pf::ScriptedStorePage);
    page->products = {42};
    pf::StorePage::set(page);
    {
        RecordingStoreListener listener;
        pf::Store::Impl::showProductInStore("42", &listener);
        // The listener dies at the end of this block while the page is still loading. Without this
        // call the delegate would be left with a pointer to a destroyed object when the page
        // shows.
        pf::StoreDelegate::shared().clearListener(&listener);
    }
    loop.turn(false);  // the page shows with no one to tell
    page->close();
    // Losing the listener does not cancel the page: it is still presented, once.
    EXPECT_EQ(page->presented, 1);
}

}  // namespace
