// The age gate drawn for real on llvmpipe and read back: the veil, the
// panel and its parts, the done button's darkened disabled look, then the
// whole screen against its golden; and the gate with the art tool's images,
// whose sizes its layout takes, every part inside the panel.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cloud/loginui/AgeGenderQuery.h"
#include "cloud/loginui/SAgeQueryController.h"
#include "cloud/loginui/tests/AgeGateFixture.h"
#include "cloud/loginui/tests/ToolkitPictures.h"
#include "testing/Cli.h"

namespace {

using toolkit_test::rgb;

class AgeGenderQueryOnGLTest : public agegate_test::AgeGateFixture {
protected:
    void SetUp() override {
        AgeGateFixture::SetUp();
        screen = std::make_unique<toolkit_test::HeadlessScreen>(int(W), int(H));
        if (!screen->available()) GTEST_SKIP() << "no GL context: " << screen->error();
    }
    void TearDown() override {
        screen.reset();
        AgeGateFixture::TearDown();
    }
    testing_support::Picture shot() { return screen->draw(*window, 0xFF336699u); }

    std::unique_ptr<toolkit_test::HeadlessScreen> screen;
};

TEST_F(AgeGenderQueryOnGLTest, TheGateDrawsItsPanelOverTheVeil) {
    qcs::AgeGenderQuery query(true, "How old are you?");
    query.show({}, {});
    frames(10);
    qcs::SAgeQueryController& c = query.controller();

    const testing_support::Picture empty = shot();
    ASSERT_EQ(empty.width, int(W));
    // The game's colour (0x336699) under a half-black veil.
    EXPECT_NEAR(int(empty.at(10, 10) & 0xFF), 0x33 / 2, 2);
    EXPECT_NEAR(int((empty.at(10, 10) >> 16) & 0xFF), 0x99 / 2, 2);
    const qcs::ui::Rect panel = c.panel().frame();
    EXPECT_EQ(empty.at(int(panel.x) + 3, int(panel.y) + 60), rgb(0x20, 0x40, 0x60)) << "the panel's image";
    // The done button is disabled: its image at half brightness.
    const qcs::ui::Rect done = c.doneButton().frame();
    const uint32_t dim = empty.at(int(panel.x + done.x) + 3, int(panel.y + done.y) + 3);
    EXPECT_NEAR(int(dim & 0xFF), 0xF0 / 2, 2);
    EXPECT_NEAR(int((dim >> 8) & 0xFF), 0xA0 / 2, 2);
    EXPECT_NEAR(int((dim >> 16) & 0xFF), 0x20 / 2, 2);

    // A date twenty years back: the gender row shows and done lights up.
    c.didSelectRow(c.dayPicker(), 7);
    c.didSelectRow(c.monthPicker(), 5);
    c.didSelectRow(c.yearPicker(), 21);
    const testing_support::Picture chosen = shot();
    EXPECT_EQ(chosen.at(int(panel.x + done.x) + 3, int(panel.y + done.y) + 3), rgb(0xF0, 0xA0, 0x20));
    const qcs::ui::Rect radio = c.genderView().maleButton().imageRect();
    const qcs::ui::Point r = c.genderView().maleButton().toWindow({radio.x + 3, radio.y + 3});
    EXPECT_EQ(chosen.at(int(r.x), int(r.y)), rgb(0x80, 0x80, 0x80)) << "the radio button, off";
    const qcs::ui::Point x = c.closeButton().toWindow({c.closeButton().frame().width - 3, 3});
    EXPECT_EQ(chosen.at(int(x.x), int(x.y)), rgb(0xE0, 0x20, 0x20)) << "the close image in its corner";

    // The year is not in the picture, so that the golden holds in any year.
    c.didSelectRow(c.yearPicker(), 0);
    c.genderView().setHidden(false);
    EXPECT_TRUE(testing_support::matchesGolden(
        shot(), testing_support::sourcePath("cloud/loginui/tests/golden/age-gate.png"), 24,
        testing_support::keptFolderFor(dir.path())));
}

TEST_F(AgeGenderQueryOnGLTest, TheDrawnArtworkFitsEveryPartIntoThePanel) {
    if (testing_support::tesselCliPath().empty()) GTEST_SKIP() << "the tessel CLI is not built";
    const auto art = testing_support::runTessel({"gen-art", "ui", dir.path() + "/bundle/halverndata/images"});
    ASSERT_EQ(art.status, 0) << art.err;
    qcs::AgeGenderQuery query(true, "How old are you?");
    query.show({}, {});
    frames(10);
    qcs::SAgeQueryController& c = query.controller();
    // An adult's date: the gender row shows and done lights up.
    c.didSelectRow(c.dayPicker(), 7);
    c.didSelectRow(c.monthPicker(), 5);
    c.didSelectRow(c.yearPicker(), 21);
    window->layoutIfNeeded();

    const qcs::ui::Rect panel = c.panel().frame();
    EXPECT_EQ(panel.width, 320);
    EXPECT_EQ(panel.height, 300);
    EXPECT_EQ(panel.x, (W - 320) / 2);
    EXPECT_EQ(panel.y, (H - 300) / 2);
    const struct {
        const char* name;
        const qcs::ui::View& view;
    } parts[] = {{"title", c.titleLabel()},   {"day", c.dayButton()},     {"month", c.monthButton()},
                 {"year", c.yearButton()},    {"gender", c.genderView()}, {"done", c.doneButton()},
                 {"terms", c.termsLabel()},   {"privacy", c.privacyLabel()}, {"close", c.closeButton()}};
    for (const auto& part : parts) {
        const qcs::ui::Rect f = part.view.frame();
        EXPECT_GE(f.x, 0) << part.name;
        EXPECT_GE(f.y, 0) << part.name;
        EXPECT_LE(f.right(), panel.width) << part.name;
        EXPECT_LE(f.bottom(), panel.height - 2) << part.name << " reaches the panel's rim";
    }
    // The buttons take their images' sizes; the rows follow one another.
    for (const qcs::ui::StateImageButton* b : {&c.dayButton(), &c.monthButton(), &c.yearButton()}) {
        EXPECT_EQ(b->frame().width, 80);
        EXPECT_EQ(b->frame().height, 26);
        EXPECT_EQ(b->frame().y, c.titleLabel().frame().bottom());
    }
    EXPECT_EQ(c.doneButton().frame().width, 110);
    EXPECT_EQ(c.doneButton().frame().height, 32);
    EXPECT_LE(c.dayButton().frame().bottom(), c.genderView().frame().y);
    EXPECT_LE(c.genderView().frame().bottom(), c.doneButton().frame().y);
    EXPECT_LE(c.doneButton().frame().bottom(), c.termsLabel().frame().y);
    EXPECT_LE(c.termsLabel().frame().bottom(), c.privacyLabel().frame().y);
    // The radio images fit the gender row; the close mark sits in its
    // button's top right corner.
    const qcs::ui::Rect radio = c.genderView().maleButton().imageRect();
    EXPECT_EQ(radio.width, 14);
    EXPECT_LE(radio.height, c.genderView().frame().height);
    const qcs::ui::Rect mark = c.closeButton().imageRect();
    EXPECT_EQ(mark.width, 18);
    EXPECT_EQ(mark.right(), c.closeButton().frame().width);
    EXPECT_EQ(mark.y, 0);

    const testing_support::Picture p = shot();
    const qcs::ui::Point done = c.doneButton().toWindow({55, 16});
    const uint32_t face = p.at(int(done.x), int(done.y));
    EXPECT_GT(int(face & 0xFF), 0xC0) << "the done button lit: its amber face";
    EXPECT_LT(int((face >> 16) & 0xFF), 0x60);
    c.didSelectRow(c.yearPicker(), 0);
    c.genderView().setHidden(false);
    EXPECT_TRUE(testing_support::matchesGolden(
        shot(), testing_support::sourcePath("cloud/loginui/tests/golden/age-gate-drawn.png"), 24,
        testing_support::keptFolderFor(dir.path())));
}

}  // namespace
