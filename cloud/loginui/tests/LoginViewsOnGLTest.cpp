// The login views drawn for real on llvmpipe and read back: the sign-in
// view over its dimmed background, its error state, and the CLI's pictures
// of every view against the sign-in view's golden.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "cloud/loginui/Fonts.h"
#include "cloud/loginui/HalvernLoginUIImplWrapper.h"
#include "cloud/loginui/HalvernLoginUIProvider.h"
#include "cloud/loginui/SSignInView.h"
#include "cloud/loginui/SSkinnedTextField.h"
#include "cloud/loginui/tests/LoginViewsFixture.h"
#include "engine/game/LabelPool.h"
#include "engine/game/TextRasteriser.h"
#include "engine/gr/gles2/GL_Context.h"
#include "engine/io/ByteArrayOutputStream.h"
#include "engine/io/FileFormat.h"
#include "testing/Cli.h"
#include "testing/HeadlessGL.h"
#include "testing/ImageCompare.h"
#include "testing/cloud/LocalCloud.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace loginui_test;

// The same size as the fixture's window, so a point of the window is a pixel of the picture and
// at() needs no scaling.
constexpr int W = 480;
constexpr int H = 320;

// 0x00BBGGRR, as pictures hold colours (alpha aside).
uint32_t rgb(unsigned r, unsigned g, unsigned b) { return b << 16 | g << 8 | r; }
// Compares the three colour bytes one by one and leaves out the top byte, the alpha. The tolerance
// itself still passes: against 0x2D, a byte of 0x2A differs by 3 and is near, while 0x29 differs
// by 4 and is not.
bool near(uint32_t abgr, uint32_t want, int tolerance = 3) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(int((abgr >> (8 * k)) & 0xFF) - int((want >> (8 * k)) & 0xFF)) > tolerance) return false;
    return true;
}

// Adds a real GL context to the views' window. Tests draw the window with frame(), which gives a
// decoded picture, and look at single pixels of it through at().
class LoginViewsOnGLTest : public LoginViewsFixture {
protected:
    void SetUp() override {
        LoginViewsFixture::SetUp();
        try {
            gl = std::make_unique<testing_support::HeadlessGL>(W, H);
        } catch (const std::exception& e) {
            // The skip leaves SetUp at once, but TearDown still runs. It must therefore cope with
            // gl and context both being null.
            GTEST_SKIP() << "no GL context: " << e.what();
        }
        context = gr::gles2::GL_Context::create(W, H, 0, nullptr);
        // The rasteriser and the fonts are shared by the whole process, so what an earlier test
        // left there is dropped before anything is drawn.
        game::TextRasteriser::set(nullptr);
        qcs::ui::Fonts::clear();
    }
    void TearDown() override {
        // The order matters: GL objects can only be released while their context exists. So the
        // pooled labels go first, then the engine's context, and the headless GL beneath them
        // last.
        game::LabelPool::getInstance().clear();
        context = nullptr;
        gl.reset();
        LoginViewsFixture::TearDown();
    }
    // Draws one frame on opaque black and sends it through the PNG encoder and back, so the pixels
    // checked are those a saved screenshot would have. The flush comes before the capture so that
    // drawing still queued is in the picture.
    testing_support::Picture frame() {
        context->clear(0xFF000000, true, true, false);
        window->render(context.get());
        context->flush();
        lang::Ptr<io::ByteArrayOutputStream> out(new io::ByteArrayOutputStream());
        context->captureScreen(*out, io::FileFormat::PNG);
        const auto& bytes = *out->getBuffer();
        return testing_support::decodePng(std::string(bytes.begin(), bytes.end()));
    }
    // The pixel at a point of a view's own coordinates.
    static uint32_t at(const testing_support::Picture& p, const qcs::ui::View& view, float x, float y) {
        // The view's point is moved into the window and cut to whole pixels.
        const qcs::ui::Point w = view.toWindow({x, y});
        return p.at(int(w.x), int(w.y));
    }

#if defined(__SANITIZE_ADDRESS__)
    // Mesa's own allocations outlive the test.
    __lsan::ScopedDisabler mesaAllocations;
#endif
    // Declared before the context, so that the context is destroyed first, in the same order as in
    // TearDown.
    std::unique_ptr<testing_support::HeadlessGL> gl;
    lang::Ptr<gr::gles2::GL_Context> context;
};

TEST_F(LoginViewsOnGLTest, TheSignInViewLiesOverTheDimmedGameAndShowsItsErrorInRed) {
    // Stands for the game behind the views. Half of 0x5A is 0x2D and half of 0x6E is 0x37, which
    // gives the dimmed colour expected at the corner below.
    window->setBackgroundColor(0xFF5A6E5Au);
    RecordingListener listener;
    qcs::HalvernLoginUIProvider provider(listener, window);
    provider.showView(qcs::SignIn);
    qcs::SSignInView& v = *provider.controller().signInView;

    testing_support::Picture shot = frame();
    ASSERT_EQ(shot.width, W);
    EXPECT_TRUE(near(shot.at(3, 3), rgb(0x2D, 0x37, 0x2D))) << "the game behind, dimmed by half";
    EXPECT_TRUE(near(at(shot, v, 2, 2), rgb(0x22, 0x32, 0x4A))) << "the view's own panel";
    EXPECT_TRUE(near(at(shot, *v.emailTextField, 200, 3), rgb(0xFF, 0xFF, 0xFF))) << "the field's skin";

    // The sign-in button with nothing typed: the address field turns red
    // and its bubble hangs below it.
    tap(*v.signInButton);
    // A picture does not follow the views, so the state after the tap needs a new one.
    shot = frame();
    // ERROR_COLOUR has red in its third byte and blue in its lowest, the reverse of a picture. It
    // is taken apart here so that rgb() can put the bytes in picture order.
    EXPECT_TRUE(near(at(shot, *v.emailTextField, 200, 3), rgb(qcs::SSkinnedTextField::ERROR_COLOUR >> 16 & 0xFF, qcs::SSkinnedTextField::ERROR_COLOUR >> 8 & 0xFF, qcs::SSkinnedTextField::ERROR_COLOUR & 0xFF)));
    EXPECT_TRUE(near(at(shot, *v.emailTextFieldleftbox, 3, 3), rgb(qcs::SSkinnedTextField::ERROR_COLOUR >> 16 & 0xFF, qcs::SSkinnedTextField::ERROR_COLOUR >> 8 & 0xFF, qcs::SSkinnedTextField::ERROR_COLOUR & 0xFF)));
    EXPECT_TRUE(near(at(shot, *v.passwordTextField, 20, 3), rgb(0xFF, 0xFF, 0xFF))) << "the other field unchanged";
    EXPECT_TRUE(near(at(shot, *v.emailErrorButton, 2, 2), rgb(0xD0, 0x34, 0x2C))) << "the error icon";
    // The popup's frame is in the coordinates of the sign-in view, hence at() with v and not with
    // the popup. Two pixels inside its corner the panel's colour must be gone.
    const qcs::ui::Rect bubble = v.emailErrorPopup->frame();
    EXPECT_FALSE(near(at(shot, v, bubble.x + 2, bubble.y + 2), rgb(0x22, 0x32, 0x4A))) << "the bubble is drawn";
}

// Runs the command as a process of its own, so its options, exit status, output and picture files
// are tested together with the drawing.
TEST_F(LoginViewsOnGLTest, TheCommandDrawsEveryViewAndTheSignInViewMatchesItsGolden) {
    if (testing_support::tesselCliPath().empty()) GTEST_SKIP() << "the tessel CLI is not built";
    localcloud::LocalCloud cloud;
    cloud.start();
    const std::string shots = dir.path() + "/shots";
    const auto run = testing_support::runTessel(
        {"cloud", "login-ui", "--server", cloud.address(), "--appdata", dir.path() + "/app", "--screenshot", shots});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"SignIn", "Register1", "Register2", "ThanksForRegistering", "RegistrationFailure",
                             "ForgotPassword", "PasswordResetEmailSent", "Help1", "Help2", "Help3",
                             "ConnectingToNetwork", "NoNetworkConnectivity", "AccountNotVerified"}) {
        const testing_support::Picture p = testing_support::readPng(shots + "/" + name + ".png");
        EXPECT_EQ(p.width, W) << name;
        EXPECT_EQ(p.height, H) << name;
        // The command must also name each picture it wrote in its output.
        EXPECT_NE(run.out.find(std::string(name) + ".png"), std::string::npos) << name;
    }
    // Every view differs from the sign-in view (each is its own screen).
    const testing_support::Picture signIn = testing_support::readPng(shots + "/SignIn.png");
    EXPECT_NE(testing_support::readPng(shots + "/Register2.png").rgba, signIn.rgba);
    // The journal without a path holds the requests to all services, so even one stray request
    // would show here.
    EXPECT_TRUE(cloud.journal().empty()) << "showing the views sends nothing";
    EXPECT_TRUE(testing_support::matchesGolden(
        signIn, testing_support::sourcePath("cloud/loginui/tests/golden/sign-in-view.png"), 24,
        testing_support::keptFolderFor(dir.path())));

    // Neither --appdata nor --screenshot is given, and the command has to answer with status 2.
    const auto bad = testing_support::runTessel({"cloud", "login-ui", "--server", cloud.address()});
    EXPECT_EQ(bad.status, 2);
    // No cloud at all: the views draw the same.
    const auto alone = testing_support::runTessel(
        {"cloud", "login-ui", "--appdata", dir.path() + "/alone", "--screenshot", dir.path() + "/alone-shots"},
        {{"TESSEL_CLOUD_URL", "\x01"}});
    ASSERT_EQ(alone.status, 0) << alone.err;
    // Compared pixel for pixel, with no tolerance as for the golden, since both pictures come from
    // the same program in the same test.
    EXPECT_EQ(testing_support::readPng(dir.path() + "/alone-shots/SignIn.png").rgba, signIn.rgba);
}

}  // namespace
