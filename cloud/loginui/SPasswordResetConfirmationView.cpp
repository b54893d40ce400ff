/*
 * Builds the panel that confirms a reset e-mail: finds its button and two labels, fills in the
 * localized texts, sets the fonts and the pressed button image, then centres the frame.
 */
#include "cloud/loginui/SPasswordResetConfirmationView.h"

#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/SFit.h"
#include "cloud/loginui/SInterfaceFile.h"
#include "cloud/loginui/SUtils.h"

namespace qcs {

std::shared_ptr<SPasswordResetConfirmationView> SPasswordResetConfirmationView::passwordResetConfirmationView() { return SInterfaceFile::make<SPasswordResetConfirmationView>("SPasswordResetConfirmationView"); }

void SPasswordResetConfirmationView::awakeFromNib() {
    okButton = SInterfaceFile::outlet<SImageButton>(*this, "okButton");
    mainLabel = SInterfaceFile::outlet<ui::Label>(*this, "mainLabel");
    infoLabel = SInterfaceFile::outlet<ui::Label>(*this, "infoLabel");

    mainLabel->setText(localizedString("quilm_id_reset_password_sent_title", "EMAIL HAS BEEN SENT!"));
    infoLabel->setText(localizedString("quilm_id_reset_password_message", "Please check your email for password reset information."));

    mainLabel->setFont("OpenSans-CondensedBold", mainLabel->fontSize());
    infoLabel->setFont("OpenSans", infoLabel->fontSize());
    // Shrinking waits until text and font are both set, because the room the words take depends on
    // the two together; a translation may be longer than the English.
    SFit::shrinkToFit(*mainLabel);
    SFit::shrinkToFit(*infoLabel);
    okButton->setImage(ui::Button::Highlighted, SUtils::pathToImage() + "button_ok_down");
    SUtils::centerFrameInView(*this);
}

}  // namespace qcs
