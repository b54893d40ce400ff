// Layout numbers of the login view toolkit, headless: row boxes, error
// bubbles, centring on the four application and device kinds, label insets.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cloud/loginui/Fonts.h"
#include "cloud/loginui/Label.h"
#include "cloud/loginui/PixelImage.h"
#include "cloud/loginui/SBaseView.h"
#include "cloud/loginui/SErrorPopup.h"
#include "cloud/loginui/SHVBox.h"
#include "cloud/loginui/SLabel.h"
#include "cloud/loginui/SUtils.h"
#include "cloud/loginui/Screen.h"
#include "engine/io/AppFolders.h"
#include "engine/lang/Log.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

namespace {

using qcs::ui::Rect;
using qcs::ui::Screen;
using qcs::ui::View;

// Checks the numbers that the toolkit's layout code produces, without drawing anything. Many
// results depend on the current Screen, which is shared by the whole process: a test builds one
// with phone or tablet, installs it with Screen::set and only then creates or measures views, and
// the fixture's TearDown puts a default one back. Row boxes come from the box helper and need
// layoutIfNeeded before their frames mean anything. Text sizes are compared with what
// Fonts::measure or the label's line height gives, not with fixed numbers.
const std::vector<std::string> PORTRAIT{"UIInterfaceOrientationPortrait"};
// A landscape entry comes first, yet the cases below expect portrait results: the portrait entry
// counts although it is second.
const std::vector<std::string> UPSIDE_DOWN{"UIInterfaceOrientationLandscapeLeft",
                                           "UIInterfaceOrientationPortraitUpsideDown"};
const std::vector<std::string> LANDSCAPE{"UIInterfaceOrientationLandscapeLeft",
                                         "UIInterfaceOrientationLandscapeRight"};

// The size is stored upright, 320 by 480, even for the landscape default. The centring cases
// expect 480 to serve as the width in landscape, so the code under test has to turn the size
// itself.
Screen phone(std::vector<std::string> orientations = LANDSCAPE) {
    Screen s;
    s.idiom = Screen::Phone;
    s.width = 320;
    s.height = 480;
    s.supportedOrientations = std::move(orientations);
    return s;
}

// Stored lying down, 1024 by 768, unlike the phone. In portrait the centring cases expect 768 as
// the width, so neither stored side can be taken as it stands for both devices.
Screen tablet(std::vector<std::string> orientations = LANDSCAPE) {
    Screen s = phone(std::move(orientations));
    s.idiom = Screen::Tablet;
    s.width = 1024;
    s.height = 768;
    return s;
}

class LoginToolkitGeometryTest : public ::testing::Test {
protected:
    void TearDown() override { Screen::set(Screen()); }

    // A box of width w and height h holding views of these sizes.
    std::shared_ptr<qcs::SHVBox> box(float w, float h, std::vector<Rect> sizes, int spacing) {
        auto b = std::make_shared<qcs::SHVBox>();
        b->setFrame({0, 0, w, h});
        b->setSpacing(spacing);
        // The views' own x and y are all 0 in these tests; the box's layout gives them their
        // places.
        for (const Rect& r : sizes) b->addSubview(std::make_shared<View>(r));
        return b;
    }
};

TEST_F(LoginToolkitGeometryTest, RowBoxStaysInOneRowAtEqualWidthAndWrapsOnePointWider) {
    // Contents 40 + 30 + 50 and two gaps of 10: 140.
    auto exact = box(140, 30, {{0, 0, 40, 30}, {0, 0, 30, 20}, {0, 0, 50, 30}}, 10);
    exact->layoutIfNeeded();
    EXPECT_FALSE(exact->isTwoRowLayout());
    EXPECT_EQ(exact->contentSize(), 140);
    EXPECT_EQ(exact->subviews()[0]->frame(), (Rect{0, 0, 40, 30}));
    EXPECT_EQ(exact->subviews()[1]->frame(), (Rect{50, 10, 30, 20})) << "a shorter view sits on the bottom";
    // x is 40 + 10 + 30 + 10 = 90, and the view ends exactly at the box's 140.
    EXPECT_EQ(exact->subviews()[2]->frame(), (Rect{90, 0, 50, 30}));

    // One point less than the 140 needed with gaps, which is enough to switch to the two-row
    // layout.
    auto narrow = box(139, 30, {{0, 0, 40, 30}, {0, 0, 30, 20}, {0, 0, 50, 30}}, 10);
    narrow->layoutIfNeeded();
    EXPECT_TRUE(narrow->isTwoRowLayout());
    // By width alone 40 + 30 + 50 = 120 fits 139: every view is in the first
    // row, centred without gaps, at (139 - 120) / 2.
    EXPECT_EQ(narrow->calculateElementsInFirstRow(), 3);
    // The exact value is 9.5, and the row box drops the half.
    EXPECT_EQ(narrow->subviews()[0]->frame(), (Rect{9, 0, 40, 30}));
    // x is 9 + 40 + 10: the gaps are left out when the row is centred but still put between the
    // views. The y stays 0, where the one-row layout would have moved this view down to 10.
    EXPECT_EQ(narrow->subviews()[1]->frame(), (Rect{59, 0, 30, 20})) << "two rows: the row's y";
}

TEST_F(LoginToolkitGeometryTest, TheSecondRowTakesWhatDoesNotFitByWidth) {
    // With two gaps of 4 the contents need 60 + 30 + 25 + 8 = 123, more than the box's 100.
    auto b = box(100, 20, {{0, 0, 60, 20}, {0, 0, 30, 20}, {0, 0, 25, 10}}, 4);
    b->layoutIfNeeded();
    ASSERT_TRUE(b->isTwoRowLayout());
    EXPECT_EQ(b->calculateElementsInFirstRow(), 2) << "60 + 30 fit, + 25 would not";
    EXPECT_EQ(b->subviews()[0]->frame(), (Rect{5, 0, 60, 20}));  // (100 - 90) / 2
    // 5 + 60 + 4, the gap again being added after centring.
    EXPECT_EQ(b->subviews()[1]->frame(), (Rect{69, 0, 30, 20}));
    EXPECT_EQ(b->subviews()[2]->frame(), (Rect{5, 20, 25, 10})) << "from the first view's x, below it";

    auto empty = box(100, 20, {}, 4);
    empty->layoutIfNeeded();
    // No views means no gaps either; counting gaps as views minus one would give -4 here.
    EXPECT_EQ(empty->contentSize(), 0);
    EXPECT_FALSE(empty->isTwoRowLayout());
}

TEST_F(LoginToolkitGeometryTest, RowBoxGivesLabelsTheirTextWidth) {
    auto b = box(400, 30, {}, 6);
    // The width of 5 is a placeholder that the box must replace with the measured text width.
    auto label = std::make_shared<qcs::ui::Label>(Rect{0, 0, 5, 30});
    label->setFont("OpenSans", 14);
    label->setText("Terms of service");
    b->addSubview(label);
    b->addSubview(std::make_shared<View>(Rect{0, 0, 20, 30}));
    b->layoutIfNeeded();
    const float text = std::round(qcs::ui::Fonts::measure("OpenSans", 14, "Terms of service").width);
    // Stops the test if the text measures next to nothing, since the comparisons below would then
    // prove little.
    ASSERT_GT(text, 50) << "the font is installed";
    EXPECT_EQ(label->frame().width, text);
    // One gap of 6 lies between the two views.
    EXPECT_EQ(b->contentSize(), int(text + 20 + 6));
}

// Texts laid side by side in a row box keep the space one of them begins
// with: "Terms of Service" " and", "Don't have an account yet?" " Register now!".
TEST_F(LoginToolkitGeometryTest, ALeadingSpaceStaysOnTheFirstLineOfAWrappedLabel) {
    qcs::ui::Label label(Rect{0, 0, 300, 30});
    label.setFont("OpenSans", 14);
    // Zero sets no limit on the number of lines, so the narrow case below may wrap.
    label.setNumberOfLines(0);
    label.setText(" and");
    EXPECT_EQ(label.wrap(300), (std::vector<std::string>{" and"}));
    label.setText(" Register now!");
    EXPECT_EQ(label.wrap(300), (std::vector<std::string>{" Register now!"}));
    // Only the first line: a wrapped line starts at its word.
    const float oneWord = qcs::ui::Fonts::measure("OpenSans", 14, " Register").width;
    ASSERT_GT(oneWord, 20) << "the font is installed";
    // One point more than the first word needs leaves no room for the second. The space between
    // them is dropped at the break, while the leading one stays.
    EXPECT_EQ(label.wrap(oneWord + 1), (std::vector<std::string>{" Register", "now!"}));
    // The row box's width for the label is that of the text with its space.
    auto b = box(400, 30, {}, 0);
    auto eula = std::make_shared<qcs::ui::Label>(Rect{0, 0, 5, 30});
    auto andLabel = std::make_shared<qcs::ui::Label>(Rect{0, 0, 5, 30});
    for (auto& l : {eula, andLabel}) l->setFont("OpenSans", 14);
    eula->setText("Terms of Service");
    andLabel->setText(" and");
    b->addSubview(eula);
    b->addSubview(andLabel);
    b->layoutIfNeeded();
    // Wraps at the very width the box assigned, which is rounded and so may differ slightly from
    // the measured text.
    EXPECT_EQ(andLabel->wrap(andLabel->frame().width), (std::vector<std::string>{" and"}));
    // With a spacing of 0 the visible gap between the two texts can only come from the leading
    // space, so the label must be wider than the bare word.
    EXPECT_GT(andLabel->frame().width, std::round(qcs::ui::Fonts::measure("OpenSans", 14, "and").width));
}

// Artwork the bundle does not have yet is said below the warnings; an image
// that is there but cannot be read is a warning.
TEST(LoginToolkitImages, AMissingImageIsAnInfoLineAndAnUnreadableOneAWarning) {
    testing_support::TempDir dir;
    // The bundle root is shared by the whole process, so it is kept here and put back before the
    // log is checked.
    const std::string saved = io::getBundleRoot();
    io::setBundleRoot(dir.path() + "/");
    // A directory with the image's file name: the path exists, but it cannot be read as a picture.
    // That leads to the warning and not to the info line.
    std::filesystem::create_directories(dir.file("images/broken.png"));
    testing_support::LogCapture log;
    EXPECT_EQ(qcs::ui::PixelImage::fromBundle("images/absent"), nullptr);
    EXPECT_EQ(qcs::ui::PixelImage::fromBundle("images/broken"), nullptr);
    io::setBundleRoot(saved);
    EXPECT_TRUE(log.contains("UI", lang::log::LEVEL_INFO, "No image images/absent: "));
    // The info line alone is not enough; the same message must not also be logged as a warning.
    EXPECT_FALSE(log.contains("UI", lang::log::LEVEL_WARNING, "No image images/absent"));
    EXPECT_TRUE(log.contains("UI", lang::log::LEVEL_WARNING, "No image images/broken: "));
}

TEST_F(LoginToolkitGeometryTest, ErrorPopupWidthsAndAnchoringByDevice) {
    struct Case {
        Screen screen;
        Rect icon;
        Rect frame;  // height checked apart
    } cases[] = {
        // Near the left edge the bubble's x is held at 0.
        {phone(), {5, 10, 20, 20}, {0, 28, 211, 0}},
        {phone(), {300, 50, 24, 24}, {121, 72, 211, 0}},  // 324 - 211 + 8
        {tablet(), {5, 10, 30, 30}, {0, 38, 312, 0}},
        {tablet(), {600, 100, 36, 36}, {336, 134, 312, 0}},  // 636 - 312 + 12
        {phone(), {-50, -40, 10, 10}, {0, 0, 211, 0}},        // y held at 0 too
    };
    for (const Case& c : cases) {
        // Set before the popup is created, as its metrics and font size differ between phone and
        // tablet.
        Screen::set(c.screen);
        qcs::SErrorPopup popup;
        popup.setText("Wrong password");
        // The bubble's right edge goes 8 points past the icon's on a phone and 12 on a tablet, and
        // its top 2 points above the icon's bottom. For the second case y is 50 + 24 - 2 = 72; for
        // the first, x would be 25 - 211 + 8 = -178 and is held at 0.
        popup.anchorToRect(c.icon);
        const auto& m = qcs::SErrorPopup::metrics();
        EXPECT_EQ(popup.frame().x, c.frame.x);
        EXPECT_EQ(popup.frame().y, c.frame.y);
        EXPECT_EQ(popup.frame().width, c.frame.width);
        EXPECT_EQ(popup.frame().height, std::round(popup.label().lineHeight() + m.padding));
        EXPECT_EQ(popup.label().fontSize(), c.screen.isTablet() ? 18 : 12);
    }
}

TEST_F(LoginToolkitGeometryTest, ErrorPopupNaturalSizeStaysInsideTheTextArea) {
    Screen::set(phone());
    qcs::SErrorPopup popup;
    EXPECT_EQ(popup.naturalSize().width, 20) << "no text: the padding alone";
    EXPECT_EQ(popup.naturalSize().height, 20);
    popup.setText("This e-mail address is already registered to another account, please sign in instead");
    const qcs::ui::Size size = popup.naturalSize();
    EXPECT_LE(size.width, 240);
    // A lower bound as well, so that a text wrapped far too early does not pass.
    EXPECT_GT(size.width, 200);
    // The text area is capped at 90 points before the padding of 20 is added.
    EXPECT_EQ(size.height, std::min(90.0f, 2 * popup.label().lineHeight()) + 20) << "at most two lines";
    popup.anchorToRect({400, 10, 20, 20});
    // The short message in the test above got the phone's 211; here the width follows the text.
    EXPECT_EQ(popup.frame().width, std::round(size.width));
    popup.layoutIfNeeded();
    EXPECT_EQ(popup.label().frame(), popup.bounds());
    EXPECT_EQ(qcs::SErrorPopup::bubbleImage(), "halverndata/images/identity/error_popup_one_row");
}

TEST_F(LoginToolkitGeometryTest, CentringInTheFourOrientationAndDeviceCases) {
    // The views start at 7 and 9, which no centring here produces, so a coordinate that should
    // stay untouched is easy to tell from one that was set.
    struct Case {
        Screen screen;
        Rect frame;
    } cases[] = {
        {phone(PORTRAIT), {7, 190, 200, 100}},      // y only: (480 - 100) / 2
        {tablet(UPSIDE_DOWN), {284, 462, 200, 100}},  // both: (768 - 200) / 2, (1024 - 100) / 2
        {phone(LANDSCAPE), {140, 9, 200, 100}},     // x only: (480 - 200) / 2
        {tablet(LANDSCAPE), {7, 9, 200, 100}},      // unchanged
    };
    for (const Case& c : cases) {
        Screen::set(c.screen);
        View view(Rect{7, 9, 200, 100});
        qcs::SUtils::centerFrameInView(view);
        EXPECT_EQ(view.frame(), c.frame) << qcs::SUtils::isPortraitOrientation() << c.screen.isTablet();
    }
    // Half points are rounded to whole ones.
    Screen::set(phone(LANDSCAPE));
    View odd(Rect{0, 0, 201, 10});
    qcs::SUtils::centerFrameInView(odd);
    // (480 - 201) / 2 is 139.5 and goes up to 140, whereas the row box turns 9.5 into 9.
    EXPECT_EQ(odd.frame().x, 140);
}

TEST_F(LoginToolkitGeometryTest, InterfaceFilesAndLabelInsetsByDevice) {
    // The portrait file is for phones only: a tablet in portrait keeps the plain name. The inset
    // depends on the device and not on the orientation.
    struct Case {
        Screen screen;
        const char* file;
        float inset;
    } cases[] = {
        {phone(PORTRAIT), "SSignInView_portrait", 10},
        {phone(UPSIDE_DOWN), "SSignInView_portrait", 10},
        {tablet(PORTRAIT), "SSignInView", 15},
        {phone(LANDSCAPE), "SSignInView", 10},
    };
    for (const Case& c : cases) {
        Screen::set(c.screen);
        EXPECT_EQ(qcs::SUtils::interfaceFileName("SSignInView"), c.file);
        // The inset moves the top down and comes off the height, so the bottom edge stays: on a
        // phone 4 + 10 = 14 and 40 - 10 = 30, still ending at 44.
        EXPECT_EQ(qcs::SLabel::textRect({3, 4, 100, 40}), (Rect{3, 4 + c.inset, 100, 40 - c.inset}));
    }
}

TEST_F(LoginToolkitGeometryTest, BaseViewRunsItsHandlerAfterEachLayoutPass) {
    int passes = 0;
    auto view = std::make_shared<qcs::SBaseView>([&] { ++passes; });
    view->setFrame({0, 0, 10, 10});
    view->layoutIfNeeded();
    // The first pass cleared the mark that setFrame had left, so this call must not run the
    // handler.
    view->layoutIfNeeded();
    EXPECT_EQ(passes, 1) << "only when marked";
    view->setFrame({0, 0, 20, 10});
    view->layoutIfNeeded();
    EXPECT_EQ(passes, 2) << "a new size marks it";
    qcs::SBaseView none(nullptr);
    // Called directly, so the pass runs whether or not the view is marked. An empty handler must
    // be skipped, because calling an empty std::function throws.
    none.layoutSubviews();
}

}  // namespace
