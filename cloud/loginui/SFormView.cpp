/*
 * Gives each error bubble its text and place, and moves the focus on when Return is pressed.
 */
#include "cloud/loginui/SFormView.h"

namespace qcs {

void SFormView::setEmailErrorText(const std::string& text) {
    // Text before anchoring: the bubble's size is measured from it.
    emailErrorPopup->setText(text);
    emailErrorPopup->anchorToRect(emailErrorButton->frame());
}

void SFormView::setPasswordErrorText(const std::string& text) {
    passwordErrorPopup->setText(text);
    passwordErrorPopup->anchorToRect(passwordErrorButton->frame());
}

bool SFormView::textFieldShouldReturn(ui::TextField& field) {
    if (&field == emailTextField.get())
        passwordTextField->becomeFirstResponder();
    else
        field.resignFirstResponder();
    return true;
}

}  // namespace qcs
