#pragma once

#include <memory>

#include "cloud/loginui/ImageView.h"
#include "cloud/loginui/Label.h"
#include "cloud/loginui/SImageButton.h"

namespace qcs {

// Registration succeeded; a verification e-mail has been sent to the
// address the controller fills in. Main thread only.
class SThanksForRegisteringView : public ui::View {
public:
    static std::shared_ptr<SThanksForRegisteringView> thanksForRegisteringView();
    void awakeFromNib();

    std::shared_ptr<SImageButton> okButton;
    std::shared_ptr<ui::Label> registrationEmail, emailSentLabel, pleaseActivateLabel, ThanksForRegisteringLabel;
};

}  // namespace qcs
