// The sharing card drawn for real on llvmpipe and read back: the dimmed
// game, the card, the framed text, the network icons in colour and grey,
// the corner buttons and the banner, then the card against its golden; and
// the card with the art tool's images, each part where the layout puts it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <utility>

#include "cloud/loginui/tests/ToolkitPictures.h"
#include "cloud/social/SocialServiceUtils.h"
#include "cloud/socialui/ArgbColor.h"
#include "cloud/socialui/SharingTextView.h"
#include "cloud/socialui/SharingView.h"
#include "cloud/socialui/SharingViewController.h"
#include "cloud/socialui/SocialSharingView.h"
#include "cloud/socialui/SocialSharingViewImpl.h"
#include "cloud/socialui/tests/SharingFixture.h"
#include "testing/Cli.h"

namespace {

using namespace social;
using toolkit_test::rgb;

// The fixture draws the sharing dialog through a headless GL context and checks single pixels and
// whole pictures. shot() renders the window over white, and at() turns a point in a view's own
// coordinates into a window pixel, so a check can name a part of the card and a place in it. Each
// test registers its networks, opens the dialog, runs frames until the card has slid in and only
// then takes the picture. The first test uses the fixture's images, the second generates its own
// before the dialog is built.
class SharingViewOnGLTest : public sharing_test::SharingFixture {
protected:
    void SetUp() override {
        SharingFixture::SetUp();
        // The screen has the dialog's size, one pixel to a point, which is why at() can use window
        // points as pixel positions.
        screen = std::make_unique<toolkit_test::HeadlessScreen>(int(W), int(H));
        // A skip in SetUp keeps the test body from running, but TearDown still runs.
        if (!screen->available()) GTEST_SKIP() << "no GL context: " << screen->error();
    }
    void TearDown() override {
        // The GL screen goes while the fixture it draws from is still standing.
        screen.reset();
        SharingFixture::TearDown();
    }
    testing_support::Picture shot() { return screen->draw(*window, 0xFFFFFFFFu); }
    uint32_t at(const testing_support::Picture& p, const qcs::ui::View& v, float x, float y) {
        const qcs::ui::Point w = v.toWindow({x, y});
        return p.at(int(w.x), int(w.y));
    }

    std::unique_ptr<toolkit_test::HeadlessScreen> screen;
};

TEST_F(SharingViewOnGLTest, TheCardDrawsItsPartsAndMatchesItsGolden) {
    // Facebook stays logged out and Twitter is logged in, so one picture holds both looks of a
    // network button.
    network("Facebook");
    auto twitter = network("Twitter");
    twitter->loggedIn = true;
    SharingRequest request;
    request.title = "Level 12";
    request.text = "I cleared level 12 with three stars and no retries at all!";
    SocialSharingView dialog(0, 0, int(W), int(H), request, &manager);
    frames(12);
    SharingView& v = *dialog.impl().controller().sharingView();

    const testing_support::Picture p = shot();
    ASSERT_EQ(p.width, int(W));
    // White is 255, and a black veil of 0.7 lets 0.3 of it through: 76.5, cut to 76. A value from
    // 73 to 79 passes, which leaves room for rounding in the blend.
    EXPECT_NEAR(int(p.at(5, 5) & 0xFF), int(255 * 0.3), 3) << "white under the 0.7 black veil";
    // The point lies to the right of the title, where nothing covers the card's image.
    EXPECT_EQ(at(p, v.card(), 380, 20), rgb(0x10, 0x30, 0x50)) << "the card's image";
    // The request carries no picture, so the view shows its frame alone: white at x 0, the card's
    // colour again at x 20.
    EXPECT_EQ(at(p, v.imageView(), 0, 50), rgb(255, 255, 255)) << "the empty picture's white frame";
    EXPECT_EQ(at(p, v.imageView(), 20, 50), rgb(0x10, 0x30, 0x50)) << "inside the frame, nothing";
    const uint32_t border = argbColor(SocialServiceUtils::borderGray());
    const uint32_t fill = argbColor(SocialServiceUtils::disabledGray());
    // The toolkit's colours keep red in the high byte, the read-back pixels keep it in the lowest.
    // Without this swap a colour with unequal red and blue would never match.
    auto abgr = [](uint32_t argb) { return rgb((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); };
    EXPECT_EQ(at(p, v.textView(), 0, 25), abgr(border));
    // Three pixels in is past the border, and y 45 is near the bottom of the 50-high box, below
    // the text.
    EXPECT_EQ(at(p, v.textView(), 3, 45), abgr(fill));
    // Its corners are rounded: the corner pixel shows the card behind, the
    // border runs on a little further in.
    const float tw = v.textView().frame().width, th = v.textView().frame().height;
    // The last pixel is at the width or height less one: in a box 190 by 50 the far corner is
    // 189,49.
    for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, std::pair{tw - 1, 0.0f}, std::pair{0.0f, th - 1}, std::pair{tw - 1, th - 1}})
        EXPECT_NE(at(p, v.textView(), x, y), abgr(border)) << x << "," << y;
    EXPECT_EQ(at(p, v.textView(), 5, 0), abgr(border));
    EXPECT_EQ(at(p, v.textView(), 0, 5), abgr(border));
    // The text is shown selected: the selection's colour behind its first line.
    EXPECT_EQ(at(p, v.textView(), SharingTextView::BORDER + SharingTextView::PADDING + 1,
                 SharingTextView::BORDER + SharingTextView::PADDING + 1),
              abgr(SharingTextView::SELECTION_COLOR));
    // The row puts Facebook before Twitter, so index 0 is the grey button and index 1 the coloured
    // one.
    const auto& buttons = v.serviceSelectionView().serviceButtons();
    // The buttons are 37 points square, so 18,18 is the middle of the icon.
    EXPECT_EQ(at(p, *buttons[0], 18, 18), rgb(0x90, 0x90, 0x90)) << "Facebook logged out: grey";
    EXPECT_EQ(at(p, *buttons[1], 18, 18), rgb(0x1D, 0xA1, 0xF2)) << "Twitter logged in: its colour";
    EXPECT_EQ(at(p, v.shareButton(), 20, 20), rgb(0x30, 0xB0, 0x30));
    EXPECT_EQ(at(p, v.cancelButton(), 16, 16), rgb(0xC0, 0x30, 0x30));
    // The wrapped text's own pixels lie in the box's upper lines.
    int dark = 0;
    // Looks at the lowest byte, red, of 174 by 20 pixels and counts those darker than 0x90.
    for (int y = 0; y < 20; ++y)
        for (int x = 6; x < 180; ++x) dark += (at(p, v.textView(), float(x), float(y)) & 0xFF) < 0x90;
    EXPECT_GT(dark, 30);
    // The picture compared here was taken before the banner is raised below, so the golden shows
    // the card without one.
    EXPECT_TRUE(testing_support::matchesGolden(p, testing_support::sourcePath("cloud/socialui/tests/golden/sharing-card.png"),
                                               24, testing_support::keptFolderFor(dir.path())));

    // The banner after a share, drawn in its colour at the top.
    dialog.impl().controller().showConfirmationView();
    // Enough frames for the banner to fade in fully; a half-transparent one would show a mixed
    // colour.
    frames(20);
    const testing_support::Picture b = shot();
    // These are the bytes 0x36, 0x69 and 0x1D, the success colour, read near the corner and clear
    // of the label.
    EXPECT_EQ(b.at(2, 2), rgb(54, 105, 29));
}

TEST_F(SharingViewOnGLTest, TheDrawnCardHoldsItsPartsAndMatchesItsGolden) {
    // The images come from the command line tool, so without it there is nothing to draw and the
    // test is skipped.
    if (testing_support::tesselCliPath().empty()) GTEST_SKIP() << "the tessel CLI is not built";
    // Written into the bundle's image folder before the dialog exists, so that the card loads
    // these images.
    const auto art = testing_support::runTessel({"gen-art", "ui", dir.path() + "/bundle/halverndata/images"});
    ASSERT_EQ(art.status, 0) << art.err;
    network("Facebook");
    network("Twitter")->loggedIn = true;
    network("Weibo");
    SharingRequest request;
    request.title = "Level 12";
    request.text = "I cleared level 12 with three stars and no retries at all!";
    SocialSharingView dialog(0, 0, int(W), int(H), request, &manager);
    frames(12);
    SharingView& v = *dialog.impl().controller().sharingView();

    const qcs::ui::Rect card = v.card().frame();
    // The card takes its size from its image, and the bounds below are measured against it.
    EXPECT_EQ(card.width, 400);
    EXPECT_EQ(card.height, 250);
    // The frames of these parts are relative to the card, so inside means from 0 to the card's
    // width and height.
    const struct {
        const char* name;
        const qcs::ui::View& view;
    } inside[] = {{"title", v.titleLabel()}, {"picture", v.imageView()},     {"text", v.textView()},
                  {"pencil", v.pencil()},    {"share to", v.shareToLabel()}, {"networks", v.serviceSelectionView()}};
    for (const auto& part : inside) {
        const qcs::ui::Rect f = part.view.frame();
        EXPECT_GE(f.x, 0) << part.name;
        EXPECT_GE(f.y, 0) << part.name;
        // Touching the edge is allowed: the row of networks starts at 160 and is 240 wide, which
        // ends exactly at 400.
        EXPECT_LE(f.right(), card.width) << part.name;
        EXPECT_LE(f.bottom(), card.height) << part.name;
    }
    EXPECT_EQ(v.pencil().frame().width, 12);
    // The corner buttons take their images' sizes and sit on the card's
    // lower corners.
    const qcs::ui::Rect share = v.shareButton().frame(), cancel = v.cancelButton().frame();
    EXPECT_EQ(share.width, 40);
    EXPECT_EQ(cancel.width, 32);
    // These frames share the card's coordinate space. The share button spans 410 to 450 across the
    // card's right edge at 440, and the close button spans 34 to 66 across its left edge at 40;
    // both reach below the bottom at 285.
    EXPECT_TRUE(share.x < card.right() && share.right() > card.right() && share.bottom() > card.bottom());
    EXPECT_TRUE(cancel.x < card.x && cancel.right() > card.x && cancel.bottom() > card.bottom());

    const testing_support::Picture p = shot();
    const auto& buttons = v.serviceSelectionView().serviceButtons();
    ASSERT_EQ(buttons.size(), 3u);
    // Grey means nearly equal channels, with a little more room for blue, so a faint tint passes.
    // A colour such as 0x1D, 0xA1, 0xF2 fails at once, as red and green lie 132 apart.
    auto grey = [](uint32_t c) {
        const int r = int(c & 0xFF), g = int((c >> 8) & 0xFF), b = int((c >> 16) & 0xFF);
        return std::abs(r - g) < 8 && std::abs(g - b) < 12;
    };
    // Sampled close to the left edge at half height, to read the tile's own colour.
    EXPECT_TRUE(grey(at(p, *buttons[0], 3, 18))) << "logged out: a grey tile";
    EXPECT_FALSE(grey(at(p, *buttons[1], 3, 18))) << "logged in: the network's colour";
    EXPECT_TRUE(testing_support::matchesGolden(
        p, testing_support::sourcePath("cloud/socialui/tests/golden/sharing-card-drawn.png"), 24,
        testing_support::keptFolderFor(dir.path())));
}

}  // namespace
