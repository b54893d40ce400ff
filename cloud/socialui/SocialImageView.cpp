/*
 * Loads a picture over HTTP on a detached worker thread and paints it, or a white frame as long as
 * none has arrived. Each load gets a number, which travels with the worker's result back through
 * the main queue. There finished or failed acts only if that number is still the latest, so a slow
 * answer for an earlier address can't replace a newer one.
 */
#include "cloud/socialui/SocialImageView.h"

#include <thread>

#include "cloud/loginui/Painter.h"
#include "cloud/loginui/PixelImage.h"
#include "cloud/social/MainQueue.h"
#include "cloud/social/SocialLog.h"
#include "engine/net/HttpRequest.h"

namespace social {

SocialImageView::SocialImageView(const qcs::ui::Rect& frame) : qcs::ui::View(frame) {}

SocialImageView::~SocialImageView() = default;

void SocialImageView::setImageURL(const std::string& url) {
    // Raising the count makes every load still under way stale. The present picture stays until a
    // new one decodes.
    const uint64_t generation = ++m_generation;
    m_loading = true;
    // The worker holds the address and a weak reference only; the view is
    // touched on the main thread alone.
    std::weak_ptr<View> weak = weak_from_this();
    auto run = [url, weak, generation] {
        bool ok = false;
        std::string bytes;
        try {
            lang::Ptr<net::HttpRequest> request(new net::HttpRequest());
            request->setTimeout(TIMEOUT_MS);
            request->setMaxBodySize(MAX_BYTES);
            net::HttpResponse response = request->executeGet(url);
            ok = response.status >= 200 && response.status < 300;
            if (ok) bytes = std::move(response.body);
        } catch (const std::exception& e) {
            SOCIAL_LOG("Social", lang::log::LEVEL_WARNING, "The item's image did not load: %s", e.what());
        }
        dispatchToMain([weak, generation, ok, bytes = std::move(bytes)] {
            auto view = std::static_pointer_cast<SocialImageView>(weak.lock());
            if (!view) return;
            if (ok)
                view->finished(generation, bytes);
            else
                view->failed(generation);
        });
    };
    // Starting a thread can throw when the system has none to give. No worker will then report
    // back, so the load is ended here, or isLoading() would stay true.
    try {
        std::thread(run).detach();
    } catch (const std::exception& e) {
        SOCIAL_LOG("Social", lang::log::LEVEL_WARNING, "The item's image did not load: %s", e.what());
        failed(generation);
    }
}

void SocialImageView::finished(uint64_t generation, const std::string& bytes) {
    if (generation != m_generation) return;
    // Done before the decoding, so that the loading state also ends for bytes that are no picture.
    cleanupImageData();
    std::shared_ptr<qcs::ui::PixelImage> image = qcs::ui::PixelImage::decode(bytes);
    // Bytes that are no picture are a failed load: the frame stays.
    if (!image) return;
    m_image = std::move(image);
    m_borderWidth = 0;
}

void SocialImageView::failed(uint64_t generation) {
    if (generation != m_generation) return;
    cleanupImageData();
}

void SocialImageView::drawRect(qcs::ui::Painter& painter, qcs::ui::Point origin) {
    const float w = frame().width, h = frame().height;
    if (m_image) m_image->draw(painter, {origin.x, origin.y, w, h});
    if (m_borderWidth > 0) {
        const float b = m_borderWidth;
        const uint32_t white = 0xFFFFFFFFu;
        painter.fillRect(white, {origin.x, origin.y, w, b});
        painter.fillRect(white, {origin.x, origin.y + h - b, w, b});
        // The sides run between the top and bottom strips, so no corner is painted twice: at 90 by
        // 152 with a border of 2, each side is 2 by 148.
        painter.fillRect(white, {origin.x, origin.y + b, b, h - 2 * b});
        painter.fillRect(white, {origin.x + w - b, origin.y + b, b, h - 2 * b});
    }
}

}  // namespace social
