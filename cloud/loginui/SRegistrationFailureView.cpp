/*
 * Builds the panel shown when no account could be created: finds the button and both labels, fills
 * in localized texts, then sets the fonts, the pressed button image and the centred position.
 */
#include "cloud/loginui/SRegistrationFailureView.h"

#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/SFit.h"
#include "cloud/loginui/SInterfaceFile.h"
#include "cloud/loginui/SUtils.h"

namespace qcs {

std::shared_ptr<SRegistrationFailureView> SRegistrationFailureView::registrationFailureView() { return SInterfaceFile::make<SRegistrationFailureView>("SRegistrationFailureView"); }

void SRegistrationFailureView::awakeFromNib() {
    okButton = SInterfaceFile::outlet<SImageButton>(*this, "okButton");
    mainLabel = SInterfaceFile::outlet<ui::Label>(*this, "mainLabel");
    cannotRegisterLabel = SInterfaceFile::outlet<ui::Label>(*this, "cannotRegisterLabel");

    mainLabel->setText(localizedString("quilm_id_message_cannot_create_account_title", "SORRY!"));
    cannotRegisterLabel->setText(localizedString("quilm_id_message_cannot_create_account", "We could not create your account."));

    mainLabel->setFont("OpenSans-CondensedBold", mainLabel->fontSize());
    cannotRegisterLabel->setFont("OpenSans", cannotRegisterLabel->fontSize());
    // Text and font must be final by now, because the fit depends on both; changing either one
    // later means fitting the label again.
    SFit::shrinkToFit(*mainLabel);
    SFit::shrinkToFit(*cannotRegisterLabel);
    okButton->setImage(ui::Button::Highlighted, SUtils::pathToImage() + "button_ok_down");
    SUtils::centerFrameInView(*this);
}

}  // namespace qcs
