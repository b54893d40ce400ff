#pragma once

#include <memory>

#include "cloud/loginui/Label.h"
#include "cloud/loginui/SErrorPopup.h"
#include "cloud/loginui/SImageButton.h"
#include "cloud/loginui/SSkinnedTextField.h"

namespace qcs {

// The password request: the account's e-mail address, the send button and
// the address's error bubble. Main thread only.
class SForgotPasswordView : public ui::View {
public:
    static std::shared_ptr<SForgotPasswordView> forgotPasswordView();
    void awakeFromNib();

    // The keyboard and the bubble close; a tap on the visible icon shows it.
    void onTapForgotPassword(ui::Point window);
    void toggleEmailErrorLabel() { emailErrorPopup->setHidden(!emailErrorPopup->isHidden()); }
    void setEmailErrorText(const std::string& text);
    void setEmailErrorVisible(bool visible) { emailErrorPopup->setHidden(!visible); }
    // Return closes the keyboard (and sends nothing). Always true.
    bool textFieldShouldReturn(ui::TextField& field);

    std::shared_ptr<SErrorPopup> emailErrorPopup;
    std::shared_ptr<SImageButton> backButton, sendRequestButton, emailErrorButton;
    std::shared_ptr<SSkinnedTextField> emailTextField, emailTextFieldLeft, emailTextFieldRight;
    std::shared_ptr<ui::Label> mainLabel, enterEmailAddressLabel;
    std::shared_ptr<ui::Button> emailRightPadding;
};

}  // namespace qcs
