// The age gate drawn for real on llvmpipe and read back: the veil, the
// panel and its parts, the done button's darkened disabled look, then the
// whole screen against its golden.
#include <gtest/gtest.h>

#include <memory>

#include "cloud/loginui/AgeGenderQuery.h"
#include "cloud/loginui/Fonts.h"
#include "cloud/loginui/SAgeQueryController.h"
#include "cloud/loginui/tests/AgeGateFixture.h"
#include "engine/game/LabelPool.h"
#include "engine/game/TextRasteriser.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/io/FileFormat.h"
#include "testing/HeadlessGL.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// 0xAABBGGRR of an opaque colour, as pictures hold them.
uint32_t rgb(unsigned r, unsigned g, unsigned b) { return 0xFF000000u | b << 16 | g << 8 | r; }

class AgeGenderQueryOnGLTest : public agegate_test::AgeGateFixture {
protected:
    void SetUp() override {
        AgeGateFixture::SetUp();
        try {
            gl = std::make_unique<testing_support::HeadlessGL>(int(W), int(H));
        } catch (const std::exception& e) {
            GTEST_SKIP() << "no GL context: " << e.what();
        }
        context = gr::gles2::GL_Context::create(int(W), int(H), 0, nullptr);
        game::TextRasteriser::set(nullptr);
        qcs::ui::Fonts::clear();
    }
    void TearDown() override {
        game::LabelPool::getInstance().clear();
        context = nullptr;
        gl.reset();
        AgeGateFixture::TearDown();
    }
    testing_support::Picture shot() {
        context->clear(0xFF336699u, true, true, false);
        window->render(context.get());
        context->flush();
        lang::Ptr<io::ByteArrayOutputStream> out(new io::ByteArrayOutputStream());
        context->captureScreen(*out, io::FileFormat::PNG);
        const auto& bytes = *out->getBuffer();
        return testing_support::decodePng(std::string(bytes.begin(), bytes.end()));
    }

#if defined(__SANITIZE_ADDRESS__)
    // Mesa's own allocations outlive the test.
    __lsan::ScopedDisabler mesaAllocations;
#endif
    std::unique_ptr<testing_support::HeadlessGL> gl;
    lang::Ptr<gr::gles2::GL_Context> context;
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

}  // namespace
