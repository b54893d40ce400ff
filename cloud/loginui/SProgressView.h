#pragma once

#include <memory>

#include "cloud/loginui/ImageView.h"

namespace qcs {

// The busy indicator while a request runs: six dots played over 0.6 s,
// again and again, from creation on. Main thread only.
class SProgressView : public ui::View {
public:
    static constexpr float ANIMATION_DURATION = 0.6f;

    static std::shared_ptr<SProgressView> progressView();
    void awakeFromNib();

    std::shared_ptr<ui::ImageView> progressImageView;
};

}  // namespace qcs
