#pragma once

#include <memory>

#include "cloud/loginui/ImageView.h"
#include "cloud/loginui/Label.h"
#include "cloud/loginui/SImageButton.h"

namespace qcs {

// The account exists but its address is not verified yet; a new
// verification e-mail has been sent to the address the controller fills in. Main thread only.
class SAccountNotVerifiedView : public ui::View {
public:
    static std::shared_ptr<SAccountNotVerifiedView> accountNotVerifiedView();
    void awakeFromNib();

    std::shared_ptr<SImageButton> okButton;
    std::shared_ptr<ui::Label> verificationEmail, PleaseActivateLabel, mainLabel, verificationEmailSent;
};

}  // namespace qcs
