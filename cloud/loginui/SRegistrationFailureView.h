#pragma once

#include <memory>

#include "cloud/loginui/ImageView.h"
#include "cloud/loginui/Label.h"
#include "cloud/loginui/SImageButton.h"

namespace qcs {

// The account was not created. Main thread only.
class SRegistrationFailureView : public ui::View {
public:
    static std::shared_ptr<SRegistrationFailureView> registrationFailureView();
    void awakeFromNib();

    std::shared_ptr<SImageButton> okButton;
    std::shared_ptr<ui::Label> mainLabel, cannotRegisterLabel;
};

}  // namespace qcs
