/*
 * Fills the password request view from its interface file, wires its controls and runs the error
 * bubble. The other methods use the outlets and the bubble without null checks, so awakeFromNib
 * must have run before them. The bubble's text and place come from setEmailErrorText, while the
 * icon's action and the tap handler both change whether it shows.
 */
#include "cloud/loginui/SForgotPasswordView.h"

#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/SFit.h"
#include "cloud/loginui/SInterfaceFile.h"
#include "cloud/loginui/STap.h"
#include "cloud/loginui/SUtils.h"
#include "engine/lang/Log.h"

namespace qcs {

std::shared_ptr<SForgotPasswordView> SForgotPasswordView::forgotPasswordView() {
    return SInterfaceFile::make<SForgotPasswordView>("SForgotPasswordView");
}

void SForgotPasswordView::awakeFromNib() {
    using F = SInterfaceFile;
    backButton = F::outlet<SImageButton>(*this, "backButton");
    sendRequestButton = F::outlet<SImageButton>(*this, "sendRequestButton");
    emailErrorButton = F::outlet<SImageButton>(*this, "emailErrorButton");
    emailTextField = F::outlet<SSkinnedTextField>(*this, "emailTextField");
    emailTextFieldLeft = F::outlet<SSkinnedTextField>(*this, "emailTextFieldLeft");
    emailTextFieldRight = F::outlet<SSkinnedTextField>(*this, "emailTextFieldRight");
    mainLabel = F::outlet<ui::Label>(*this, "mainLabel");
    enterEmailAddressLabel = F::outlet<ui::Label>(*this, "enterEmailAddressLabel");
    emailRightPadding = F::outlet<ui::Button>(*this, "emailRightPadding");

    mainLabel->setText(localizedString("quilm_id_request_new_password", "REQUEST NEW PASSWORD"));
    enterEmailAddressLabel->setText(
        localizedString("quilm_id_forgot_password_message", "Enter the email address associated with your account."));
    emailTextField->setPlaceholder(localizedString("quilm_id_email", "Email"));
    sendRequestButton->setTitle(localizedString("quilm_id_send_request", "SEND REQUEST"));

    STap::add(
        *this, [](ui::View& v, ui::Point p) { static_cast<SForgotPasswordView&>(v).onTapForgotPassword(p); },
        {emailErrorButton.get()});
    // The view holds the field, so capturing a shared_ptr to the view here would make a cycle that
    // keeps both alive.
    emailTextField->onReturn = [this](ui::TextField& f) { textFieldShouldReturn(f); };
    emailTextField->setFont("OpenSans", 16);
    enterEmailAddressLabel->setFont("OpenSans", enterEmailAddressLabel->fontSize());
    mainLabel->setFont("OpenSans-CondensedBold", mainLabel->fontSize());

    for (auto& piece : {emailTextFieldLeft, emailTextFieldRight}) piece->setUserInteractionEnabled(false);
    emailRightPadding->setUserInteractionEnabled(false);
    emailTextField->setRightView(emailRightPadding);
    // Fitted only now, because the result depends on the text and font set above; changing either
    // later needs another fit.
    SFit::shrinkToFit(*mainLabel);
    SFit::shrinkToFit(*enterEmailAddressLabel);

    emailErrorPopup = std::make_shared<SErrorPopup>();
    emailErrorPopup->setHidden(true);
    addSubview(emailErrorPopup);
    emailErrorButton->setAction([this](ui::Button&) {
        lang::log::write("LoginUI", __FILE__, __func__, __LINE__, lang::log::LEVEL_DEBUG, "emailErrorButton");
        toggleEmailErrorLabel();
    });
    sendRequestButton->titleLabel().setFont("OpenSans-CondensedBold", sendRequestButton->titleLabel().fontSize());
    SSkinnedTextField::skin(*emailTextFieldLeft, *emailTextField, *emailTextFieldRight, false);
    SUtils::centerFrameInView(*this);
}

void SForgotPasswordView::onTapForgotPassword(ui::Point window) {
    emailTextField->resignFirstResponder();
    lang::log::write("LoginUI", __FILE__, __func__, __LINE__, lang::log::LEVEL_DEBUG, "onTapForgotPassword");
    // The icon's own action has toggled the bubble already when the tap was
    // on it; hiding first leaves it shown either way.
    emailErrorPopup->setHidden(true);
    // After the hide the toggle can only show, so a second tap on the icon keeps the bubble open
    // and a tap elsewhere closes it. This relies on the icon's action running first: coming later,
    // it would hide the bubble again.
    if (STap::insideVisible(emailErrorButton.get(), window)) toggleEmailErrorLabel();
}

void SForgotPasswordView::setEmailErrorText(const std::string& text) {
    // The text goes in first, since anchorToRect measures it to size the bubble and to choose
    // between beside and below. It reads the icon's frame as coordinates of this view, the
    // bubble's superview, and must run again if the icon moves. Whether the bubble shows is not
    // changed here.
    emailErrorPopup->setText(text);
    emailErrorPopup->anchorToRect(emailErrorButton->frame());
}

bool SForgotPasswordView::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

}  // namespace qcs
