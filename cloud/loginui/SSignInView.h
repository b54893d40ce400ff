#pragma once

#include <memory>

#include "cloud/loginui/Label.h"
#include "cloud/loginui/SFormView.h"

namespace qcs {

// The sign-in screen: e-mail and password, the sign-in button, the links to
// registration and to the password request, and a bubble per field for its
// error. The login view controller wires the controls and decides what is
// wrong; the view shows and hides its bubbles and moves the keyboard focus.
// Main thread only.
class SSignInView : public SFormView {
public:
    // From the interface file "SSignInView" (or its portrait form).
    static std::shared_ptr<SSignInView> signInView();
    void awakeFromNib();

    // A tap on the view: the keyboard and both bubbles close; a tap on a
    // visible error icon then shows that icon's bubble.
    void onTap(ui::Point window);
    std::shared_ptr<SImageButton> closeButton, questionButton, signInButton;
    std::shared_ptr<ui::Label> dontHaveAccountLabel, registerLabel, forgotPasswordLabel;
    std::shared_ptr<SSkinnedTextField> emailTextFieldleftbox, emailTextFieldrightbox, passwordTextFieldleftbox,
        passwordTextFieldrightbox;
    std::shared_ptr<ui::Button> emailRightPadding, passwordRightPadding;
};

}  // namespace qcs
