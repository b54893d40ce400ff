#pragma once

#include <memory>
#include <string>

#include "cloud/loginui/SErrorPopup.h"
#include "cloud/loginui/SImageButton.h"
#include "cloud/loginui/SSkinnedTextField.h"

namespace qcs {

// What the sign-in view and the second registration step share: an e-mail
// and a password field, an error icon beside each and the bubble it shows.
class SFormView : public ui::View {
public:
    void toggleEmailErrorPopup() { emailErrorPopup->setHidden(!emailErrorPopup->isHidden()); }
    void togglePasswordErrorPopup() { passwordErrorPopup->setHidden(!passwordErrorPopup->isHidden()); }
    // The bubble's text, and the bubble hung below its icon.
    void setEmailErrorText(const std::string& text);
    void setPasswordErrorText(const std::string& text);
    void setEmailErrorVisible(bool visible) { emailErrorPopup->setHidden(!visible); }
    virtual void setPasswordErrorVisible(bool visible) { passwordErrorPopup->setHidden(!visible); }
    // Return in the e-mail field goes on to the password; in the password
    // field it closes the keyboard. Always true.
    bool textFieldShouldReturn(ui::TextField& field);

    std::shared_ptr<SErrorPopup> emailErrorPopup, passwordErrorPopup;
    std::shared_ptr<SSkinnedTextField> emailTextField, passwordTextField;
    std::shared_ptr<SImageButton> emailErrorButton, passwordErrorButton;
};

}  // namespace qcs
