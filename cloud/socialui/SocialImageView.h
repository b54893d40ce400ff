#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cloud/loginui/View.h"

namespace qcs::ui {
class PixelImage;
}

namespace social {

// The sharing card's picture of the item, loaded from its address: a white
// border of 2 points frames the empty area until the picture arrives, then
// the picture fills the view without it. The download runs on a worker
// (http and https only, 10 s at most, MAX_BYTES at most) and its result
// reaches the view on the main thread, only while the view lives and only
// for the address it was last given. A failed load keeps the empty framed
// area. Main thread only.
class SocialImageView : public qcs::ui::View {
public:
    static constexpr int TIMEOUT_MS = 10000;
    static constexpr uint64_t MAX_BYTES = uint64_t(8) << 20;

    explicit SocialImageView(const qcs::ui::Rect& frame);
    ~SocialImageView() override;

    void setImageURL(const std::string& url);
    const std::shared_ptr<qcs::ui::PixelImage>& image() const { return m_image; }
    float borderWidth() const { return m_borderWidth; }
    // Whether a load is under way.
    bool isLoading() const { return m_loading; }

    void drawRect(qcs::ui::Painter& painter, qcs::ui::Point origin) override;

private:
    void finished(uint64_t generation, const std::string& bytes);
    void failed(uint64_t generation);
    void cleanupImageData() { m_loading = false; }

    std::shared_ptr<qcs::ui::PixelImage> m_image;
    float m_borderWidth = 2;
    bool m_loading = false;
    uint64_t m_generation = 0;
};

}  // namespace social
