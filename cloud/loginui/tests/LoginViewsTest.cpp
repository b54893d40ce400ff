// The login views on their own, built from their interface files: the
// bubbles a tap shows, the return key, the date wheels of the first
// registration step and its links, fitting texts, the busy dots, and
// interface files from the bundle.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloud/loginui/ImageView.h"
#include "cloud/loginui/SFit.h"
#include "cloud/loginui/SForgotPasswordView.h"
#include "cloud/loginui/SHVBox.h"
#include "cloud/loginui/SImageButton.h"
#include "cloud/loginui/SInterfaceFile.h"
#include "cloud/loginui/SNetworkFailureView.h"
#include "cloud/loginui/SProgressView.h"
#include "cloud/loginui/SRegisterView1.h"
#include "cloud/loginui/SRegisterView2.h"
#include "cloud/loginui/SRegistrationFailureView.h"
#include "cloud/loginui/SSignInView.h"
#include "cloud/loginui/SUtils.h"
#include "cloud/loginui/tests/LoginViewsFixture.h"

namespace {

using namespace loginui_test;
using qcs::ui::Point;

// Adds put() to the shared fixture. Taps are sent to the window, so a view has to lie in it before
// it can be tapped.
class LoginViewsTest : public LoginViewsFixture {
protected:
    template <class V>
    std::shared_ptr<V> put(std::shared_ptr<V> view) {
        window->addSubview(view);
        return view;
    }
    void TearDown() override {
        // The opener is static and may hold a reference to a local of the test that set it, so it
        // must not stay behind for the next test.
        qcs::SRegisterView1::setUrlOpener(nullptr);
        LoginViewsFixture::TearDown();
    }
};

TEST_F(LoginViewsTest, ATapOnAVisibleErrorIconLeavesExactlyItsBubbleShown) {
    auto v = put(qcs::SSignInView::signInView());
    EXPECT_TRUE(v->emailErrorPopup->isHidden() && v->passwordErrorPopup->isHidden()) << "bubbles start hidden";
    v->emailErrorButton->setHidden(false);
    v->passwordErrorButton->setHidden(false);
    v->setEmailErrorText("e-mail bubble");
    v->setPasswordErrorText("password bubble");
    // Whatever was shown before, for either icon.
    for (bool before : {false, true}) {
        // In the first round the password bubble is open and the address bubble closed, in the
        // second the other way round. Each tap thus meets its own bubble both open and closed, and
        // must end with that one alone showing.
        v->setEmailErrorVisible(before);
        v->setPasswordErrorVisible(!before);
        tap(*v->passwordErrorButton);
        EXPECT_TRUE(v->emailErrorPopup->isHidden());
        EXPECT_FALSE(v->passwordErrorPopup->isHidden());
        v->setPasswordErrorVisible(before);
        tap(*v->emailErrorButton);
        EXPECT_FALSE(v->emailErrorPopup->isHidden());
        EXPECT_TRUE(v->passwordErrorPopup->isHidden());
    }
    // With room in the window, the bubble lies beside its icon.
    EXPECT_TRUE(v->emailErrorPopup->isBeside());
    EXPECT_GE(v->emailErrorPopup->frame().x, v->emailErrorButton->frame().right());
    // A hidden icon's place shows nothing; a tap elsewhere closes the bubbles.
    v->emailErrorButton->setHidden(true);
    // Closed before the tap, so that only the tap could open it again. A hidden icon keeps its
    // frame, and the tap still lands on its place.
    v->setEmailErrorVisible(false);
    tap(*v->emailErrorButton);
    EXPECT_TRUE(v->emailErrorPopup->isHidden());
    v->setPasswordErrorVisible(true);
    tap(*v->dontHaveAccountLabel);
    EXPECT_TRUE(v->passwordErrorPopup->isHidden());
}

// The return key goes to the window, which passes it to the focused field. What it does there
// depends on the field: on to the next one, or an end to typing at the last.
TEST_F(LoginViewsTest, ReturnMovesFromTheAddressToThePasswordAndThenClosesTheKeyboard) {
    auto v = put(qcs::SSignInView::signInView());
    typeInto(*v->emailTextField, "a@b.org");
    window->keyReturn();
    EXPECT_TRUE(v->passwordTextField->isFocused());
    window->keyReturn();
    EXPECT_EQ(qcs::ui::TextField::focused(), nullptr);
    // A tap on the view closes the keyboard too.
    typeInto(*v->passwordTextField, "x");
    tap(*v->forgotPasswordLabel);
    EXPECT_EQ(qcs::ui::TextField::focused(), nullptr);
    // This view has a single field, so the first return closes the keyboard already.
    auto f = put(qcs::SForgotPasswordView::forgotPasswordView());
    typeInto(*f->emailTextField, "a@b.org");
    window->keyReturn();
    EXPECT_EQ(qcs::ui::TextField::focused(), nullptr);
}

TEST_F(LoginViewsTest, TheSignInViewHasItsTextsAndALinkAsWideAsItsText) {
    auto v = put(qcs::SSignInView::signInView());
    EXPECT_EQ(v->emailTextField->placeholder(), "Email");
    EXPECT_EQ(v->passwordTextField->placeholder(), "Password");
    EXPECT_EQ(v->signInButton->titleLabel().text(), "SIGN IN");
    EXPECT_EQ(v->registerLabel->text(), " Register now!");
    EXPECT_EQ(v->signInButton->titleLabel().fontName(), "OpenSans-CondensedBold");
    EXPECT_TRUE(v->passwordTextField->isSecure());
    // The label is exactly as wide as its text, so a tap beside the words does not count as one on
    // the link.
    EXPECT_FLOAT_EQ(v->forgotPasswordLabel->frame().width,
                    v->forgotPasswordLabel->textWidth(v->forgotPasswordLabel->text()));
    // Centred on the landscape phone's screen.
    EXPECT_EQ(v->frame().x, (480 - v->frame().width) / 2);
    // A long translation widens the link.
    bundleFile("halverndata/xx.lproj/Localizable.json",
               R"({"quilm_id_forgot_password": "Have you forgotten the password of your account?"})");
    // Set before the second view is built, because a view takes its texts when it is made. The
    // first view keeps the short English text and serves as the measure.
    qcs::setLoginUILanguage("xx");
    auto wide = qcs::SSignInView::signInView();
    EXPECT_GT(wide->forgotPasswordLabel->frame().width, v->forgotPasswordLabel->frame().width);
}

// The expected values come from the local date, as tm counts it: years from 1900 and months from
// 0. So tm_mon is already the row in the month wheel, and the year 2025 would be row 125.
TEST_F(LoginViewsTest, TheYearWheelRunsFrom1900ToThisYear) {
    auto v = put(qcs::SRegisterView1::registerView1());
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    ASSERT_EQ(v->m_yearArray.front(), "1900");
    EXPECT_EQ(v->m_yearArray.back(), std::to_string(local.tm_year + 1900));
    // The day wheel has all 31 days from the start, before a month is chosen.
    EXPECT_EQ(v->m_dateArray.size(), 31u);
    EXPECT_EQ(v->m_monthArray.front(), "Jan");
    EXPECT_EQ(v->yearFieldPicker->selectedRow(0), local.tm_year + 1900 - 1900) << "the wheels start at today";
    EXPECT_EQ(v->monthFieldPicker->selectedRow(0), local.tm_mon);
    EXPECT_EQ(v->dayTextField->placeholder(), " Day");
    // A field showing 1900 opens its wheel at row 0.
    v->yearTextField->setText("   1900");
    // The wheel stood at this year until now. Opening it reads the field's text, finds 1900 behind
    // the leading spaces and turns to the first entry.
    tap(*v->yearTextField);
    EXPECT_FALSE(v->yearFieldPicker->isHidden());
    EXPECT_EQ(v->yearFieldPicker->selectedRow(0), 0);
    EXPECT_EQ(v->yearTextField->backgroundImage(), "halverndata/images/identity/plumfrost_datemonthyear_button_up");
}

TEST_F(LoginViewsTest, TappingADateFieldTwiceOpensAndClosesItsWheelAndWritesTheEntry) {
    auto v = put(qcs::SRegisterView1::registerView1());
    tap(*v->dayTextField);
    ASSERT_FALSE(v->dayFieldPicker->isHidden());
    // Row 0 is the first day, so row 11 is the 12th. The closing tap writes it with three spaces
    // in front, which every check of a date field's text must include.
    v->dayFieldPicker->selectRow(0, 11);
    tap(*v->dayTextField);
    EXPECT_TRUE(v->dayFieldPicker->isHidden());
    EXPECT_EQ(v->dayTextField->text(), "   12");
    EXPECT_EQ(v->dayTextField->backgroundImage(), "halverndata/images/identity/plumfrost_datemonthyear_button");
    // Opening another wheel closes the first; a tap elsewhere closes all.
    tap(*v->monthTextField);
    // The month wheel is still open at this point, and a single tap both closes it and opens the
    // year wheel.
    tap(*v->yearTextField);
    EXPECT_TRUE(v->monthFieldPicker->isHidden());
    EXPECT_FALSE(v->yearFieldPicker->isHidden());
    tap(*v->dobLabel);
    EXPECT_TRUE(v->allPickersHidden());
    // A wheel turned by the player writes its field while it is open only.
    tap(*v->monthTextField);
    // Calls the view the way a turned wheel does. January is row 0, so row 4 is May.
    v->pickerDidSelectRow(*v->monthFieldPicker, 4);
    EXPECT_EQ(v->monthTextField->text(), "   May");
    v->monthFieldPicker->setHidden(true);
    // Row 6 would be July. With the wheel hidden the report is ignored and May stays in the field.
    v->pickerDidSelectRow(*v->monthFieldPicker, 6);
    EXPECT_EQ(v->monthTextField->text(), "   May");
}

TEST_F(LoginViewsTest, TheLinksOpenTheirPagesOnlyWhileNoWheelIsOpen) {
    std::vector<std::string> opened;
    // Takes the place of opening a browser and keeps the addresses for the checks. It refers to a
    // local list, which is why TearDown removes it.
    qcs::SRegisterView1::setUrlOpener([&](const std::string& url) { opened.push_back(url); });
    auto v = put(qcs::SRegisterView1::registerView1());
    // The links must have their final places before tap() works out where their middles are.
    window->layoutIfNeeded();
    tap(*v->dayTextField);
    // While a wheel is open, a tap on a link is used up by closing the wheel. Only the next tap,
    // below, opens the page.
    tap(*v->eulaLabel);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(v->allPickersHidden()) << "the tap closed the wheel";
    tap(*v->eulaLabel);
    tap(*v->privacyPolicyLabel);
    ASSERT_EQ(opened.size(), 2u);
    // rfind from position 0 returns 0 only when the text starts with the prefix.
    EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
    EXPECT_NE(opened[0], opened[1]);
}

TEST_F(LoginViewsTest, InRussianTheAgreementRowIsTwiceAsHigh) {
    // Measured while the language is still English, as the height to compare the Russian row with.
    const float designed = qcs::SRegisterView1::registerView1()->eulaLabel->superview()->frame().height;
    bundleFile("halverndata/ru.lproj/Localizable.json", R"({"quilm_id_and": " и"})");
    qcs::setLoginUILanguage("ru");
    auto v = qcs::SRegisterView1::registerView1();
    EXPECT_EQ(v->eulaLabel->superview()->frame().height, 2 * designed);
    // The bytes are a space and the Cyrillic letter of the bundle file in UTF-8, so this also
    // shows that the view was built from that file.
    EXPECT_EQ(v->andLabel->text(), " \xD0\xB8");
    EXPECT_EQ(dynamic_cast<qcs::SHVBox*>(v->registerLabel->superview())->spacing(), 4);
}

TEST_F(LoginViewsTest, TheHintBubbleShowsOnItsIconAndClosesWithThePasswordBubble) {
    auto v = put(qcs::SRegisterView2::registerView2());
    EXPECT_EQ(v->tooltipPopup->text(), "Password must contain at least 8 characters");
    EXPECT_EQ(v->emailErrorPopup->text(), "Please enter your email address");
    tap(*v->passwordTooltipButton);
    EXPECT_FALSE(v->tooltipPopup->isHidden());
    // The password bubble was not open here. Setting it hidden closes the hint all the same, so
    // the hint follows each change of the password error, whichever way it goes.
    v->setPasswordErrorVisible(false);
    EXPECT_TRUE(v->tooltipPopup->isHidden());
    tap(*v->passwordTooltipButton);
    v->setPasswordErrorVisible(true);
    EXPECT_TRUE(v->tooltipPopup->isHidden());
    EXPECT_FALSE(v->passwordErrorPopup->isHidden());
    // A tap elsewhere closes every bubble and the keyboard.
    typeInto(*v->emailTextField, "a");
    tap(*v->genderLabel);
    EXPECT_TRUE(v->passwordErrorPopup->isHidden());
    EXPECT_EQ(qcs::ui::TextField::focused(), nullptr);
    EXPECT_EQ(dynamic_cast<qcs::SHVBox*>(v->femaleGenderLabel->superview())->spacing(), 8);
}

TEST_F(LoginViewsTest, TheResetViewsBubbleShowsOnItsIconAndHidesOnAnyOtherTap) {
    auto v = put(qcs::SForgotPasswordView::forgotPasswordView());
    // The bubble has no text of its own until setEmailErrorText is called, unlike the one in the
    // second registration step, which starts with a message.
    EXPECT_TRUE(v->emailErrorPopup->text().empty());
    v->emailErrorButton->setHidden(false);
    v->setEmailErrorText("bad");
    tap(*v->emailErrorButton);
    EXPECT_FALSE(v->emailErrorPopup->isHidden());
    // The label does nothing itself; the tap is taken by the view, which closes the bubble.
    tap(*v->mainLabel);
    EXPECT_TRUE(v->emailErrorPopup->isHidden());
}

TEST_F(LoginViewsTest, LongTranslationsShrinkToFitTheirLabels) {
    auto plain = qcs::SRegistrationFailureView::registrationFailureView();
    // The English text fits at the size the layout gives, so this is the size before any
    // shrinking.
    const int designed = plain->cannotRegisterLabel->fontSize();
    EXPECT_TRUE(qcs::SFit::fits(*plain->cannotRegisterLabel));
    bundleFile("halverndata/de.lproj/Localizable.json",
               R"({"quilm_id_message_cannot_create_account": "Leider konnten wir Ihr Benutzerkonto in diesem Moment nicht anlegen, bitte versuchen Sie es später noch einmal oder wenden Sie sich an uns."})");
    qcs::setLoginUILanguage("de");
    auto v = qcs::SRegistrationFailureView::registrationFailureView();
    // Both checks are needed: a smaller font alone could still cut the text, and fitting alone
    // would not show that the size was changed.
    EXPECT_LT(v->cannotRegisterLabel->fontSize(), designed);
    EXPECT_TRUE(qcs::SFit::fits(*v->cannotRegisterLabel)) << "shrunk, not cut";
}

TEST_F(LoginViewsTest, TheBusyDotsTakeATenthOfASecondEach) {
    // At 60 and at 30 frames a second, over four rounds: every picture shows
    // for exactly its tenth of a second, the round takes 0.6 s and does not
    // drift.
    for (int rate : {60, 30}) {
        auto v = put(qcs::SProgressView::progressView());
        ASSERT_TRUE(v->progressImageView->isAnimating());
        // Six frames for a picture at 60 frames a second and three at 30. The loop below runs 144
        // and 72 frames, which is 2.4 s in both cases.
        const int perPicture = rate / 10;
        for (int frame = 0; frame < 4 * 6 * perPicture; ++frame) {
            // At 60 frames a second, frame 35 gives 5 and so picture 6, and frame 36 gives 6,
            // which wraps to 0 and so picture 1.
            const int picture = frame / perPicture % 6 + 1;
            // Checked before the frame is pumped, so frame 0 must already show the first picture.
            ASSERT_EQ(v->progressImageView->shownImage(), "halverndata/images/identity/dot-" + std::to_string(picture))
                << rate << " frames a second, frame " << frame;
            testing_support::pumpFrames(1, 1.0f / float(rate));
        }
        // The view stays in the window during the next rate, so its animation is stopped here.
        v->progressImageView->stopAnimating();
    }
}

TEST_F(LoginViewsTest, ABundleInterfaceFileReplacesTheBuiltInOneAndABadOneIsSetAside) {
    const std::string layout =
        R"({"class": "SNetworkFailureView", "frame": [0, 10, 200, 90], "subviews": [
             {"class": "SImageButton", "name": "backButton", "frame": [50, 40, 100, 40], "text": "Zurück"}]})";
    bundleFile("halverndata/layouts/SNetworkFailureView.json", layout);
    // The width of 200 tells which file was used, since the built-in arrangement is 320 wide.
    auto v = qcs::SNetworkFailureView::networkFailureView();
    EXPECT_EQ(v->frame().width, 200);
    EXPECT_EQ(v->backButton->titleLabel().text(), "Zurück");
    // A portrait application on a phone takes the portrait file.
    qcs::ui::Screen portrait;
    portrait.width = 320;
    portrait.height = 480;
    portrait.supportedOrientations = {"UIInterfaceOrientationPortrait"};
    qcs::ui::Screen::set(portrait);
    bundleFile("halverndata/layouts/SNetworkFailureView_portrait.json", layout);
    EXPECT_EQ(qcs::SNetworkFailureView::networkFailureView()->frame().width, 200);
    // No portrait file: the built-in arrangement, centred for portrait.
    auto signIn = qcs::SSignInView::signInView();
    // The screen is now 320 wide, as wide as the view, so centring leaves no margin at the sides
    // and only moves the view down.
    EXPECT_EQ(signIn->frame().x, 0);
    EXPECT_EQ(signIn->frame().y, (480 - signIn->frame().height) / 2);
    // Back to the landscape screen, so that the broken files below, written under the name without
    // the suffix, are the ones looked for.
    qcs::ui::Screen::set(qcs::ui::Screen());

    // Not JSON, the wrong root class, a missing outlet: the built-in one.
    for (const std::string& bad : {std::string("{\"class\": "), std::string(R"({"class": "View"})"),
                                  std::string(R"({"class": "SNetworkFailureView", "frame": [0, 0, 10, 10]})")}) {
        // Replaces the good file from above. The view is built anew each time, and a width of 320
        // instead of 200 or 10 shows that nothing of the bad file was kept.
        bundleFile("halverndata/layouts/SNetworkFailureView.json", bad);
        auto fallback = qcs::SNetworkFailureView::networkFailureView();
        ASSERT_NE(fallback->backButton, nullptr);
        EXPECT_EQ(fallback->frame().width, 320);
    }
    for (const char* name : {"SSignInView", "SRegisterView1", "SRegisterView2", "SForgotPasswordView",
                             "SPasswordResetConfirmationView", "SAccountNotVerifiedView", "SThanksForRegisteringView",
                             "SRegistrationFailureView", "SNetworkFailureView", "SInfoView", "SProgressView"})
        EXPECT_NE(qcs::SInterfaceFile::builtIn(name), nullptr) << name;
    // An unknown name gives null and not an empty view.
    EXPECT_EQ(qcs::SInterfaceFile::builtIn("SNoSuchView"), nullptr);
}

// Every image the views' interface files name lies in the login views'
// image folder, where the bundle's artwork is.
TEST_F(LoginViewsTest, TheInterfaceFilesNameTheirImagesInTheLoginImageFolder) {
    std::vector<std::string> names;
    // Held in a std::function because the walk calls itself for each subview, which a plain lambda
    // cannot do by its own name.
    std::function<void(qcs::ui::View&)> walk = [&](qcs::ui::View& view) {
        // A button can name one image for each state, and both are gathered; a state without an
        // image gives an empty name and is left out.
        if (auto* button = dynamic_cast<qcs::SImageButton*>(&view))
            for (auto state : {qcs::ui::Button::Normal, qcs::ui::Button::Highlighted})
                if (!button->image(state).empty()) names.push_back(button->image(state));
        if (auto* image = dynamic_cast<qcs::ui::ImageView*>(&view))
            if (!image->imageName().empty()) names.push_back(image->imageName());
        for (const auto& sub : view.subviews()) walk(*sub);
    };
    for (const char* layout : {"SSignInView", "SRegisterView1", "SRegisterView2", "SForgotPasswordView",
                               "SPasswordResetConfirmationView", "SAccountNotVerifiedView", "SThanksForRegisteringView",
                               "SRegistrationFailureView", "SNetworkFailureView", "SInfoView", "SProgressView"}) {
        std::shared_ptr<qcs::ui::View> tree = qcs::SInterfaceFile::builtIn(layout);
        ASSERT_NE(tree, nullptr) << layout;
        // Each layout has to add at least one name. Without this check, a layout whose images the
        // walk missed would pass the test at the end unseen.
        const size_t before = names.size();
        walk(*tree);
        EXPECT_GT(names.size(), before) << layout << " names no image (not even its panel)";
    }
    for (const std::string& name : names) EXPECT_EQ(name.rfind(qcs::SUtils::pathToImage(), 0), 0u) << name;
}

}  // namespace

namespace {

// A view's frame in the window's coordinates.
qcs::ui::Rect inWindow(const qcs::ui::View& v) {
    // Views with different parents can only be compared in a common system. The origin is moved
    // into the window and the size is taken over unchanged.
    const Point p = v.toWindow({0, 0});
    return {p.x, p.y, v.frame().width, v.frame().height};
}

// Edges that merely touch do not overlap: a rectangle from 0 to 10 and one from 10 to 20 stay
// apart, since 10 is not less than 10.
bool overlap(const qcs::ui::Rect& a, const qcs::ui::Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

// Gives the views a screen and a window of 1136 by 640, where there is room for a bubble at the
// side of its icon.
class ErrorBubblesBesideTheirIcons : public LoginViewsTest {
protected:
    void SetUp() override {
        // The base sets the default screen and makes a small window, so it must run before both
        // are replaced below. The screen also has to be set before a test builds its view, which
        // is centred by it.
        LoginViewsTest::SetUp();
        qcs::ui::Screen wide;
        wide.width = 1136;
        wide.height = 640;
        qcs::ui::Screen::set(wide);
        window = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, 1136, 640});
    }
    // The bubble lies right of its icon, its tip at the icon's middle, and
    // covers none of the other controls.
    static void expectBeside(const qcs::SErrorPopup& bubble, const qcs::ui::View& icon,
                             const std::vector<const qcs::ui::View*>& others) {
        const qcs::ui::Rect b = inWindow(bubble), i = inWindow(icon);
        EXPECT_TRUE(bubble.isBeside());
        EXPECT_GE(b.x, i.right());
        // The tip lies SIDE_TIP_Y below the bubble's top. For an icon at y 100 and 20 high it must
        // point at 110, give or take one unit.
        EXPECT_NEAR(b.y + qcs::SErrorPopup::SIDE_TIP_Y, i.y + i.height / 2, 1.0f);
        for (const qcs::ui::View* other : others)
            EXPECT_FALSE(overlap(b, inWindow(*other))) << other->name() << " is covered";
    }
};

TEST_F(ErrorBubblesBesideTheirIcons, AWrongPasswordLeavesTheSignInButtonAndTheAddressToBeSeen) {
    auto v = put(qcs::SSignInView::signInView());
    window->layoutIfNeeded();
    v->passwordErrorButton->setHidden(false);
    v->setPasswordErrorText("Wrong password");
    v->setPasswordErrorVisible(true);
    // The controls listed here are those the player needs next to correct the password, so they
    // must stay uncovered.
    expectBeside(*v->passwordErrorPopup, *v->passwordErrorButton, {v->signInButton.get(), v->emailTextField.get()});
    v->emailErrorButton->setHidden(false);
    v->setEmailErrorText("Please enter a valid email address");
    v->setEmailErrorVisible(true);
    expectBeside(*v->emailErrorPopup, *v->emailErrorButton, {v->passwordTextField.get(), v->signInButton.get()});
}

TEST_F(ErrorBubblesBesideTheirIcons, AnAddressTakenLeavesThePasswordFieldToBeSeen) {
    auto v = put(qcs::SRegisterView2::registerView2());
    window->layoutIfNeeded();
    v->emailErrorButton->setHidden(false);
    v->setEmailErrorText("This email address has already been registered");
    v->setEmailErrorVisible(true);
    expectBeside(*v->emailErrorPopup, *v->emailErrorButton, {v->passwordTextField.get(), v->registerButton.get()});
}

TEST_F(ErrorBubblesBesideTheirIcons, WithoutRoomBesideTheIconTheBubbleHangsBelowIt) {
    auto bubble = std::make_shared<qcs::SErrorPopup>();
    // The parent ends at 900 + 236 = 1136, the window's right edge. The icon's rectangle runs from
    // 200 to 220 in it, so from 1100 to 1120 in the window, which leaves only 16 beside it.
    auto parent = std::make_shared<qcs::ui::View>(qcs::ui::Rect{900, 0, 236, 100});
    window->addSubview(parent);
    parent->addSubview(bubble);
    bubble->setText("This email address has already been registered");
    bubble->anchorToRect({200, 10, 20, 20});
    EXPECT_FALSE(bubble->isBeside());
    // The icon ends at 10 + 20 = 30, and the bubble starts 2 above that, so the two meet without a
    // gap.
    EXPECT_EQ(bubble->frame().y, 28.0f);
    EXPECT_EQ(bubble->imageName(), qcs::SErrorPopup::bubbleImage());
}

}  // namespace
