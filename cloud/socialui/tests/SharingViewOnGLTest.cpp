// The sharing card drawn for real on llvmpipe and read back: the dimmed
// game, the card, the framed text, the network icons in colour and grey,
// the corner buttons and the banner, then the card against its golden.
#include <gtest/gtest.h>

#include <memory>

#include "cloud/loginui/tests/ToolkitPictures.h"
#include "cloud/social/SocialServiceUtils.h"
#include "cloud/socialui/ArgbColor.h"
#include "cloud/socialui/SharingView.h"
#include "cloud/socialui/SharingViewController.h"
#include "cloud/socialui/SocialSharingView.h"
#include "cloud/socialui/SocialSharingViewImpl.h"
#include "cloud/socialui/tests/SharingFixture.h"

namespace {

using namespace social;
using toolkit_test::rgb;

class SharingViewOnGLTest : public sharing_test::SharingFixture {
protected:
    void SetUp() override {
        SharingFixture::SetUp();
        screen = std::make_unique<toolkit_test::HeadlessScreen>(int(W), int(H));
        if (!screen->available()) GTEST_SKIP() << "no GL context: " << screen->error();
    }
    void TearDown() override {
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
    EXPECT_NEAR(int(p.at(5, 5) & 0xFF), int(255 * 0.3), 3) << "white under the 0.7 black veil";
    EXPECT_EQ(at(p, v.card(), 380, 20), rgb(0x10, 0x30, 0x50)) << "the card's image";
    EXPECT_EQ(at(p, v.imageView(), 0, 50), rgb(255, 255, 255)) << "the empty picture's white frame";
    EXPECT_EQ(at(p, v.imageView(), 20, 50), rgb(0x10, 0x30, 0x50)) << "inside the frame, nothing";
    const uint32_t border = argbColor(SocialServiceUtils::borderGray());
    const uint32_t fill = argbColor(SocialServiceUtils::disabledGray());
    auto abgr = [](uint32_t argb) { return rgb((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); };
    EXPECT_EQ(at(p, v.textView(), 0, 25), abgr(border));
    EXPECT_EQ(at(p, v.textView(), 3, 45), abgr(fill));
    const auto& buttons = v.serviceSelectionView().serviceButtons();
    EXPECT_EQ(at(p, *buttons[0], 18, 18), rgb(0x90, 0x90, 0x90)) << "Facebook logged out: grey";
    EXPECT_EQ(at(p, *buttons[1], 18, 18), rgb(0x1D, 0xA1, 0xF2)) << "Twitter logged in: its colour";
    EXPECT_EQ(at(p, v.shareButton(), 20, 20), rgb(0x30, 0xB0, 0x30));
    EXPECT_EQ(at(p, v.cancelButton(), 16, 16), rgb(0xC0, 0x30, 0x30));
    // The wrapped text's own pixels lie in the box's upper lines.
    int dark = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 6; x < 180; ++x) dark += (at(p, v.textView(), float(x), float(y)) & 0xFF) < 0x90;
    EXPECT_GT(dark, 30);
    EXPECT_TRUE(testing_support::matchesGolden(p, testing_support::sourcePath("cloud/socialui/tests/golden/sharing-card.png"),
                                               24, testing_support::keptFolderFor(dir.path())));

    // The banner after a share, drawn in its colour at the top.
    dialog.impl().controller().showConfirmationView();
    frames(20);
    const testing_support::Picture b = shot();
    EXPECT_EQ(b.at(2, 2), rgb(54, 105, 29));
}

}  // namespace
