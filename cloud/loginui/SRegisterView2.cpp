/*
 * Sets up the account form and decides which bubble shows after a tap. awakeFromNib binds the
 * controls, fills in texts and fonts, wires the icon buttons, then builds three bubbles in code
 * and ties each to its icon. A tap goes to handleTapGestureRecognizer, which closes the bubbles
 * before reopening the one whose icon was hit. The bubbles must exist before the first tap, since
 * the handlers use them without a check. The return key in either field goes to
 * textFieldShouldReturn.
 */
#include "cloud/loginui/SRegisterView2.h"

#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/SHVBox.h"
#include "cloud/loginui/SInterfaceFile.h"
#include "cloud/loginui/STap.h"
#include "cloud/loginui/SUtils.h"
#include "engine/lang/Log.h"

namespace qcs {

std::shared_ptr<SRegisterView2> SRegisterView2::registerView2() {
    return SInterfaceFile::make<SRegisterView2>("SRegisterView2");
}

void SRegisterView2::awakeFromNib() {
    using F = SInterfaceFile;
    emailTextField = F::outlet<SSkinnedTextField>(*this, "emailTextField");
    passwordTextField = F::outlet<SSkinnedTextField>(*this, "passwordTextField");
    backButton = F::outlet<SImageButton>(*this, "backButton");
    closeButton = F::outlet<SImageButton>(*this, "closeButton");
    registerButton = F::outlet<SImageButton>(*this, "registerButton");
    gender_male_button = F::outlet<SImageButton>(*this, "gender_male_button");
    gender_female_button = F::outlet<SImageButton>(*this, "gender_female_button");
    emailErrorButton = F::outlet<SImageButton>(*this, "emailErrorButton");
    passwordErrorButton = F::outlet<SImageButton>(*this, "passwordErrorButton");
    passwordTooltipButton = F::outlet<SImageButton>(*this, "passwordTooltipButton");
    RegisterViewlabel = F::outlet<ui::Label>(*this, "RegisterViewlabel");
    screenNumberlabel = F::outlet<ui::Label>(*this, "screenNumberlabel");
    genderLabel = F::outlet<ui::Label>(*this, "genderLabel");
    maleGenderLabel = F::outlet<ui::Label>(*this, "maleGenderLabel");
    femaleGenderLabel = F::outlet<ui::Label>(*this, "femaleGenderLabel");
    emailRightPadding = F::outlet<ui::Button>(*this, "emailRightPadding");
    passwordRightPadding = F::outlet<ui::Button>(*this, "passwordRightPadding");
    emailTextFieldLeft = F::outlet<SSkinnedTextField>(*this, "emailTextFieldLeft");
    emailTextFieldRight = F::outlet<SSkinnedTextField>(*this, "emailTextFieldRight");
    passwordTextFieldLeft = F::outlet<SSkinnedTextField>(*this, "passwordTextFieldLeft");
    passwordTextFieldRight = F::outlet<SSkinnedTextField>(*this, "passwordTextFieldRight");

    registerButton->setTitle(localizedString("quilm_id_sign_up", "REGISTER"));
    emailTextField->setPlaceholder(localizedString("quilm_id_email", "Email"));
    passwordTextField->setPlaceholder(localizedString("quilm_id_password", "Password"));
    genderLabel->setText(localizedString("quilm_id_gender", "Gender"));
    maleGenderLabel->setText(localizedString("quilm_id_male", "Male"));
    femaleGenderLabel->setText(localizedString("quilm_id_female", "Female"));
    RegisterViewlabel->setText(localizedString("quilm_id_sign_up_title", "REGISTER"));

    STap::add(
        *this, [](ui::View& v, ui::Point p) { static_cast<SRegisterView2&>(v).handleTapGestureRecognizer(p); },
        {emailErrorButton.get(), passwordErrorButton.get(), passwordTooltipButton.get()});
    for (auto& field : {emailTextField, passwordTextField})
        field->onReturn = [this](ui::TextField& f) { textFieldShouldReturn(f); };

    emailTextField->setFont("OpenSans", 16);
    passwordTextField->setFont("OpenSans", 16);
    for (auto& label : {screenNumberlabel, genderLabel, maleGenderLabel, femaleGenderLabel})
        label->setFont("OpenSans", label->fontSize());
    RegisterViewlabel->setFont("OpenSans-CondensedBold", RegisterViewlabel->fontSize());

    // The end pieces only frame the fields, so they take no touches of their own.
    for (auto& piece : {emailTextFieldLeft, emailTextFieldRight, passwordTextFieldLeft, passwordTextFieldRight})
        piece->setUserInteractionEnabled(false);
    emailRightPadding->setUserInteractionEnabled(false);
    passwordRightPadding->setUserInteractionEnabled(false);
    // The padding takes up the right end of the field, where typed text would otherwise run under
    // the icons.
    emailTextField->setRightView(emailRightPadding);
    passwordTextField->setRightView(passwordRightPadding);

    // The cast gives null when the label sits in some other kind of parent; the spacing is then
    // left as it is.
    if (auto* box = dynamic_cast<SHVBox*>(RegisterViewlabel->superview())) box->setSpacing(4);
    if (auto* box = dynamic_cast<SHVBox*>(femaleGenderLabel->superview())) box->setSpacing(8);

    emailErrorButton->setAction([this](ui::Button&) { toggleEmailErrorPopup(); });
    passwordErrorButton->setAction([this](ui::Button&) { togglePasswordErrorPopup(); });
    passwordTooltipButton->setAction([this](ui::Button&) { toggleTooltipPopup(); });

    emailErrorPopup = std::make_shared<SErrorPopup>();
    tooltipPopup = std::make_shared<SErrorPopup>();
    passwordErrorPopup = std::make_shared<SErrorPopup>();
    const std::pair<SErrorPopup*, std::string> texts[] = {
        {emailErrorPopup.get(), localizedString("quilm_id_validate_email_required", "Please enter your email address")},
        {tooltipPopup.get(), localizedString("quilm_id_password_help_text", "Password must contain at least 8 characters")},
        {passwordErrorPopup.get(), localizedString("quilm_id_validate_password_required", "Please enter a password")}};
    // The order must match texts, as one index pairs a bubble with its icon: 1 is the hint with
    // passwordTooltipButton.
    const ui::View* icons[] = {emailErrorButton.get(), passwordTooltipButton.get(), passwordErrorButton.get()};
    for (int i = 0; i < 3; ++i) {
        SErrorPopup& popup = *texts[i].first;
        // Hidden before it joins the view, so no bubble shows until asked for.
        popup.setHidden(true);
        // shared_from_this needs an object already owned by a shared_ptr, which make_shared above
        // provides; a popup held by value would throw here.
        addSubview(popup.shared_from_this());
        popup.setText(texts[i].second);
        popup.anchorToRect(icons[i]->frame());
    }

    registerButton->titleLabel().setFont("OpenSans-CondensedBold", registerButton->titleLabel().fontSize());
    SSkinnedTextField::skin(*emailTextFieldLeft, *emailTextField, *emailTextFieldRight, false);
    SSkinnedTextField::skin(*passwordTextFieldLeft, *passwordTextField, *passwordTextFieldRight, false);
    SUtils::centerFrameInView(*this);
}

void SRegisterView2::handleTapGestureRecognizer(ui::Point window) {
    lang::log::write("LoginUI", __FILE__, __func__, __LINE__, lang::log::LEVEL_DEBUG, "handleTapGestureRecognizer");
    // Closing first makes each toggle below an opening: a bubble already open is hidden here, then
    // shown again if its own icon was tapped, while a tap on another icon leaves only the new one.
    emailErrorPopup->setHidden(true);
    tooltipPopup->setHidden(true);
    passwordErrorPopup->setHidden(true);
    // A hidden icon is passed over, so tapping the place of an error icon that is not showing
    // opens nothing.
    if (STap::insideVisible(passwordTooltipButton.get(), window)) toggleTooltipPopup();
    if (STap::insideVisible(emailErrorButton.get(), window)) toggleEmailErrorPopup();
    if (STap::insideVisible(passwordErrorButton.get(), window)) togglePasswordErrorPopup();
    // Looks for the text field with the focus among the direct children only, and stops at the
    // first one found.
    for (const auto& sub : subviews())
        if (auto* field = dynamic_cast<ui::TextField*>(sub.get()); field && field->isFocused()) {
            field->resignFirstResponder();
            break;
        }
}

// With true, the error is the only one of the two password bubbles left open; with false, both are
// closed.
void SRegisterView2::setPasswordErrorVisible(bool visible) {
    tooltipPopup->setHidden(true);
    passwordErrorPopup->setHidden(!visible);
}

}  // namespace qcs
