/*
 * Sets up the sign-in form and handles taps on it. awakeFromNib binds the controls first, as the
 * steps after it use them, then fills in texts, adds two hidden error bubbles, dresses the fields
 * and centres the view. A tap reaches onTap, which drops the keyboard focus, closes both bubbles
 * and reopens the one whose icon was hit. The return key in either field goes to
 * textFieldShouldReturn.
 */
#include "cloud/loginui/SSignInView.h"

#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/SInterfaceFile.h"
#include "cloud/loginui/STap.h"
#include "cloud/loginui/SUtils.h"

namespace qcs {

std::shared_ptr<SSignInView> SSignInView::signInView() { return SInterfaceFile::make<SSignInView>("SSignInView"); }

void SSignInView::awakeFromNib() {
    using F = SInterfaceFile;
    emailTextField = F::outlet<SSkinnedTextField>(*this, "emailTextField");
    passwordTextField = F::outlet<SSkinnedTextField>(*this, "passwordTextField");
    closeButton = F::outlet<SImageButton>(*this, "closeButton");
    questionButton = F::outlet<SImageButton>(*this, "questionButton");
    signInButton = F::outlet<SImageButton>(*this, "signInButton");
    dontHaveAccountLabel = F::outlet<ui::Label>(*this, "dontHaveAccountLabel");
    registerLabel = F::outlet<ui::Label>(*this, "registerLabel");
    forgotPasswordLabel = F::outlet<ui::Label>(*this, "forgotPasswordLabel");
    emailTextFieldleftbox = F::outlet<SSkinnedTextField>(*this, "emailTextFieldleftbox");
    emailTextFieldrightbox = F::outlet<SSkinnedTextField>(*this, "emailTextFieldrightbox");
    passwordTextFieldleftbox = F::outlet<SSkinnedTextField>(*this, "passwordTextFieldleftbox");
    passwordTextFieldrightbox = F::outlet<SSkinnedTextField>(*this, "passwordTextFieldrightbox");
    emailErrorButton = F::outlet<SImageButton>(*this, "emailErrorButton");
    passwordErrorButton = F::outlet<SImageButton>(*this, "passwordErrorButton");
    emailRightPadding = F::outlet<ui::Button>(*this, "emailRightPadding");
    passwordRightPadding = F::outlet<ui::Button>(*this, "passwordRightPadding");

    emailTextField->setPlaceholder(localizedString("quilm_id_email", "Email"));
    passwordTextField->setPlaceholder(localizedString("quilm_id_password", "Password"));
    forgotPasswordLabel->setText(localizedString("quilm_id_forgot_password", "Forgot your password?"));
    signInButton->setTitle(localizedString("quilm_id_sign_in", "SIGN IN"));
    dontHaveAccountLabel->setText(localizedString("quilm_id_not_have_account_yet", "Don't have an account yet?"));
    registerLabel->setText(localizedString("quilm_id_sign_up_now", " Register now!"));

    // The cast relies on the view passed back being the one registered here.
    STap::add(
        *this, [](ui::View& v, ui::Point p) { static_cast<SSignInView&>(v).onTap(p); },
        {emailErrorButton.get(), passwordErrorButton.get()});

    // Made in code rather than found as outlets, and needed before the first tap because onTap
    // uses both without a check.
    emailErrorPopup = std::make_shared<SErrorPopup>();
    passwordErrorPopup = std::make_shared<SErrorPopup>();
    for (auto& popup : {emailErrorPopup, passwordErrorPopup}) {
        popup->setHidden(true);
        addSubview(popup);
    }

    // The end pieces are skin only; the paddings keep text off the icons.
    for (auto& piece : {emailTextFieldleftbox, emailTextFieldrightbox, passwordTextFieldleftbox,
                        passwordTextFieldrightbox})
        piece->setUserInteractionEnabled(false);
    // One handler serves both fields; its argument tells which of them sent the key.
    for (auto& field : {emailTextField, passwordTextField})
        field->onReturn = [this](ui::TextField& f) { textFieldShouldReturn(f); };
    emailRightPadding->setUserInteractionEnabled(false);
    passwordRightPadding->setUserInteractionEnabled(false);
    emailTextField->setRightView(emailRightPadding);
    passwordTextField->setRightView(passwordRightPadding);

    emailTextField->setFont("OpenSans", 16);
    passwordTextField->setFont("OpenSans", 16);
    for (auto& label : {registerLabel, dontHaveAccountLabel, forgotPasswordLabel})
        label->setFont("OpenSans", label->fontSize());
    // As wide as its text: a long translation is not cut.
    const ui::Rect f = forgotPasswordLabel->frame();
    // Measured after the font is set above, as the width depends on it. Position and height stay,
    // so the label grows or shrinks at its right edge.
    forgotPasswordLabel->setFrame({f.x, f.y, forgotPasswordLabel->textWidth(forgotPasswordLabel->text()), f.height});

    // The action holds a bare this, so the button must not fire it once the view is gone.
    passwordErrorButton->setAction([this](ui::Button&) { togglePasswordErrorPopup(); });
    signInButton->titleLabel().setFont("OpenSans-CondensedBold", signInButton->titleLabel().fontSize());
    SSkinnedTextField::skin(*emailTextFieldleftbox, *emailTextField, *emailTextFieldrightbox, false);
    SSkinnedTextField::skin(*passwordTextFieldleftbox, *passwordTextField, *passwordTextFieldrightbox, false);
    SUtils::centerFrameInView(*this);
}

void SSignInView::onTap(ui::Point window) {
    // Both fields are told to let go, so there is no need to find out which one has the focus.
    emailTextField->resignFirstResponder();
    passwordTextField->resignFirstResponder();
    emailErrorPopup->setHidden(true);
    passwordErrorPopup->setHidden(true);
    // Both bubbles are hidden by now, so a toggle can only open: tapping the icon of an open
    // bubble keeps it open, and a tap elsewhere closes it.
    if (STap::insideVisible(emailErrorButton.get(), window)) toggleEmailErrorPopup();
    if (STap::insideVisible(passwordErrorButton.get(), window)) togglePasswordErrorPopup();
}

}  // namespace qcs
