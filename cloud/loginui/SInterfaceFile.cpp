/*
 * Supplies the view trees of the login screens, from a bundle file first and otherwise from JSON
 * text that macros paste together at compile time. make turns a class name into a layout name and
 * tries fromBundle; on null, or on an Error while that tree is woken, it goes on to builtIn. Trees
 * are created by class name, then cast and searched by name, so registered names, table keys and
 * outlet names have to agree. The class table of ui::LayoutFile is shared state, and registration
 * has to come before a tree is parsed.
 */
#include "cloud/loginui/SInterfaceFile.h"

#include <filesystem>
#include <map>

#include "cloud/loginui/SAccountNotVerifiedView.h"
#include "cloud/loginui/SForgotPasswordView.h"
#include "cloud/loginui/SImageButton.h"
#include "cloud/loginui/SInfoView.h"
#include "cloud/loginui/SNetworkFailureView.h"
#include "cloud/loginui/SPasswordResetConfirmationView.h"
#include "cloud/loginui/SProgressView.h"
#include "cloud/loginui/SRegisterView1.h"
#include "cloud/loginui/SRegisterView2.h"
#include "cloud/loginui/SRegistrationFailureView.h"
#include "cloud/loginui/SSignInView.h"
#include "cloud/loginui/SSkinnedTextField.h"
#include "cloud/loginui/SThanksForRegisteringView.h"
#include "cloud/loginui/SUtils.h"
#include "engine/io/AppFolders.h"
#include "engine/lang/Log.h"

namespace qcs {
namespace {

constexpr const char* TAG = "LoginUI";

// The arrangements: 320 points wide, so that one serves a landscape and a
// portrait phone alike (the views centre themselves). Buttons are
// SImageButtons and fields SSkinnedTextFields so the controller can give
// them their images.
#define IMAGES "halverndata/images/identity/"
// A button's faces: the image and its pressed form.
#define FACES(image) R"("image": ")" IMAGES image R"(", "highlightedImage": ")" IMAGES image R"(_down")"
// Bare key and value pairs, without braces or a trailing comma, to be pasted inside an object. The
// alignment is already in it, so an entry that uses it gives none of its own.
#define TITLE R"("font": ["OpenSans-CondensedBold", 20], "textColor": "#FFFFFFFF", "alignment": "center")"
// The size is turned into text as written, so it has to be a plain number: TEXT(13) gives "font":
// ["OpenSans", 13], while the name of a constant would land in the JSON as that name. It sets no
// alignment; entries that want centred text add it themselves.
#define TEXT(size) R"("font": ["OpenSans", )" #size R"(], "textColor": "#FFFFFFFF")"
// A 30 by 30 button near the top edge. The x used is 8 or 282, and 282 + 30 = 312 leaves the same
// 8 points at the right of a 320 wide view. Titles between two of them run from 44 to 276, which
// keeps 6 points clear on both sides.
#define CORNER(name, x, text, colour)                                                                   \
    R"({"class": "SImageButton", "name": ")" name R"(", "frame": [)" #x R"(, 8, 30, 30], "text": ")" text \
    R"(", "font": ["OpenSans-CondensedBold", 18], "textColor": "#FFFFFFFF", "alignment": "center", "background": ")" colour R"(", )" FACES("plumfrost_corner_button") "}"
// Spans 24 to 296, the same margins as the text fields. Unlike CORNER and OK it gives no "text",
// so a title has to be set on the button after the tree is built.
#define WIDE(name, y, colour)                                                                          \
    R"({"class": "SImageButton", "name": ")" name R"(", "frame": [24, )" #y R"(, 272, 40], "font": ["OpenSans-CondensedBold", 20], "textColor": "#FFFFFFFF", "alignment": "center", "background": ")" colour R"(", )" FACES("plumfrost_button_wide") "}"
// Centred in 320 points: 110 + 100 + 110. The outlet name is fixed, so a view should hold one at
// most. The y is chosen from the view's height: 146 in a view of 200 and 206 in one of 260 both
// leave 14 points below.
#define OK(y)                                                                                                  \
    R"({"class": "SImageButton", "name": "okButton", "frame": [110, )" #y R"(, 100, 40], "text": "OK", "font": ["OpenSans-CondensedBold", 20], "textColor": "#FFFFFFFF", "alignment": "center", "background": "#FF2E8B57", )" FACES("button_ok") "}"
// Sits inside the right end of a text field, whose 36 points of height leave 6 above and below the
// icon: a field at y 48 takes an icon at 54, one at 94 takes 100. The hidden argument is a quoted
// "true" or "false", since it is joined as a string and not turned into one like y. In
// SRegisterView2 the password error and tooltip icons share one place, and the error icon starts
// hidden.
#define ICON(name, y, text, colour, image, hidden)                                                           \
    R"({"class": "SImageButton", "name": ")" name R"(", "frame": [258, )" #y R"(, 24, 24], "text": ")" text \
    R"(", "font": ["OpenSans-CondensedBold", 16], "textColor": "#FFFFFFFF", "alignment": "center", "background": ")" colour R"(", )" FACES(image) R"(, "hidden": )" hidden R"(})"
// A plain Button with neither text nor image, at its parent's origin; only its size and name are
// settled here.
#define PADDING(name) R"({"class": "Button", "name": ")" name R"(", "frame": [0, 0, 30, 30]})"
// A string literal without JSON quotes of its own; BACKDROP supplies those around it.
#define PANEL "#FF22324A"
// The panel behind a view's controls, as large as the view; touches pass
// through it to the view.
#define BACKDROP(w, h)                                                                                       \
    R"({"class": "ImageView", "frame": [0, 0, )" #w ", " #h R"(], "image": ")" IMAGES R"(plumfrost_panel", "caps": [16, 16], "fallback": ")" PANEL R"(", "interaction": false})"

// The built-in layouts by class name. Each root's "class" equals its key, because make casts the
// root to that class. BACKDROP comes first among the subviews, so the controls lie over it. Fields
// in three pieces have to meet exactly: 24 + 8 = 32, 32 + 256 = 288, 288 + 8 = 296. Labels inside
// an SHVBox have a nominal width of 10 and x 0, as the box sets both at layout; their heights do
// count. The box with the terms in SRegisterView1 is 44 high, so two rows of 20 fit.
const std::map<std::string, std::string>& arrangements() {
    // Built on the first call and kept for the life of the program, so the returned reference and
    // iterators into it stay valid.
    static const std::map<std::string, std::string> table = {
        {"SSignInView",
         R"({"class": "SSignInView", "frame": [0, 35, 320, 250], "subviews": [)" BACKDROP(320, 250) R"(,)"
         CORNER("questionButton", 8, "?", "#FF3D6FB6") "," CORNER("closeButton", 282, "X", "#FF3D6FB6") ","
         R"({"class": "SSkinnedTextField", "name": "emailTextFieldleftbox", "frame": [24, 48, 8, 36]},)"
         R"({"class": "SSkinnedTextField", "name": "emailTextField", "frame": [32, 48, 256, 36], "textColor": "#FF222222"},)"
         R"({"class": "SSkinnedTextField", "name": "emailTextFieldrightbox", "frame": [288, 48, 8, 36]},)"
         R"({"class": "SSkinnedTextField", "name": "passwordTextFieldleftbox", "frame": [24, 94, 8, 36]},)"
         R"({"class": "SSkinnedTextField", "name": "passwordTextField", "frame": [32, 94, 256, 36], "textColor": "#FF222222", "secure": true},)"
         R"({"class": "SSkinnedTextField", "name": "passwordTextFieldrightbox", "frame": [288, 94, 8, 36]},)"
         ICON("emailErrorButton", 54, "!", "#FFD0342C", "plumfrost_error_icon", "true") "," ICON("passwordErrorButton", 100, "!", "#FFD0342C", "plumfrost_error_icon", "true") ","
         WIDE("signInButton", 142, "#FF2E8B57") ","
         R"({"class": "SHVBox", "frame": [0, 190, 320, 22], "subviews": [)"
         R"({"class": "Label", "name": "dontHaveAccountLabel", "frame": [0, 0, 10, 22], )" TEXT(13) R"(},)"
         R"({"class": "Label", "name": "registerLabel", "frame": [0, 0, 10, 22], "font": ["OpenSans", 13], "textColor": "#FFFFD24A"}]},)"
         R"({"class": "Label", "name": "forgotPasswordLabel", "frame": [24, 218, 200, 22], "font": ["OpenSans", 13], "textColor": "#FFFFD24A"},)"
         PADDING("emailRightPadding") "," PADDING("passwordRightPadding") "]}"},
        {"SRegisterView1",
         R"({"class": "SRegisterView1", "frame": [0, 20, 320, 280], "subviews": [)" BACKDROP(320, 280) R"(,)"
         CORNER("questionButton", 8, "?", "#FF3D6FB6") "," CORNER("backButton", 282, "X", "#FF3D6FB6") ","
         R"({"class": "SHVBox", "frame": [44, 8, 232, 30], "subviews": [)"
         R"({"class": "Label", "name": "registerLabel", "frame": [0, 0, 10, 30], )" TITLE R"(},)"
         R"({"class": "Label", "name": "screenNumberLabel", "text": "1/2", "frame": [0, 0, 10, 24], )" TEXT(13) R"(}]},)"
         R"({"class": "Label", "name": "dobLabel", "frame": [24, 46, 272, 22], )" TEXT(14) R"(},)"
         R"({"class": "SSkinnedTextField", "name": "dayTextField", "frame": [24, 72, 80, 36], "textColor": "#FF222222"},)"
         R"({"class": "SSkinnedTextField", "name": "monthTextField", "frame": [112, 72, 96, 36], "textColor": "#FF222222"},)"
         R"({"class": "SSkinnedTextField", "name": "yearTextField", "frame": [216, 72, 80, 36], "textColor": "#FF222222"},)"
         R"({"class": "SHVBox", "frame": [8, 118, 304, 44], "subviews": [)"
         R"({"class": "Label", "name": "tosLabel", "frame": [0, 0, 10, 20], )" TEXT(12) R"(},)"
         R"({"class": "Label", "name": "eulaLabel", "frame": [0, 0, 10, 20], "font": ["OpenSans", 12], "textColor": "#FFFFD24A"},)"
         R"({"class": "Label", "name": "andLabel", "frame": [0, 0, 10, 20], )" TEXT(12) R"(},)"
         R"({"class": "Label", "name": "privacyPolicyLabel", "frame": [0, 0, 10, 20], "font": ["OpenSans", 12], "textColor": "#FFFFD24A"}]},)"
         WIDE("continueButton", 176, "#FF2E8B57") ","
         R"({"class": "Picker", "name": "dayFieldPicker", "frame": [24, 110, 80, 128], "hidden": true},)"
         R"({"class": "Picker", "name": "monthFieldPicker", "frame": [112, 110, 96, 128], "hidden": true},)"
         R"({"class": "Picker", "name": "yearFieldPicker", "frame": [216, 110, 80, 128], "hidden": true}]})"},
        {"SRegisterView2",
         R"({"class": "SRegisterView2", "frame": [0, 20, 320, 280], "subviews": [)" BACKDROP(320, 280) R"(,)"
         CORNER("backButton", 8, "<", "#FF3D6FB6") "," CORNER("closeButton", 282, "X", "#FF3D6FB6") ","
         R"({"class": "SHVBox", "frame": [44, 8, 232, 30], "subviews": [)"
         R"({"class": "Label", "name": "RegisterViewlabel", "frame": [0, 0, 10, 30], )" TITLE R"(},)"
         R"({"class": "Label", "name": "screenNumberlabel", "text": "2/2", "frame": [0, 0, 10, 24], )" TEXT(13) R"(}]},)"
         R"({"class": "SSkinnedTextField", "name": "emailTextFieldLeft", "frame": [24, 48, 8, 36]},)"
         R"({"class": "SSkinnedTextField", "name": "emailTextField", "frame": [32, 48, 256, 36], "textColor": "#FF222222"},)"
         R"({"class": "SSkinnedTextField", "name": "emailTextFieldRight", "frame": [288, 48, 8, 36]},)"
         R"({"class": "SSkinnedTextField", "name": "passwordTextFieldLeft", "frame": [24, 94, 8, 36]},)"
         R"({"class": "SSkinnedTextField", "name": "passwordTextField", "frame": [32, 94, 256, 36], "textColor": "#FF222222", "secure": true},)"
         R"({"class": "SSkinnedTextField", "name": "passwordTextFieldRight", "frame": [288, 94, 8, 36]},)"
         ICON("emailErrorButton", 54, "!", "#FFD0342C", "plumfrost_error_icon", "true") "," ICON("passwordErrorButton", 100, "!", "#FFD0342C", "plumfrost_error_icon", "true") ","
         ICON("passwordTooltipButton", 100, "i", "#FF3D6FB6", "plumfrost_info_icon", "false") ","
         R"({"class": "SHVBox", "frame": [24, 138, 272, 30], "subviews": [)"
         R"({"class": "Label", "name": "genderLabel", "frame": [0, 0, 10, 30], )" TEXT(14) R"(},)"
         R"({"class": "SImageButton", "name": "gender_male_button", "frame": [0, 0, 26, 26]},)"
         R"({"class": "Label", "name": "maleGenderLabel", "frame": [0, 0, 10, 30], )" TEXT(14) R"(},)"
         R"({"class": "SImageButton", "name": "gender_female_button", "frame": [0, 0, 26, 26]},)"
         R"({"class": "Label", "name": "femaleGenderLabel", "frame": [0, 0, 10, 30], )" TEXT(14) R"(}]},)"
         WIDE("registerButton", 186, "#FF2E8B57") ","
         PADDING("emailRightPadding") "," PADDING("passwordRightPadding") "]}"},
        {"SForgotPasswordView",
         R"({"class": "SForgotPasswordView", "frame": [0, 35, 320, 220], "subviews": [)" BACKDROP(320, 220) R"(,)"
         CORNER("backButton", 8, "<", "#FF3D6FB6") ","
         R"({"class": "Label", "name": "mainLabel", "frame": [44, 8, 232, 30], )" TITLE R"(},)"
         R"({"class": "Label", "name": "enterEmailAddressLabel", "frame": [24, 44, 272, 40], "lines": 2, )" TEXT(13) R"(},)"
         R"({"class": "SSkinnedTextField", "name": "emailTextFieldLeft", "frame": [24, 92, 8, 36]},)"
         R"({"class": "SSkinnedTextField", "name": "emailTextField", "frame": [32, 92, 256, 36], "textColor": "#FF222222"},)"
         R"({"class": "SSkinnedTextField", "name": "emailTextFieldRight", "frame": [288, 92, 8, 36]},)"
         ICON("emailErrorButton", 98, "!", "#FFD0342C", "plumfrost_error_icon", "true") ","
         WIDE("sendRequestButton", 150, "#FF2E8B57") "," PADDING("emailRightPadding") "]}"},
        {"SPasswordResetConfirmationView",
         R"({"class": "SPasswordResetConfirmationView", "frame": [0, 60, 320, 200], "subviews": [)" BACKDROP(320, 200) R"(,)"
         R"({"class": "Label", "name": "mainLabel", "frame": [16, 14, 288, 30], )" TITLE R"(},)"
         R"({"class": "Label", "name": "infoLabel", "frame": [16, 52, 288, 70], "lines": 3, "alignment": "center", )" TEXT(14) R"(},)"
         OK(146) "]}"},
        {"SAccountNotVerifiedView",
         R"({"class": "SAccountNotVerifiedView", "frame": [0, 30, 320, 260], "subviews": [)" BACKDROP(320, 260) R"(,)"
         R"({"class": "Label", "name": "mainLabel", "frame": [16, 10, 288, 56], "lines": 2, )" TITLE R"(},)"
         R"({"class": "Label", "name": "verificationEmailSent", "frame": [16, 70, 288, 22], "alignment": "center", )" TEXT(13) R"(},)"
         R"({"class": "Label", "name": "verificationEmail", "frame": [16, 94, 288, 22], "alignment": "center", "font": ["OpenSans", 14], "textColor": "#FFFFD24A"},)"
         R"({"class": "Label", "name": "PleaseActivateLabel", "frame": [16, 122, 288, 72], "lines": 3, "alignment": "center", )" TEXT(13) R"(},)"
         OK(206) "]}"},
        {"SThanksForRegisteringView",
         R"({"class": "SThanksForRegisteringView", "frame": [0, 30, 320, 260], "subviews": [)" BACKDROP(320, 260) R"(,)"
         R"({"class": "Label", "name": "ThanksForRegisteringLabel", "frame": [16, 10, 288, 34], )" TITLE R"(},)"
         R"({"class": "Label", "name": "emailSentLabel", "frame": [16, 52, 288, 22], "alignment": "center", )" TEXT(13) R"(},)"
         R"({"class": "Label", "name": "registrationEmail", "frame": [16, 76, 288, 24], )" TEXT(14) R"(},)"
         R"({"class": "Label", "name": "pleaseActivateLabel", "frame": [16, 108, 288, 90], "lines": 4, "alignment": "center", )" TEXT(13) R"(},)"
         OK(206) "]}"},
        {"SRegistrationFailureView",
         R"({"class": "SRegistrationFailureView", "frame": [0, 60, 320, 200], "subviews": [)" BACKDROP(320, 200) R"(,)"
         R"({"class": "Label", "name": "mainLabel", "frame": [16, 14, 288, 34], )" TITLE R"(},)"
         R"({"class": "Label", "name": "cannotRegisterLabel", "frame": [16, 56, 288, 60], "lines": 2, "alignment": "center", )" TEXT(14) R"(},)"
         OK(146) "]}"},
        {"SNetworkFailureView",
         R"({"class": "SNetworkFailureView", "frame": [0, 60, 320, 200], "subviews": [)" BACKDROP(320, 200) R"(,)"
         R"({"class": "Label", "text": "NO CONNECTION", "frame": [16, 14, 288, 34], )" TITLE R"(},)"
         R"({"class": "Label", "text": "The server could not be reached. Please check your connection and try again.", "frame": [16, 56, 288, 60], "lines": 3, "alignment": "center", )" TEXT(14) R"(},)"
         R"({"class": "SImageButton", "name": "backButton", "frame": [110, 146, 100, 40], "text": "BACK", "font": ["OpenSans-CondensedBold", 20], "textColor": "#FFFFFFFF", "alignment": "center", "background": "#FF3D6FB6", )" FACES("plumfrost_button_back") "}]}"},
        {"SInfoView",
         R"({"class": "SInfoView", "frame": [0, 20, 320, 280], "subviews": [)" BACKDROP(320, 280) R"(,)"
         R"({"class": "ImageView", "name": "imageView", "frame": [80, 16, 160, 120]},)"
         R"({"class": "Label", "name": "label", "frame": [16, 146, 288, 72], "lines": 3, "alignment": "center", )" TEXT(15) R"(},)"
         R"({"class": "SImageButton", "name": "nextButton", "frame": [208, 228, 96, 40], "text": "NEXT", "font": ["OpenSans-CondensedBold", 20], "textColor": "#FFFFFFFF", "alignment": "center", "background": "#FF2E8B57", )" FACES("plumfrost_button_next") "}]}"},
        {"SProgressView",
         R"({"class": "SProgressView", "frame": [0, 120, 120, 80], "subviews": [)" BACKDROP(120, 80) R"(,)"
         R"({"class": "ImageView", "name": "progressImageView", "frame": [12, 28, 96, 24]}]})"},
    };
    return table;
}

// Ties a "class" name in the JSON to a factory for V, which needs a default constructor. The
// object is made by make_shared because outlet later calls shared_from_this on what it finds, and
// that works only for an object a shared_ptr owns.
template <class V>
void viewClass(const char* name) {
    ui::LayoutFile::registerClass(name, [] { return std::make_shared<V>(); });
}

}  // namespace

// Every time, not once per process: the class table is the whole program's
// and a later registration of one of these names replaces ours, so a flag
// kept from the first build would leave the views built from another
// program's class.
void SInterfaceFile::registerClasses() {
    // These two are controls named inside the arrangements. Outlets are cast to them, so a plain
    // button or field under the same name would fail with an Error.
    viewClass<SImageButton>("SImageButton");
    viewClass<SSkinnedTextField>("SSkinnedTextField");
    // From here on come the root views, one for each key of arrangements(). A new view needs a
    // line here and an entry there under the same name.
    viewClass<SSignInView>("SSignInView");
    viewClass<SRegisterView1>("SRegisterView1");
    viewClass<SRegisterView2>("SRegisterView2");
    viewClass<SForgotPasswordView>("SForgotPasswordView");
    viewClass<SPasswordResetConfirmationView>("SPasswordResetConfirmationView");
    viewClass<SAccountNotVerifiedView>("SAccountNotVerifiedView");
    viewClass<SThanksForRegisteringView>("SThanksForRegisteringView");
    viewClass<SRegistrationFailureView>("SRegistrationFailureView");
    viewClass<SNetworkFailureView>("SNetworkFailureView");
    viewClass<SInfoView>("SInfoView");
    viewClass<SProgressView>("SProgressView");
}

// The name may end in "_portrait". The same name is used for the bundle file and for builtIn,
// which is why builtIn has to understand the suffix.
std::string SInterfaceFile::fileName(const std::string& className) { return SUtils::interfaceFileName(className); }

// The exact name is tried first and the suffix is cut only when that fails, so a "_portrait" key
// added to the table would win over the class's own arrangement.
std::shared_ptr<ui::View> SInterfaceFile::builtIn(const std::string& name) {
    // Needed here as well as in make, since builtIn is public and can be the first call.
    registerClasses();
    const auto& table = arrangements();
    auto it = table.find(name);
    const std::string suffix = "_portrait";
    // The length test keeps the subtraction from wrapping round for short names, and being strict
    // it also turns down the bare suffix, which would leave an empty class name.
    // "SSignInView_portrait" has 20 characters and the suffix 9, so the comparison starts at 11
    // and the lookup below uses "SSignInView".
    const bool portrait = it == table.end() && name.size() > suffix.size() &&
                          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (portrait) it = table.find(name.substr(0, name.size() - suffix.size()));
    // Also reached when the shortened name is unknown. In make a null ends as an Error, because
    // awake's cast of it gives null too.
    if (it == table.end()) return nullptr;
    std::shared_ptr<ui::View> view = ui::LayoutFile::parse(it->second);
    // Only x is reset; y, width and height stay as arranged. An arrangement found under its exact
    // name keeps its own x.
    if (portrait) {
        ui::Rect f = view->frame();
        f.x = 0;
        view->setFrame(f);
    }
    return view;
}

// Null tells make to use the built-in arrangement. Outlets are not checked here; a file that
// parses but lacks one is refused later, when make wakes the view.
std::shared_ptr<ui::View> SInterfaceFile::fromBundle(const std::string& name) {
    const std::string path = io::rootPath(io::getBundleRoot(), "halverndata/layouts/" + name + ".json");
    std::error_code error;
    // Having no file is an ordinary case and is not logged. With the error code given, a path that
    // cannot be examined counts as missing instead of throwing.
    if (!std::filesystem::exists(path, error)) return nullptr;
    try {
        return ui::LayoutFile::load(name);
    } catch (const ui::LayoutFile::Error& e) {
        logRefused(name, e.what());
        return nullptr;
    }
}

// Called for a file that fails to load and for a tree that fails to wake. The place logged is this
// function in both cases, so the name and the reason are what tell them apart.
void SInterfaceFile::logRefused(const std::string& name, const std::string& why) {
    lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                     "Layout %s refused, the built-in one is used: %s", name.c_str(), why.c_str());
}

}  // namespace qcs
