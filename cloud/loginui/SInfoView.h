#pragma once

#include <memory>

#include "cloud/loginui/ImageView.h"
#include "cloud/loginui/Label.h"
#include "cloud/loginui/SImageButton.h"

namespace qcs {

// One help page: a picture and a text the controller gives, and the next
// button. Main thread only.
class SInfoView : public ui::View {
public:
    static std::shared_ptr<SInfoView> infoView();
    void awakeFromNib();

    std::shared_ptr<SImageButton> nextButton;
    std::shared_ptr<ui::Label> label;
    std::shared_ptr<ui::ImageView> imageView;
};

}  // namespace qcs
