/*
 * Builds the busy indicator and starts its animation as part of the setup, so showing it needs no
 * separate start call.
 */
#include "cloud/loginui/SProgressView.h"

#include "cloud/loginui/SInterfaceFile.h"
#include "cloud/loginui/SUtils.h"

namespace qcs {

std::shared_ptr<SProgressView> SProgressView::progressView() {
    return SInterfaceFile::make<SProgressView>("SProgressView");
}

void SProgressView::awakeFromNib() {
    progressImageView = SInterfaceFile::outlet<ui::ImageView>(*this, "progressImageView");
    SUtils::centerFrameInView(*this);
    std::vector<std::string> frames;
    // The names run from dot-1 to dot-6; at 0.6 s for the set, each image shows for about 0.1 s.
    for (int i = 1; i <= 6; ++i) frames.push_back(SUtils::pathToImage() + "dot-" + std::to_string(i));
    progressImageView->setAnimationImages(frames);
    progressImageView->setAnimationDuration(ANIMATION_DURATION);
    progressImageView->startAnimating();
}

}  // namespace qcs
