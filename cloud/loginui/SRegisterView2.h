#pragma once

#include <memory>

#include "cloud/loginui/Label.h"
#include "cloud/loginui/SErrorPopup.h"
#include "cloud/loginui/SImageButton.h"
#include "cloud/loginui/SSkinnedTextField.h"

namespace qcs {

// Registration, second step: e-mail, password and gender, a bubble per
// field for its error and a hint bubble for the password rule, and the
// register button. The controller validates and fills it. Main thread only.
class SRegisterView2 : public ui::View {
public:
    static std::shared_ptr<SRegisterView2> registerView2();
    void awakeFromNib();

    // Every bubble closes; a tap on a visible icon then shows its bubble;
    // the field with the focus gives it up.
    void handleTapGestureRecognizer(ui::Point window);
    void toggleEmailErrorPopup() { emailErrorPopup->setHidden(!emailErrorPopup->isHidden()); }
    void togglePasswordErrorPopup() { passwordErrorPopup->setHidden(!passwordErrorPopup->isHidden()); }
    void toggleTooltipPopup() { tooltipPopup->setHidden(!tooltipPopup->isHidden()); }
    void setEmailErrorText(const std::string& text);
    void setPasswordErrorText(const std::string& text);
    void setEmailErrorVisible(bool visible) { emailErrorPopup->setHidden(!visible); }
    // The hint closes whenever the password bubble's visibility is set.
    void setPasswordErrorVisible(bool visible);
    bool textFieldShouldReturn(ui::TextField& field);

    std::shared_ptr<SErrorPopup> emailErrorPopup, passwordErrorPopup, tooltipPopup;
    std::shared_ptr<SSkinnedTextField> emailTextField, passwordTextField;
    std::shared_ptr<SImageButton> backButton, closeButton, registerButton;
    std::shared_ptr<SImageButton> gender_male_button, gender_female_button;
    std::shared_ptr<SImageButton> emailErrorButton, passwordErrorButton, passwordTooltipButton;
    std::shared_ptr<ui::Label> RegisterViewlabel, screenNumberlabel, genderLabel, maleGenderLabel, femaleGenderLabel;
    std::shared_ptr<ui::Button> emailRightPadding, passwordRightPadding;
    std::shared_ptr<SSkinnedTextField> emailTextFieldLeft, emailTextFieldRight, passwordTextFieldLeft,
        passwordTextFieldRight;
};

}  // namespace qcs
