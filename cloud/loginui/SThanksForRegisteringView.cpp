/*
 * Sets up the screen shown after a registration. Waking binds the controls by name, then gives the
 * fixed labels their localized texts, sets the fonts and finally places the view. The label for
 * the address gets a font but no text here.
 */
#include "cloud/loginui/SThanksForRegisteringView.h"

#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/SInterfaceFile.h"
#include "cloud/loginui/SUtils.h"

namespace qcs {

std::shared_ptr<SThanksForRegisteringView> SThanksForRegisteringView::thanksForRegisteringView() { return SInterfaceFile::make<SThanksForRegisteringView>("SThanksForRegisteringView"); }

void SThanksForRegisteringView::awakeFromNib() {
    // The outlets come first, since the lines below go through these pointers without a null test.
    okButton = SInterfaceFile::outlet<SImageButton>(*this, "okButton");
    registrationEmail = SInterfaceFile::outlet<ui::Label>(*this, "registrationEmail");
    emailSentLabel = SInterfaceFile::outlet<ui::Label>(*this, "emailSentLabel");
    pleaseActivateLabel = SInterfaceFile::outlet<ui::Label>(*this, "pleaseActivateLabel");
    ThanksForRegisteringLabel = SInterfaceFile::outlet<ui::Label>(*this, "ThanksForRegisteringLabel");

    // The second argument is the English wording for the key.
    ThanksForRegisteringLabel->setText(localizedString("quilm_id_sign_up_success_title", "THANKS FOR REGISTERING!"));
    emailSentLabel->setText(localizedString("quilm_id_verification_mail_sent", "A verification email has been sent to:"));
    pleaseActivateLabel->setText(localizedString("quilm_id_sign_up_success_message", "Please activate your account by clicking the verification link in the email from Quilm within 48 hours."));

    // Each label is handed its own present size back, so that just the typeface changes.
    ThanksForRegisteringLabel->setFont("OpenSans-CondensedBold", ThanksForRegisteringLabel->fontSize());
    registrationEmail->setFont("OpenSans", registrationEmail->fontSize());
    emailSentLabel->setFont("OpenSans", emailSentLabel->fontSize());
    pleaseActivateLabel->setFont("OpenSans", pleaseActivateLabel->fontSize());
    okButton->setImage(ui::Button::Highlighted, SUtils::pathToImage() + "button_ok_down");
    // Moves the frame of the whole view; the controls inside keep their places.
    SUtils::centerFrameInView(*this);
}

}  // namespace qcs
