/*
 * Builds the connection failure panel: the factory makes it from its interface file, and
 * awakeFromNib binds the back button and centres the frame.
 */
#include "cloud/loginui/SNetworkFailureView.h"

#include "cloud/loginui/SInterfaceFile.h"
#include "cloud/loginui/SUtils.h"

namespace qcs {

std::shared_ptr<SNetworkFailureView> SNetworkFailureView::networkFailureView() { return SInterfaceFile::make<SNetworkFailureView>("SNetworkFailureView"); }

void SNetworkFailureView::awakeFromNib() {
    backButton = SInterfaceFile::outlet<SImageButton>(*this, "backButton");
    SUtils::centerFrameInView(*this);
}

}  // namespace qcs
