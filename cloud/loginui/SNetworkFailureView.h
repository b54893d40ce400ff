#pragma once

#include <memory>

#include "cloud/loginui/ImageView.h"
#include "cloud/loginui/Label.h"
#include "cloud/loginui/SImageButton.h"

namespace qcs {

// The service could not be reached; its texts are the interface file's. Main thread only.
class SNetworkFailureView : public ui::View {
public:
    static std::shared_ptr<SNetworkFailureView> networkFailureView();
    void awakeFromNib();

    std::shared_ptr<SImageButton> backButton;
};

}  // namespace qcs
