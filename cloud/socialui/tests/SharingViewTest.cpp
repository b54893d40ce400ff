// The sharing dialog headless on the view toolkit: the card's layout
// numbers on a phone and a tablet, the row of networks and the share
// button that follows their logins, closing and sharing with the responses
// and the banner they give, and taking the dialog away at any moment.
#include <gtest/gtest.h>

#include <optional>

#include "cloud/socialui/SharingBannerView.h"
#include "cloud/socialui/SharingView.h"
#include "cloud/socialui/SharingViewController.h"
#include "cloud/socialui/SharingViewLayout.h"
#include "cloud/socialui/SocialSharingView.h"
#include "cloud/socialui/SocialSharingViewImpl.h"
#include "cloud/socialui/tests/SharingFixture.h"
#include "engine/pf/TextInput.h"

namespace {

using namespace social;
using qcs::ui::Rect;

// What the caller's callbacks heard.
struct Heard {
    int started = 0;
    // Counted and not just flagged, so a completion delivered twice would fail the tests that
    // expect one.
    int completed = 0;
    // The latest completion's list; an earlier one is overwritten.
    std::vector<SharingResponse> responses;
    // The order the two came in.
    std::vector<std::string> order;
};

// The fixture opens the dialog over scripted networks and records what its callbacks report in
// heard. The networks answer while frames run, so a test taps, runs frames and then reads heard,
// the card or the banner on the window.
class SharingViewTest : public sharing_test::SharingFixture {
protected:
    // The rectangle is in pixels, as the dialog's constructor takes it; the default fills the
    // window at a scale of 1. The caller owns the result, and destroying it takes the dialog off
    // the screen.
    std::unique_ptr<SocialSharingView> open(const SharingRequest& request, Rect pixels = {0, 0, W, H}) {
        auto view = std::make_unique<SocialSharingView>(int(pixels.x), int(pixels.y), int(pixels.width),
                                                        int(pixels.height), request, &manager);
        // Both callbacks write into this fixture, so the dialog must not outlive it; the tests
        // keep it in a local variable.
        view->setCallbacks(
            [this] {
                ++heard.started;
                heard.order.push_back("started");
            },
            [this](const std::vector<SharingResponse>& responses) {
                ++heard.completed;
                heard.responses = responses;
                heard.order.push_back("completed");
            });
        frames(12);  // slid in
        // Brings the layout up to date, so that the frames read by the tests are final.
        window->layoutIfNeeded();
        return view;
    }
    // The reference is good only as long as the dialog lives.
    static SharingView& card(SocialSharingView& v) { return *v.impl().controller().sharingView(); }
    // The banner on the window, if one is there.
    SharingBannerView* banner() {
        // Banners are children of the window and can outlast the dialog that raised them, so the
        // search does not go through the card.
        for (const auto& v : window->subviews())
            if (auto* b = dynamic_cast<SharingBannerView*>(v.get())) return b;
        return nullptr;
    }
    // Every field a share sends is filled in; an empty title is the case where the card says only
    // "Share".
    static SharingRequest post(const char* title = "Level 12") {
        SharingRequest r;
        r.title = title;
        r.text = "I cleared level 12!";
        r.url = "https://videos.tessel.app/v/12";
        return r;
    }

    Heard heard;
};

TEST_F(SharingViewTest, OnAPhoneTheCardFollowsItsNumbers) {
    network("Twitter");
    auto dialog = open(post());
    SharingView& v = card(*dialog);
    EXPECT_EQ(v.frame(), (Rect{0, 0, W, H}));
    // Centred in a window of 480 by 320: (480 - 400) / 2 is 40 and (320 - 250) / 2 is 35.
    EXPECT_EQ(v.card().frame(), (Rect{40, 35, 400, 250})) << "the card is its image, centred";
    // From here on the frames are relative to the card. The title keeps 40 free on both sides: 400
    // - 2 * 40 is 320.
    EXPECT_EQ(v.titleLabel().frame(), (Rect{40, 18, 320, 16}));
    EXPECT_EQ(v.titleLabel().text(), "Share Level 12");
    EXPECT_EQ(v.titleLabel().fontSize(), 16);
    EXPECT_EQ(v.imageView().frame(), (Rect{50, 40, 90, 152}));
    // The left edge is the picture's right edge plus the panel's inset, 50 + 90 + 20, and the top
    // lies 4 below the picture's top at 40.
    EXPECT_EQ(v.textView().frame(), (Rect{160, 44, 400 - 160 - 50, 50}));
    EXPECT_EQ(v.textView().text(), "I cleared level 12!");
    EXPECT_EQ(v.textView().shownLines(), std::vector<std::string>{"I cleared level 12!"});
    // The pencil's right and bottom edges lie 3 inside the text's.
    EXPECT_EQ(v.pencil().frame(), (Rect{350 - 3 - 12, 94 - 3 - 12, 12, 12}));
    // The text ends at 94, and the label starts 10 below it with the same left edge and width.
    EXPECT_EQ(v.shareToLabel().frame(), (Rect{160, 104, 190, 12}));
    EXPECT_EQ(v.shareToLabel().text(), "Share to...");
    // The label ends at 116 and the buttons start 8 below it. The row runs on to the card's right
    // edge: 160 + 240 is 400.
    EXPECT_EQ(v.serviceSelectionView().frame(), (Rect{160, 124, 240, 37}));
    // The close button's centre: a quarter of the share button's width in
    // from the card's left edge, at the share button's height.
    EXPECT_EQ(v.cancelButton().frame(), (Rect{40 + 10 - 16, 35 + 250 - 10 - 16, 32, 32}));
    // The button's centre lies 10 in from the card's right and bottom edges, at 430,275; taking
    // off half of 40 gives the corner 410,255.
    EXPECT_EQ(v.shareButton().frame(), (Rect{40 + 400 - 10 - 20, 35 + 250 - 10 - 20, 40, 40}));
    EXPECT_EQ(v.shareToOtherButton(), nullptr) << "no general share sheet here";
}

TEST_F(SharingViewTest, OnATabletEveryNumberDoublesAndTheTextGrows) {
    // The layout numbers depend on the current screen at the time they are asked for, so the
    // switch has to come before they are read.
    useScreen(qcs::ui::Screen::Tablet);
    EXPECT_EQ(SharingViewLayout::multiplier(), 2);
    EXPECT_EQ(SharingViewLayout::imageViewFrame(), (Rect{100, 80, 180, 304}));
    // The font size does not follow the multiplier: 12 becomes 22 and not 24, so it is checked
    // apart from the table below.
    EXPECT_EQ(SharingViewLayout::textViewFontSize(), 22);
    struct Number {
        float value, phone;
    };
    // The second value of each pair is the phone's number, and the tablet's must be exactly twice
    // that.
    for (const Number& n : {Number{SharingViewLayout::titleInsetTop(), 18}, Number{SharingViewLayout::titleHeight(), 16},
                            Number{SharingViewLayout::rightPanelInsetLeft(), 20},
                            Number{SharingViewLayout::rightPanelInsetBottom(), 10},
                            Number{SharingViewLayout::textViewInsetTop(), 4},
                            Number{SharingViewLayout::textViewHeight(), 50}, Number{SharingViewLayout::pencilInset(), 3},
                            Number{SharingViewLayout::shareToLabelHeight(), 12},
                            Number{SharingViewLayout::serviceButtonHeight(), 37},
                            Number{SharingViewLayout::serviceButtonInsetTop(), 8},
                            Number{SharingViewLayout::serviceButtonInsetRight(), 20},
                            Number{SharingViewLayout::shareToOtherFontSize(), 12},
                            Number{SharingViewLayout::shareToOtherInsetTop(), 6},
                            Number{SharingViewLayout::errorViewHeight(), 30}})
        EXPECT_EQ(n.value, 2 * n.phone);
    network("Twitter");
    auto dialog = open(post(""), {0, 0, 1024, 768});
    SharingView& v = card(*dialog);
    EXPECT_EQ(v.titleLabel().text(), "Share") << "no title";
    EXPECT_EQ(v.imageView().frame(), (Rect{100, 80, 180, 304}));
    // Twice the phone's 160, like the height of 100 and the row's 74 below.
    EXPECT_EQ(v.textView().frame().x, 320);
    EXPECT_EQ(v.textView().frame().height, 100);
    EXPECT_EQ(v.serviceSelectionView().frame().height, 74);
    // Back on a phone the size is 12 again, so nothing is kept from the tablet.
    useScreen(qcs::ui::Screen::Phone);
    EXPECT_EQ(SharingViewLayout::textViewFontSize(), 12);
}

TEST_F(SharingViewTest, ThePixelRectangleBecomesPointsByTheScreensScale) {
    // Set before the dialog is opened, which divides its pixels by this scale: 2048 / 2 is 1024
    // and 1536 / 2 is 768.
    device->screenScale = 2;
    auto dialog = open(post(), {0, 0, 2048, 1536});
    EXPECT_EQ(dialog->impl().controller().frame(), (Rect{0, 0, 1024, 768}));
    EXPECT_EQ(card(*dialog).frame(), (Rect{0, 0, 1024, 768}));
}

TEST_F(SharingViewTest, TheRowHoldsTheRegisteredNetworksInItsOwnOrder) {
    struct Case {
        std::vector<std::string> registered;
        std::vector<std::pair<std::string, float>> buttons;  // name, x
    };
    // The networks are registered out of order on purpose. A missing one leaves no gap: without
    // Twitter, Weibo moves up to 57, one button of 37 and an inset of 20; with all three it stands
    // at 114.
    for (const Case& k : {Case{{"Twitter"}, {{"Twitter", 0}}},
                          Case{{"Weibo", "Facebook"}, {{"Facebook", 0}, {"Weibo", 37 + 20}}},
                          Case{{"Weibo", "Twitter", "Facebook"}, {{"Facebook", 0}, {"Twitter", 57}, {"Weibo", 114}}}}) {
        // Each case has its own manager, so no network carries over from the case before. It is
        // declared ahead of the row that uses it and so outlives it.
        SocialServiceManager own;
        for (const std::string& name : k.registered) {
            auto n = std::make_shared<sharing_test::Network>(name, name);
            own.setServiceClasses(serviceFromName(name), {social_test::ScriptedSocialService::classOf(n)});
            // Called once per network with that network alone; the row still has to show the
            // earlier ones, so configuring adds to what is there.
            own.configure({serviceFromName(name)});
        }
        SocialServiceSelectionView row({0, 0, 240, 37}, own);
        // Stops the test on a wrong count before the loop indexes into the row.
        ASSERT_EQ(row.serviceButtons().size(), k.buttons.size());
        for (size_t i = 0; i < k.buttons.size(); ++i) {
            EXPECT_EQ(row.serviceButtons()[i]->serviceName(), k.buttons[i].first);
            EXPECT_EQ(row.serviceButtons()[i]->frame(), (Rect{k.buttons[i].second, 0, 37, 37}));
        }
    }
}

TEST_F(SharingViewTest, TheShareButtonShowsWhileANetworkIsLoggedIn) {
    auto facebook = network("Facebook");
    auto twitter = network("Twitter");
    // The field is written before the dialog opens, so the button has to pick up the login from
    // the service when it is made.
    twitter->loggedIn = true;
    auto dialog = open(post());
    SharingView& v = card(*dialog);
    // Facebook is index 0 and Twitter index 1, by the row's order.
    const auto& buttons = v.serviceSelectionView().serviceButtons();
    EXPECT_FALSE(buttons[0]->isSelected());
    EXPECT_EQ(buttons[0]->serviceIcon().imageName(), "halverndata/images/socialnetwork/facebook_disabled");
    EXPECT_TRUE(buttons[1]->isSelected());
    EXPECT_EQ(buttons[1]->serviceIcon().imageName(), "halverndata/images/socialnetwork/twitter");
    EXPECT_NE(v.shareButton().superview(), nullptr);

    // Pressing the logged-in network logs it out: grey icon, and with the
    // last one logged out the share button goes.
    tap(*buttons[1]);
    // The press reached the service itself and did not just change the button's look.
    EXPECT_EQ(twitter->logouts, 1);
    EXPECT_FALSE(buttons[1]->isSelected());
    EXPECT_EQ(buttons[1]->serviceIcon().imageName(), "halverndata/images/socialnetwork/twitter_disabled");
    EXPECT_EQ(v.shareButton().superview(), nullptr);
    // Pressing a logged-out one logs in, never asking for a birthday.
    tap(*buttons[0]);
    ASSERT_EQ(facebook->loginParameters.size(), 1u);
    // The parameter travels as text, so the value is the string "false".
    EXPECT_EQ(facebook->loginParameters[0], (BaseSocialService::Parameters{{"permission_request_birthday", "false"}}));
    EXPECT_TRUE(buttons[0]->isSelected());
    EXPECT_NE(v.shareButton().superview(), nullptr);
    // A login elsewhere in the game reaches the button as well; another
    // network's notice leaves it as it is.
    twitter->setLoggedIn(true);
    // This login came from the service and not from a press, so only its notice can have changed
    // the button.
    EXPECT_TRUE(buttons[1]->isSelected());
    EXPECT_EQ(v.serviceSelectionView().selectedServices(), (std::vector<std::string>{"Facebook", "Twitter"}));
    // Share with nothing selected does nothing.
    facebook->setLoggedIn(false);
    twitter->setLoggedIn(false);
    // With no login the share button is off the view tree and cannot be tapped, so the handler is
    // called directly to test its own guard.
    v.onControlPressed(v.shareButton());
    EXPECT_TRUE(facebook->requests.empty());
    EXPECT_EQ(heard.started, 0);
}

TEST_F(SharingViewTest, TheAccountChoiceOfAMultiAccountNetwork) {
    auto twitter = network("Twitter");
    // This flag makes a press ask for access and accounts first, where other networks log in
    // directly.
    twitter->multipleAccounts = true;
    auto dialog = open(post());
    ServiceSelectionButton& b = *card(*dialog).serviceSelectionView().serviceButtons()[0];
    struct Case {
        bool granted;
        std::vector<std::string> accounts;
        int press;  // -1: none
        std::optional<std::string> preferred;
        bool loggedIn;
    };
    // In turn: access refused gives an alert and no login; a single account is taken without
    // asking; index 2 less one for Cancel picks @b; index 0 is Cancel and leaves everything as it
    // was.
    for (const Case& k : {Case{false, {"@a"}, -1, std::nullopt, false},
                          Case{true, {"@only"}, -1, "@only", true}, Case{true, {"@a", "@b"}, 2, "@b", true},
                          Case{true, {"@a", "@b"}, 0, std::nullopt, false}}) {
        // One dialog and one service serve all the cases, so whatever a case can change is set
        // back first.
        twitter->granted = k.granted;
        twitter->accounts = k.accounts;
        twitter->preferred.reset();
        // Set without a notice, so the button may still look selected from the case before. The
        // press goes by the service's state; left at true, it would log out.
        twitter->loggedIn = false;
        twitter->loginParameters.clear();
        alerts->shown.clear();
        tap(b);
        if (!k.granted) {
            ASSERT_EQ(alerts->shown.size(), 1u);
            EXPECT_EQ(alerts->shown[0].title, "");
            // Refused access has its own message under an empty title.
            EXPECT_EQ(alerts->shown[0].message, "Please allow this app to use Twitter. Go to Settings >> Twitter");
        } else if (k.accounts.size() > 1) {
            ASSERT_EQ(alerts->shown.size(), 1u);
            EXPECT_EQ(alerts->shown[0].title, "Select an Account");
            EXPECT_EQ(alerts->shown[0].buttons, (std::vector<std::string>{"Cancel", "@a", "@b"}));
            alerts->press(k.press);
        } else {
            EXPECT_TRUE(alerts->shown.empty());
        }
        EXPECT_EQ(twitter->preferred, k.preferred);
        EXPECT_EQ(twitter->loggedIn, k.loggedIn);
        // Each login call leaves one entry, so this shows that it was made once or not at all.
        EXPECT_EQ(twitter->loginParameters.size(), k.loggedIn ? 1u : 0u);
    }
    // An answer after the accounts changed names no account beyond them.
    twitter->loggedIn = false;
    twitter->accounts = {"@a", "@b"};
    alerts->shown.clear();
    tap(b);
    // The list shrinks while the sheet is still open. Index 2 means account 1, but only account 0
    // is left, so the answer is dropped.
    twitter->cached = std::vector<std::string>{"@a"};
    alerts->press(2);
    EXPECT_FALSE(twitter->loggedIn);
}

TEST_F(SharingViewTest, CloseSlidesOutThenReportsOneEmptyResponsePerNetwork) {
    network("Facebook");
    network("Twitter");
    network("Weibo");
    auto dialog = open(post());
    SharingView& v = card(*dialog);
    EXPECT_FLOAT_EQ(v.dimView().alpha(), 1);
    // Copied before the close, since the view's own frame moves with the slide.
    const Rect rest = v.sharingContentView().frame();
    tap(v.cancelButton());
    EXPECT_EQ(heard.completed, 0) << "only after the slide";
    frames(12);
    // The content has moved down by the full height of the window, from its resting place at 0.
    EXPECT_EQ(v.sharingContentView().frame().y, H) << "slid down out of sight";
    EXPECT_EQ(rest.y, 0);
    EXPECT_EQ(v.superview(), nullptr);
    ASSERT_EQ(heard.completed, 1);
    EXPECT_EQ(heard.started, 0);
    // Networks that are not logged in get a response too, so the caller finds one for each
    // registered network.
    ASSERT_EQ(heard.responses.size(), 3u);
    // In the manager's name order: Facebook, Twitter, Weibo.
    const int services[] = {FACEBOOK, TWITTER, WEIBO};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(heard.responses[i].result, 0);
        EXPECT_EQ(heard.responses[i].service, services[i]);
        // The code and the empty texts are what a response holds when its network was never asked.
        EXPECT_EQ(heard.responses[i].socialNetworkReturnCode, -32767);
        EXPECT_EQ(heard.responses[i].socialNetworkMessage, "");
        EXPECT_EQ(heard.responses[i].sharedPostId, "");
    }
    // Closing without sharing raises no banner.
    EXPECT_EQ(banner(), nullptr);
}

TEST_F(SharingViewTest, ADuplicatePostAloneStillCountsAsSuccessForTheBanner) {
    auto facebook = network("Facebook");
    auto twitter = network("Twitter");
    facebook->loggedIn = twitter->loggedIn = true;
    // The result's text comes back to the caller as sharedPostId.
    facebook->result = SocialSharingResult{std::string("post-77")};
    // Code 2006 is the one treated as a duplicate; the plain failure in the next test uses 2005.
    twitter->error = SocialError("Twitter", 2006, "Status is a duplicate.");
    auto dialog = open(post());
    SharingView& v = card(*dialog);
    // Changed after the dialog opened, so the request sent has to read the text view and not the
    // original request.
    v.textView().setText("Edited before sharing");
    tap(v.shareButton());
    // Checked before a frame has run: the indicator goes on with the tap and off again once the
    // networks have answered.
    EXPECT_TRUE(SharingViewController::isNetworkActivityShown());
    frames(12);
    EXPECT_EQ(heard.order, (std::vector<std::string>{"started", "completed"}));
    EXPECT_FALSE(SharingViewController::isNetworkActivityShown());
    ASSERT_EQ(facebook->requests.size(), 1u);
    // The network keeps its requests by their base type, so the cast also checks that a sharing
    // request was sent.
    const auto* sent = dynamic_cast<const SocialSharingRequest*>(facebook->requests[0].get());
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->text, "Edited before sharing");
    EXPECT_EQ(sent->title, "Level 12");
    ASSERT_EQ(heard.responses.size(), 2u);
    EXPECT_EQ(heard.responses[0].service, FACEBOOK);
    EXPECT_EQ(heard.responses[0].result, 1);
    EXPECT_EQ(heard.responses[0].sharedPostId, "post-77");
    EXPECT_EQ(heard.responses[1].service, TWITTER);
    // For the caller the duplicate is still a failure with result 2; only the banner counts it as
    // success.
    EXPECT_EQ(heard.responses[1].result, 2);
    // The error's own text is not passed on to the caller.
    EXPECT_EQ(heard.responses[1].socialNetworkMessage, "");
    SharingBannerView* b = banner();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->label().text(), "Sharing was successful!");
    // Opaque green in ARGB order; the failure banner below is red.
    EXPECT_EQ(b->backgroundColor(), 0xFF36691Du);
    EXPECT_EQ(b->frame().width, W);
}

TEST_F(SharingViewTest, AFailedNetworkIsNamedInTheBannerWhichThenGoes) {
    auto facebook = network("Facebook");
    auto weibo = network("Weibo");
    facebook->loggedIn = weibo->loggedIn = true;
    // One network succeeds and this one fails, so the banner must name only the second.
    weibo->error = SocialError("Weibo", 2005, "sharing failed");
    auto dialog = open(post());
    tap(card(*dialog).shareButton());
    frames(12);
    SharingBannerView* b = banner();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->label().text(), "Sorry, there was an error while sharing the video to Sina Weibo. Please try again!");
    EXPECT_EQ(b->backgroundColor(), 0xFFBC0000u);
    EXPECT_EQ(b->duration(), 4);
    EXPECT_EQ(b->frame().y, 0);
    // Its height: the wrapped text's plus the error-view height less the font size.
    qcs::ui::Label measure;
    measure.setFont(SharingViewLayout::fontName(), 12);
    measure.setNumberOfLines(0);
    measure.setText(b->label().text());
    // The 30 and the 12 are the phone's error-view height and font size, so the banner is 18
    // taller than its text.
    EXPECT_FLOAT_EQ(b->frame().height, measure.textSize({W, 1000}).height + 30 - 12);
    // Facebook comes first in the list, so index 1 is Weibo; at() throws if that response is
    // absent.
    EXPECT_EQ(heard.responses.at(1).result, 2);
    // Fades in over half a second, stays four, fades out and leaves.
    frames(20);
    EXPECT_FLOAT_EQ(b->alpha(), 1);
    // At 30 frames to the second this is the four seconds of standing still. The 20 frames on
    // either side cover a fade of half a second, which takes 15.
    frames(4 * 30);
    frames(20);
    EXPECT_EQ(banner(), nullptr);
}

TEST_F(SharingViewTest, NamesOfFailedNetworksJoinAsASentence) {
    struct Case {
        std::vector<std::string> names;
        const char* joined;
    };
    // Commas stand between the names except before the last, which is joined by "and" alone; a
    // single name stays as it is.
    for (const Case& k : {Case{{"A"}, "A"}, Case{{"A", "B"}, "A and B"}, Case{{"A", "B", "C"}, "A, B and C"},
                          Case{{"Facebook", "Twitter", "Sina Weibo"}, "Facebook, Twitter and Sina Weibo"}})
        EXPECT_EQ(SharingViewController::joinNames(k.names), k.joined);

    for (const char* name : {"Facebook", "Twitter", "Weibo"}) {
        auto n = network(name);
        n->loggedIn = true;
        // All three fail with the plain failure code, so the banner at the end has to list each of
        // them.
        n->error = SocialError(name, 2005);
    }
    // An answer under a name nobody registered still has its record.
    auto dialog = open(post());
    // Called directly, since a share through the card only yields answers from registered
    // networks.
    dialog->impl().controller().sharingViewDidShare(card(*dialog),
                                                    {SocialServiceResponse("Facebook"), SocialServiceResponse("Nobody")});
    EXPECT_EQ(heard.responses.size(), 2u);
    // The unknown name keeps its place in the list and is reported as NONE.
    EXPECT_EQ(heard.responses[1].service, NONE);
    tap(card(*dialog).shareButton());
    frames(12);
    // The direct call above may have raised a banner of its own, so all of them are collected and
    // the last one, from the tapped share, is compared.
    std::vector<std::string> texts;
    for (const auto& v : window->subviews())
        if (auto* b = dynamic_cast<SharingBannerView*>(v.get())) texts.push_back(b->label().text());
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(),
              "Sorry, there was an error while sharing the video to Facebook, Twitter and Sina Weibo. Please try again!");
}

TEST_F(SharingViewTest, DeletingTheDialogAtAnyMomentMakesNoCallback) {
    auto twitter = network("Twitter");
    twitter->loggedIn = true;
    // The network holds its answer back until answer() is called, which lets the third block
    // delete the dialog in between.
    twitter->deferred = true;
    {
        auto dialog = open(post());
        // The dialog is the window's only child, so an empty window after the reset means that it
        // took itself away.
        EXPECT_EQ(window->subviews().size(), 1u);
        dialog.reset();
        EXPECT_TRUE(window->subviews().empty()) << "taken away while visible";
    }
    {
        // While sliding out after close.
        auto dialog = open(post());
        tap(card(*dialog).cancelButton());
        // The close has been pressed but its slide is not over, so the completion is still due.
        // The frames that follow give a leftover animation the chance to fire.
        dialog.reset();
        frames(12);
    }
    {
        // After the post went out, before the network answered.
        auto dialog = open(post());
        tap(card(*dialog).shareButton());
        frames(12);
        // The start was reported, so the post was really under way when the dialog went.
        EXPECT_EQ(heard.started, 1);
        dialog.reset();
        // The answer arrives for a dialog that no longer exists and has to be dropped.
        twitter->answer();
        frames(2);
    }
    // Checked once for all three blocks, as heard is shared between them.
    EXPECT_EQ(heard.completed, 0);
    EXPECT_EQ(banner(), nullptr);
}

TEST_F(SharingViewTest, TheCallerMayDeleteTheDialogFromItsCompletion) {
    auto twitter = network("Twitter");
    twitter->loggedIn = true;
    // Built by hand and not by open(), because the completion has to capture this very pointer to
    // destroy the dialog.
    auto dialog = std::make_unique<SocialSharingView>(0, 0, int(W), int(H), post(), &manager);
    dialog->setCallbacks({}, [&](const std::vector<SharingResponse>& responses) {
        // Copied before the reset, since the list may go away together with the dialog.
        heard.responses = responses;
        dialog.reset();
    });
    frames(12);
    tap(card(*dialog).shareButton());
    frames(12);
    // Shows that the callback ran and that the dialog's code came through its own deletion.
    EXPECT_EQ(dialog, nullptr);
    ASSERT_EQ(heard.responses.size(), 1u);
    EXPECT_EQ(heard.responses[0].result, 1);
    EXPECT_NE(banner(), nullptr) << "the banner stays for its time";
}

// The card shows the request's text all selected: the player types over it,
// or breaks lines with return; what is shared is the edited text.
TEST_F(SharingViewTest, TheTextIsShownSelectedAndEditedOverSeveralLines) {
    network("Twitter");
    auto dialog = open(post());
    SharingView& v = card(*dialog);
    SharingTextView& text = v.textView();
    EXPECT_TRUE(text.isMultiline());
    // With everything selected the first insertion replaces the whole text, so "Done" below stands
    // alone.
    EXPECT_TRUE(text.isAllSelected());
    // The tap gives the view the focus, and with it the active text input that the following lines
    // type into.
    tap(text);
    ASSERT_TRUE(text.isFocused());
    ASSERT_NE(pf::TextInput::getActive(), nullptr);
    pf::TextInput::getActive()->field().insert("Done");
    EXPECT_EQ(text.text(), "Done");
    EXPECT_FALSE(text.isAllSelected());
    // Return breaks the line and keeps the focus, so the next insertion goes on in the same view.
    window->keyReturn();
    pf::TextInput::getActive()->field().insert("at last");
    EXPECT_EQ(text.text(), "Done\nat last");
    EXPECT_EQ(text.shownLines(), (std::vector<std::string>{"Done", "at last"}));
}

TEST_F(SharingViewTest, TouchesOnTheCardAreTheBackgroundsAndDropTheKeyboard) {
    network("Twitter");
    auto dialog = open(post());
    SharingView& v = card(*dialog);
    // A point near the card's upper left corner, outside the title and the picture.
    const qcs::ui::Point inCard = v.card().toWindow({5, 5});
    // The card and the picture are not hit themselves; the touch falls to the background view,
    // which ends the editing.
    EXPECT_EQ(window->hitTest(inCard), &v.backgroundView());
    const qcs::ui::Point inImage = v.imageView().toWindow({20, 20});
    EXPECT_EQ(window->hitTest(inImage), &v.backgroundView());
    tap(v.textView());
    EXPECT_TRUE(v.textView().isFocused());
    // Sent as a raw touch at that point, because the bare card has to be hit and not one of its
    // parts.
    window->touchDown(1, inCard.x, inCard.y);
    window->touchUp(1, inCard.x, inCard.y);
    EXPECT_FALSE(v.textView().isFocused());
}

}  // namespace
