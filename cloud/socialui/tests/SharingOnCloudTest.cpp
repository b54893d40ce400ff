// The sharing dialog with the real Twitter and Sina Weibo services over the
// system account store (a file in a temporary app-data folder) and the
// local cloud's network routes: the buttons log in and out, with the
// account choice and the alerts, and a share posts to the cloud and reports
// what it answered.
#include <gtest/gtest.h>

#include <functional>

#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/social/SinaWeiboService.h"
#include "cloud/social/TwitterService.h"
#include "cloud/social/linux/SystemAccountStore.h"
#include "cloud/socialui/SharingBannerView.h"
#include "cloud/socialui/SharingView.h"
#include "cloud/socialui/SocialSharingView.h"
#include "cloud/socialui/SocialSharingViewImpl.h"
#include "cloud/socialui/tests/SharingFixture.h"
#include "engine/pf/ScriptedUserDefaults.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/TwitterApiService.h"
#include "testing/cloud/WeiboApiService.h"

namespace {

using namespace social;
using localcloud::ScriptedAnswer;
using testing_support::pumpUntil;

// The fixture runs real service objects against an HTTP server inside the test process. SetUp
// registers the same accounts twice, in the server and in the device store, then builds both
// services on that store and hands them to the manager. A test opens the dialog, presses buttons
// and answers alerts, pumping until the outcome is visible in the service, the card or the
// server's journal. The order matters: defaults and the server come before the services, and
// TearDown drops the dialog before it stops the server.
class SharingOnCloudTest : public sharing_test::SharingFixture {
protected:
    void SetUp() override {
        SharingFixture::SetUp();
        pf::UserDefaults::set(defaults);
        cloud.addService(std::make_unique<localcloud::TwitterApiService>());
        cloud.addService(std::make_unique<localcloud::WeiboApiService>());
        cloud.start();
        // The token and secret pairs here must equal those given to the store below, since a
        // request made with a device account is matched to a server account by them.
        cloud.service<localcloud::TwitterApiService>().addAccount({"tok-tess", "sec-tess", "100", "tess", {}, {}});
        cloud.service<localcloud::TwitterApiService>().addAccount({"tok-bo", "sec-bo", "101", "bo", {}, {}});
        cloud.service<localcloud::WeiboApiService>().addAccount({"wtok-1", "wsec-1", "5001", "Wen", {}, {}});
        store->setAccounts(TWITTER_NAME, {{"@tess", "tok-tess", "sec-tess"}, {"@bo", "tok-bo", "sec-bo"}});
        store->setAccounts("SinaWeibo", {{"Wen", "wtok-1", "wsec-1"}});
        TwitterSettings settings;
        // Read after cloud.start(), so both bases point at the running server. The prefixes keep
        // the networks apart, and the journal and scripts below use them in their paths.
        settings.twitterBase = cloud.address() + "/twitter";
        settings.weiboBase = cloud.address() + "/weibo";
        settings.timeoutMs = 15000;
        twitter = TwitterService::create(store, settings);
        weibo = SinaWeiboService::create(store, settings);
        // Wraps a finished service instead of a factory, so the manager and the test hold the same
        // object and isLoggedIn() reads the state the dialog changed. The captured shared pointers
        // keep it alive.
        auto classOf = [](std::shared_ptr<BaseSocialService> s) {
            return SocialServiceClass{[] { return true; }, [s] { return s->serviceName(); }, [s] { return s; }};
        };
        manager.setServiceClasses(TWITTER, {classOf(twitter)});
        manager.setServiceClasses(WEIBO, {classOf(weibo)});
        manager.configure({TWITTER, WEIBO});
    }
    void TearDown() override {
        dialog.reset();
        cloud.stop();
        pf::UserDefaults::set(nullptr);
        SharingFixture::TearDown();
    }
    void openDialog() {
        SharingRequest request;
        request.text = "Three stars on level 4";
        request.url = "https://videos.tessel.app/v/4";
        // The size comes from the current window, so a test that wants another screen must replace
        // the window before it calls this.
        const qcs::ui::Rect f = window->frame();
        dialog = std::make_unique<SocialSharingView>(0, 0, int(f.width), int(f.height), request, &manager);
        // The start callback is left empty; only the completion is recorded, and each one replaces
        // the previous list.
        dialog->setCallbacks({}, [this](const std::vector<SharingResponse>& r) { responses = r; });
        // The card slides in over these frames. Presses and layout checks are meant for its
        // resting place.
        frames(12);
        window->layoutIfNeeded();
    }
    // Waits as the host runs: the window's frame clock and the deferred
    // call queue together.
    bool waitFor(const std::function<bool()>& done) {
        // The clock moves one sixtieth of a second before each check, so animations advance even
        // while the condition waits on the network.
        return pumpUntil([&] {
            window->advance(1.0f / 60);
            return done();
        });
    }
    SharingView& card() { return *dialog->impl().controller().sharingView(); }
    ServiceSelectionButton& button(const std::string& name) {
        // Throws with the name when the network has no button, so the test stops there and never
        // works on a wrong one.
        for (const auto& b : card().serviceSelectionView().serviceButtons())
            if (b->serviceName() == name) return *b;
        throw std::runtime_error("no button " + name);
    }
    // The card takes the share button out of the view tree when no network is logged in, so having
    // a superview is what tells that it is shown.
    bool shareShown() { return card().shareButton().superview() != nullptr; }

    cloud_test::AppDataFolder folder;
    lang::Ptr<pf::ScriptedUserDefaults> defaults{new pf::ScriptedUserDefaults};
    // Both services share this store, and a test may still change its accounts after SetUp,
    // because they are looked up when a button is pressed.
    std::shared_ptr<SystemAccountStore> store = std::make_shared<SystemAccountStore>();
    localcloud::LocalCloud cloud;
    std::shared_ptr<TwitterService> twitter;
    std::shared_ptr<SinaWeiboService> weibo;
    std::unique_ptr<SocialSharingView> dialog;
    std::vector<SharingResponse> responses;
};

TEST_F(SharingOnCloudTest, TwoAccountsAskWhichOneAndTheChosenOneLogsIn) {
    openDialog();
    EXPECT_FALSE(shareShown());
    tap(button(TWITTER_NAME));
    // The account sheet comes up after the tap has returned, so it has to be waited for.
    ASSERT_TRUE(pumpUntil([&] { return !alerts->shown.empty(); }));
    EXPECT_EQ(alerts->shown[0].title, "Select an Account");
    // On a phone Cancel takes index 0 and pushes the accounts up by one.
    EXPECT_EQ(alerts->shown[0].buttons, (std::vector<std::string>{"Cancel", "@tess", "@bo"}));
    // While the sheet is open the row remembers which network was pressed; the login clears that
    // again, as checked below.
    EXPECT_EQ(card().serviceSelectionView().selectedServiceName(), TWITTER_NAME);
    // Index 2 less one for Cancel is account 1, which is @bo.
    ASSERT_TRUE(alerts->press(2));
    ASSERT_TRUE(pumpUntil([&] { return twitter->isLoggedIn(); }));
    EXPECT_EQ(twitter->preferredAccount(), "@bo");
    EXPECT_EQ(card().serviceSelectionView().selectedServiceName(), std::nullopt);
    EXPECT_TRUE(button(TWITTER_NAME).isSelected());
    EXPECT_EQ(button(TWITTER_NAME).serviceIcon().imageName(), "halverndata/images/socialnetwork/twitter");
    EXPECT_TRUE(shareShown());

    // The share goes to the cloud as @bo's status.
    tap(card().shareButton());
    // waitFor and not pumpUntil alone, since the window's clock has to run along with the
    // network's answer.
    ASSERT_TRUE(waitFor([&] { return !responses.empty(); }));
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].service, TWITTER);
    EXPECT_EQ(responses[0].result, 1);
    EXPECT_FALSE(responses[0].sharedPostId.empty());
    // The journal lists what reached this path on the server, so one entry shows that the status
    // was posted once.
    const auto posts = cloud.journal("/twitter/1.1/statuses/update.json");
    ASSERT_EQ(posts.size(), 1u);
    // The request's text and url are joined by a single space.
    EXPECT_EQ(posts[0].formParam("status"), "Three stars on level 4 https://videos.tessel.app/v/4");
    // The token in the signed header shows that the account picked in the sheet was used and not
    // the first one in the store.
    EXPECT_NE(posts[0].header("Authorization").find("oauth_token=\"tok-bo\""), std::string::npos);
}

TEST_F(SharingOnCloudTest, CancellingTheAccountSheetLogsNothingIn) {
    openDialog();
    tap(button(TWITTER_NAME));
    ASSERT_TRUE(pumpUntil([&] { return !alerts->shown.empty(); }));
    ASSERT_TRUE(alerts->press(0));
    // A login started by mistake would finish later, so some frames pass before the negative
    // checks.
    testing_support::pumpFrames(5);
    EXPECT_FALSE(twitter->isLoggedIn());
    EXPECT_FALSE(shareShown());
}

TEST_F(SharingOnCloudTest, OnATabletTheSheetHasNoCancelAndItsIndexIsTheAccount) {
    // The screen, the images and the window are switched before openDialog, which reads the
    // window's size and lays the card out for the current screen.
    useScreen(qcs::ui::Screen::Tablet);
    makeImages(2);
    window = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, 1024, 768});
    qcs::ui::KeyWindow::set(window);
    openDialog();
    tap(button(TWITTER_NAME));
    ASSERT_TRUE(pumpUntil([&] { return !alerts->shown.empty(); }));
    EXPECT_EQ(alerts->shown[0].buttons, (std::vector<std::string>{"@tess", "@bo"}));
    // With no Cancel in front, index 0 is account 0, @tess; on a phone the same account is index
    // 1.
    ASSERT_TRUE(alerts->press(0));
    ASSERT_TRUE(pumpUntil([&] { return twitter->isLoggedIn(); }));
    EXPECT_EQ(twitter->preferredAccount(), "@tess");
}

TEST_F(SharingOnCloudTest, OneAccountLogsInAtOnceAndPressingAgainLogsOut) {
    openDialog();
    tap(button(WEIBO_NAME));
    ASSERT_TRUE(pumpUntil([&] { return weibo->isLoggedIn(); }));
    EXPECT_TRUE(alerts->shown.empty()) << "no choice to make";
    EXPECT_EQ(weibo->preferredAccount(), "Wen");
    EXPECT_TRUE(shareShown());
    tap(button(WEIBO_NAME));
    // Logging out is finished when the tap returns, so nothing is pumped here, unlike the login
    // above.
    EXPECT_FALSE(weibo->isLoggedIn());
    EXPECT_FALSE(button(WEIBO_NAME).isSelected());
    EXPECT_EQ(button(WEIBO_NAME).serviceIcon().imageName(), "halverndata/images/socialnetwork/weibo_disabled");
    EXPECT_FALSE(shareShown()) << "the last logged-in network went";
}

TEST_F(SharingOnCloudTest, ANetworkWithoutAnAccountOnTheDeviceIsToldInAnAlert) {
    // The key must be the one SetUp used, so that this empty list replaces Wen's account.
    store->setAccounts("SinaWeibo", {});
    // Refused types list no accounts either.
    store->setAccounts(TWITTER_NAME, {{"@tess", "tok-tess", "sec-tess"}}, false);
    openDialog();
    tap(button(WEIBO_NAME));
    tap(button(TWITTER_NAME));
    // Both alerts are up as soon as the taps return, in the order of the presses.
    ASSERT_EQ(alerts->shown.size(), 2u);
    EXPECT_EQ(alerts->shown[0].title, "No Sina Weibo Account");
    EXPECT_EQ(alerts->shown[0].message, "Please sign in to your Sina Weibo account. Go to Settings >> Sina Weibo");
    EXPECT_EQ(alerts->shown[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(alerts->shown[1].title, "No Twitter Account");
    testing_support::pumpFrames(5);
    EXPECT_FALSE(twitter->isLoggedIn());
    EXPECT_FALSE(weibo->isLoggedIn());
}

TEST_F(SharingOnCloudTest, ANetworkTheCloudFailsIsNamedInTheBanner) {
    openDialog();
    // Weibo has one account and logs in without a sheet, so the alert awaited next can only be
    // Twitter's.
    tap(button(WEIBO_NAME));
    ASSERT_TRUE(pumpUntil([&] { return weibo->isLoggedIn(); }));
    tap(button(TWITTER_NAME));
    ASSERT_TRUE(pumpUntil([&] { return !alerts->shown.empty(); }));
    // Index 1 is @tess, the first account after Cancel.
    alerts->press(1);
    ASSERT_TRUE(pumpUntil([&] { return twitter->isLoggedIn(); }));
    // Only Weibo's posting path is scripted to fail with 503; Twitter's post gets the server's
    // normal answer.
    cloud.script("POST", "/weibo/2/statuses/update.json", {ScriptedAnswer::code(503, "{\"error\": \"busy\"}")});
    tap(card().shareButton());
    ASSERT_TRUE(waitFor([&] { return responses.size() == 2; }));
    // In the order the networks answered.
    for (const SharingResponse& r : responses) EXPECT_EQ(r.result, r.service == WEIBO ? 2 : 1) << r.service;
    // The loop above would also pass with two answers from one network, so this makes sure that
    // both have reported.
    EXPECT_NE(responses[0].service, responses[1].service);
    const SharingBannerView* banner = nullptr;
    // The banner hangs on the window and not inside the dialog, so the search goes through the
    // window's own children.
    for (const auto& v : window->subviews())
        if (auto* b = dynamic_cast<SharingBannerView*>(v.get())) banner = b;
    ASSERT_NE(banner, nullptr);
    // Only the failed network is named, with its display name.
    EXPECT_EQ(banner->label().text(),
              "Sorry, there was an error while sharing the video to Sina Weibo. Please try again!");
}

}  // namespace
