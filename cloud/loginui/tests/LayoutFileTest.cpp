// View trees from layout files in a temporary bundle, and the refusals of
// files that are missing, malformed or hostile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cloud/loginui/Button.h"
#include "cloud/loginui/ImageView.h"
#include "cloud/loginui/LayoutFile.h"
#include "cloud/loginui/SBaseView.h"
#include "cloud/loginui/SHVBox.h"
#include "cloud/loginui/SImageButton.h"
#include "cloud/loginui/SLinkLabel.h"
#include "cloud/loginui/SSignInView.h"
#include "cloud/loginui/SUtils.h"
#include "cloud/loginui/Screen.h"
#include "cloud/loginui/TextField.h"
#include "engine/io/AppFolders.h"
#include "testing/TempDir.h"

namespace {

using namespace qcs::ui;

// One entry per view class, with at least one key that belongs to that class, so that a key that
// goes unread shows up as a wrong value in the first test. The bubble has no frame and the root
// has no text, since a view need not give every key.
const char* const SIGN_IN = R"j({
  "class": "View", "name": "root", "frame": [0, 0, 480, 320], "background": "#203040",
  "subviews": [
    {"class": "Label", "name": "title", "frame": [10, 10, 300, 30], "text": "Sign in",
     "font": ["OpenSans-CondensedBold", 22], "textColor": "#FFFFFF", "alignment": "center", "lines": 2},
    {"class": "TextField", "name": "email", "frame": [10, 50, 300, 32], "placeholder": "Email"},
    {"class": "TextField", "name": "password", "frame": [10, 90, 300, 32], "secure": true},
    {"class": "Button", "name": "signIn", "frame": [10, 130, 120, 40], "text": "Sign in",
     "font": ["OpenSans", 16]},
    {"class": "SLinkLabel", "name": "forgot", "frame": [140, 140, 150, 20], "text": "Forgot?",
     "url": "https://example.org/reset"},
    {"class": "SHVBox", "name": "links", "frame": [0, 280, 480, 30], "spacing": 6, "hidden": true},
    {"class": "ImageView", "name": "bubble", "image": "halverndata/images/identity/error_popup_one_row",
     "caps": [40, 20], "alpha": 0.5}
  ]
})j";

// Every test gets an empty temporary bundle: write() puts a layout where LayoutFile::load() looks
// for it, and the load goes by the name without folder or extension. The bundle root, the screen
// and the class registry are shared beyond one test; the fixture restores the first two, while
// registered classes stay as a test leaves them.
class LayoutFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept before the change, because TearDown has nothing else to restore the root from.
        saved = io::getBundleRoot();
        io::setBundleRoot(dir.path() + "/");
        // An ofstream creates no folders; without this the writes would fail silently and the
        // loads would report missing files.
        std::filesystem::create_directories(dir.path() + "/halverndata/layouts");
    }
    void TearDown() override {
        io::setBundleRoot(saved);
        // The portrait test sets a screen of its own; put back to the default, it cannot steer
        // which layout a later test loads.
        Screen::set(Screen());
    }
    void write(const std::string& name, const std::string& text) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // a load on the next line sees the whole file. Binary mode keeps the bytes as given on
        // every platform.
        std::ofstream(dir.path() + "/halverndata/layouts/" + name + ".json", std::ios::binary) << text;
    }
    // Turns a refusal into its message for comparing. If f throws nothing the result is
    // "(accepted)", which contains none of the expected parts and so fails the check with a
    // readable text. An exception of another type is not caught here and fails the test itself.
    static std::string refusal(const std::function<void()>& f) {
        try {
            f();
        } catch (const LayoutFile::Error& e) {
            return e.what();
        }
        return "(accepted)";
    }

    testing_support::TempDir dir;
    std::string saved;
};

// Looks each view up by name and casts it to its class, so both the outlet name and the "class"
// key are proved before the values are compared.
TEST_F(LayoutFileTest, ATreeWithItsOutletsComesFromTheFile) {
    write("SSignInView", SIGN_IN);
    std::shared_ptr<View> root = LayoutFile::load("SSignInView");
    EXPECT_EQ(root->frame(), (Rect{0, 0, 480, 320}));
    // The file gives six hex digits and no alpha; the colour comes out opaque, "#203040" as
    // 0xFF203040.
    EXPECT_EQ(root->backgroundColor(), 0xFF203040u);
    ASSERT_EQ(root->subviews().size(), 7u);

    auto* title = dynamic_cast<Label*>(root->find("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Sign in");
    EXPECT_EQ(title->fontName(), "OpenSans-CondensedBold");
    EXPECT_EQ(title->fontSize(), 22);
    EXPECT_EQ(title->textColor(), 0xFFFFFFFFu);
    EXPECT_EQ(title->alignment(), Label::AlignCenter);
    EXPECT_EQ(title->numberOfLines(), 2);
    auto* email = dynamic_cast<TextField*>(root->find("email"));
    ASSERT_NE(email, nullptr);
    // No text was given for this field, so what it displays is the placeholder.
    EXPECT_EQ(email->displayText(), "Email");
    EXPECT_TRUE(dynamic_cast<TextField*>(root->find("password"))->isSecure());
    auto* button = dynamic_cast<Button*>(root->find("signIn"));
    ASSERT_NE(button, nullptr);
    // A button has no text of its own to compare: the "text" key lands on its title label.
    EXPECT_EQ(button->titleLabel().text(), "Sign in");
    EXPECT_EQ(dynamic_cast<qcs::SLinkLabel*>(root->find("forgot"))->url(), "https://example.org/reset");
    EXPECT_TRUE(root->find("links")->isHidden());
    EXPECT_EQ(dynamic_cast<qcs::SHVBox*>(root->find("links"))->spacing(), 6);
    auto* bubble = dynamic_cast<ImageView*>(root->find("bubble"));
    ASSERT_NE(bubble, nullptr);
    // The first number of "caps": [40, 20] is the left cap.
    EXPECT_EQ(bubble->capLeft(), 40);
    EXPECT_FLOAT_EQ(bubble->alpha(), 0.5f);
    EXPECT_EQ(root->find("nothing"), nullptr);
}

// The two files differ in the name of their root view, which tells which one was loaded.
TEST_F(LayoutFileTest, PortraitPhonesLoadTheirOwnFileAndProgramsAddClasses) {
    write("SSignInView", R"j({"name": "landscape"})j");
    write("SSignInView_portrait", R"j({"class": "SSignInView", "name": "portrait"})j");
    int handlers = 0;
    // The factory makes a view whose handler counts its calls, so the test sees both that the
    // registered factory was used and that layout reached the handler once.
    LayoutFile::registerClass("SSignInView", [&] { return std::make_shared<qcs::SBaseView>([&] { ++handlers; }); });
    Screen portrait;
    portrait.supportedOrientations = {"UIInterfaceOrientationPortrait"};
    Screen::set(portrait);
    std::shared_ptr<View> view = LayoutFile::load(qcs::SUtils::interfaceFileName("SSignInView"));
    EXPECT_EQ(view->name(), "portrait");
    ASSERT_NE(dynamic_cast<qcs::SBaseView*>(view.get()), nullptr);
    view->layoutIfNeeded();
    EXPECT_EQ(handlers, 1);
    // The orientation stays portrait and only the idiom changes, yet the plain file is expected:
    // the portrait file takes a phone as well as the orientation.
    portrait.idiom = Screen::Tablet;
    Screen::set(portrait);
    EXPECT_EQ(LayoutFile::load(qcs::SUtils::interfaceFileName("SSignInView"))->name(), "landscape");
    // The factory above holds this test's counter.
    LayoutFile::registerClass("SSignInView", [] { return std::make_shared<View>(); });
}

TEST_F(LayoutFileTest, TheLoginViewsKeepTheirClassesWhenAnotherRegistrationReplacesTheName) {
    // Built once, so that the views have registered their classes before.
    ASSERT_NE(qcs::SSignInView::signInView(), nullptr);
    // Both names now make plain views. A signInView() that trusted the registry as it stands would
    // get those, and either the cast to SSignInView or the one to SImageButton would fail.
    LayoutFile::registerClass("SSignInView", [] { return std::make_shared<View>(); });
    LayoutFile::registerClass("SImageButton", [] { return std::make_shared<View>(); });
    std::shared_ptr<qcs::SSignInView> view = qcs::SSignInView::signInView();
    ASSERT_NE(view, nullptr);
    EXPECT_NE(dynamic_cast<qcs::SImageButton*>(view->find("signInButton")), nullptr);
}

TEST_F(LayoutFileTest, BadFilesAreRefusedSayingWhatAndWhere) {
    // The test before leaves this name making plain views, and the "face" case needs the real
    // button class to read its "image" key.
    LayoutFile::registerClass("SImageButton", [] { return std::make_shared<qcs::SImageButton>(); });
    // Builds 40 objects, each holding the next in its "subviews", around an empty one. The text is
    // valid JSON with its brackets balanced, so the refusal can come from the depth alone.
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += R"j({"subviews": [)j";
    deep += "{}";
    for (int i = 0; i < 40; ++i) deep += "]}";
    // Each row breaks one rule, and its message part is chosen to tell that rule from the others.
    // The "unknown" row also checks the path to the view, [0] being the first subview. The "big"
    // row wraps MAX_BYTES letters in 12 more bytes of JSON, so the file is over the limit by 12.
    struct Case {
        const char* file;
        std::string text;
        const char* message;  // a part of the refusal
    } cases[] = {
        {"cut", R"j({"subviews": [{"class": "Label")j", "not JSON"},
        {"list", "[1, 2]", "a view is an object"},
        {"unknown", R"j({"subviews": [{"class": "WebView"}]})j", "layout/View[0]: unknown class \"WebView\""},
        {"kind", R"j({"frame": "wide"})j", "\"frame\" has the wrong kind"},
        {"short", R"j({"frame": [1, 2, 3]})j", "\"frame\" is [x, y, width, height]"},
        {"negative", R"j({"frame": [0, 0, -5, 10]})j", "a frame's size is not negative"},
        {"huge", R"j({"frame": [0, 0, 1e300, 10]})j", "out of range"},
        {"colour", R"j({"background": "red"})j", "a colour is"},
        {"digits", R"j({"background": "#12345G"})j", "hex digits"},
        {"font", R"j({"class": "Label", "font": ["OpenSans", 100000]})j", "a font size is 1 to 512"},
        {"align", R"j({"class": "Label", "alignment": "justified"})j", "alignment is"},
        {"touch", R"j({"interaction": "no"})j", "\"interaction\" has the wrong kind"},
        {"face", R"j({"class": "SImageButton", "image": 3})j", "\"image\" has the wrong kind"},
        {"fallback", R"j({"class": "ImageView", "fallback": "grey"})j", "a colour is"},
        {"deep", deep, "nested too deep"},
        {"big", "{\"name\": \"" + std::string(LayoutFile::MAX_BYTES, 'a') + "\"}", "larger than"},
    };
    for (const Case& c : cases) {
        write(c.file, c.text);
        const std::string got = refusal([&] { LayoutFile::load(c.file); });
        EXPECT_NE(got.find(c.message), std::string::npos) << c.file << ": " << got;
        // rfind with position 0 can match only at the very start, so this asks that the message
        // begins with the file's name.
        EXPECT_EQ(got.rfind(c.file, 0), 0u) << "the file is named: " << got;
    }
    EXPECT_NE(refusal([] { LayoutFile::load("missing"); }).find("no layout file"), std::string::npos);
    // This file exists exactly where "../secret" would lead from the layouts folder, so the
    // refusal must come from the form of the name and not from a file that is not there.
    std::ofstream(dir.path() + "/halverndata/secret.json") << "{}";
    for (const char* name : {"../secret", "", "a/b", "x.json"})
        EXPECT_NE(refusal([&] { LayoutFile::load(name); }).find("is not a layout name"), std::string::npos) << name;
}

// No image files are written to the bundle, so the faces here are names without pictures; image()
// still gives back the names from the layout.
TEST_F(LayoutFileTest, FacedButtonsKeepTheirColourForAMissingFaceAndAPanelLetsTouchesThrough) {
    LayoutFile::registerClass("SImageButton", [] { return std::make_shared<qcs::SImageButton>(); });
    write("faces", R"j({"frame": [0, 0, 200, 100], "subviews": [
        {"class": "ImageView", "name": "panel", "frame": [0, 0, 200, 100], "image": "panel", "fallback": "#22324A",
         "interaction": false},
        {"class": "SImageButton", "name": "ok", "frame": [10, 10, 80, 30], "background": "#2E8B57",
         "image": "ok", "highlightedImage": "ok_down"},
        {"class": "SImageButton", "name": "plain", "frame": [100, 10, 80, 30], "background": "#3D6FB6"}]})j");
    std::shared_ptr<View> root = LayoutFile::load("faces");
    auto* ok = dynamic_cast<qcs::SImageButton*>(root->find("ok"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->image(Button::Normal), "ok");
    EXPECT_EQ(ok->image(Button::Highlighted), "ok_down");
    EXPECT_EQ(ok->backgroundColor(), 0u) << "drawn under a face, the colour would show round its corners";
    EXPECT_EQ(root->find("plain")->backgroundColor(), 0xFF3D6FB6u) << "a button without faces keeps its colour";
    // Touches on the panel reach the view it lies in; the button still takes its own.
    EXPECT_EQ(root->hitTest({150, 80}), root.get());
    // The point (20, 20) lies in both the panel and the button, whose frame runs from 10 to 90
    // across and 10 to 40 down. The point (150, 80) lies in the panel but below both buttons,
    // which leaves the root.
    EXPECT_EQ(root->hitTest({20, 20}), ok);
}

}  // namespace
