#pragma once

#include <memory>

#include "cloud/loginui/ImageView.h"
#include "cloud/loginui/Label.h"
#include "cloud/loginui/SImageButton.h"

namespace qcs {

// Tells that the password reset e-mail has been sent. Main thread only.
class SPasswordResetConfirmationView : public ui::View {
public:
    static std::shared_ptr<SPasswordResetConfirmationView> passwordResetConfirmationView();
    void awakeFromNib();

    std::shared_ptr<SImageButton> okButton;
    std::shared_ptr<ui::Label> mainLabel, infoLabel;
};

}  // namespace qcs
