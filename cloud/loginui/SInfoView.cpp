/*
 * Builds a help page from its interface file and fits its label and frame once the outlets are
 * bound.
 */
#include "cloud/loginui/SInfoView.h"

#include "cloud/loginui/SFit.h"
#include "cloud/loginui/SInterfaceFile.h"
#include "cloud/loginui/SUtils.h"

namespace qcs {

std::shared_ptr<SInfoView> SInfoView::infoView() { return SInterfaceFile::make<SInfoView>("SInfoView"); }

void SInfoView::awakeFromNib() {
    // A missing outlet throws, which lets make turn to the built-in arrangement.
    nextButton = SInterfaceFile::outlet<SImageButton>(*this, "nextButton");
    label = SInterfaceFile::outlet<ui::Label>(*this, "label");
    imageView = SInterfaceFile::outlet<ui::ImageView>(*this, "imageView");

    label->setFont("OpenSans", label->fontSize());
    SFit::shrinkToFit(*label);
    SUtils::centerFrameInView(*this);
}

}  // namespace qcs
