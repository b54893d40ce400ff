#pragma once

#include <memory>

#include "cloud/loginui/Label.h"
#include "cloud/loginui/SFormView.h"

namespace qcs {

// Registration, second step: e-mail, password and gender, a bubble per
// field for its error and a hint bubble for the password rule, and the
// register button. The controller validates and fills it. Main thread only.
class SRegisterView2 : public SFormView {
public:
    static std::shared_ptr<SRegisterView2> registerView2();
    void awakeFromNib();

    // Every bubble closes; a tap on a visible icon then shows its bubble;
    // the field with the focus gives it up.
    void handleTapGestureRecognizer(ui::Point window);
    void toggleTooltipPopup() { tooltipPopup->setHidden(!tooltipPopup->isHidden()); }
    // The hint closes whenever the password bubble's visibility is set.
    void setPasswordErrorVisible(bool visible) override;

    std::shared_ptr<SErrorPopup> tooltipPopup;
    std::shared_ptr<SImageButton> backButton, closeButton, registerButton;
    std::shared_ptr<SImageButton> gender_male_button, gender_female_button;
    std::shared_ptr<SImageButton> passwordTooltipButton;
    std::shared_ptr<ui::Label> RegisterViewlabel, screenNumberlabel, genderLabel, maleGenderLabel, femaleGenderLabel;
    std::shared_ptr<ui::Button> emailRightPadding, passwordRightPadding;
    std::shared_ptr<SSkinnedTextField> emailTextFieldLeft, emailTextFieldRight, passwordTextFieldLeft,
        passwordTextFieldRight;
};

}  // namespace qcs
