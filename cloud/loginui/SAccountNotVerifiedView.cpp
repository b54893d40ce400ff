/*
 * Binds the controls of an interface file to members, then gives them localized texts, fonts and a
 * pressed image and centres the view. awakeFromNib() has to fetch the outlets first, because the
 * lines after them dereference the pointers.
 */
#include "cloud/loginui/SAccountNotVerifiedView.h"

#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/SInterfaceFile.h"
#include "cloud/loginui/SUtils.h"

namespace qcs {

std::shared_ptr<SAccountNotVerifiedView> SAccountNotVerifiedView::accountNotVerifiedView() { return SInterfaceFile::make<SAccountNotVerifiedView>("SAccountNotVerifiedView"); }

void SAccountNotVerifiedView::awakeFromNib() {
    okButton = SInterfaceFile::outlet<SImageButton>(*this, "okButton");
    verificationEmail = SInterfaceFile::outlet<ui::Label>(*this, "verificationEmail");
    PleaseActivateLabel = SInterfaceFile::outlet<ui::Label>(*this, "PleaseActivateLabel");
    mainLabel = SInterfaceFile::outlet<ui::Label>(*this, "mainLabel");
    verificationEmailSent = SInterfaceFile::outlet<ui::Label>(*this, "verificationEmailSent");

    // The second argument is the English text for the key. verificationEmail gets no text here,
    // since the address comes from the controller.
    mainLabel->setText(localizedString("quilm_id_account_not_confirmed_title", "YOU HAVE NOT VERIFIED YOUR ACCOUNT YET!"));
    verificationEmailSent->setText(localizedString("quilm_id_verification_mail_resent", "A verification email has been re-sent to:"));
    PleaseActivateLabel->setText(localizedString("quilm_id_account_not_confirmed_message", "Please activate your account by clicking the verification link in the email from Quilm."));

    // Only the typeface changes: each label is handed back its own current size.
    mainLabel->setFont("OpenSans-CondensedBold", mainLabel->fontSize());
    verificationEmail->setFont("OpenSans", verificationEmail->fontSize());
    PleaseActivateLabel->setFont("OpenSans", PleaseActivateLabel->fontSize());
    verificationEmailSent->setFont("OpenSans", verificationEmailSent->fontSize());
    okButton->setImage(ui::Button::Highlighted, SUtils::pathToImage() + "button_ok_down");
    SUtils::centerFrameInView(*this);
}

}  // namespace qcs
