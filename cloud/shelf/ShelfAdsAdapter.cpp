/*
 * Bridges the shelf's ads interface to the cloud ads manager. Calls from the shelf go straight
 * down to the manager, while its callbacks come back through one forwarder per placement that has
 * a renderer. Placements must be added before their content can reach a renderer.
 */
#include "cloud/shelf/ShelfAdsAdapter.h"

#include <utility>

#include "cloud/ads/Renderer.h"
#include "cloud/core/Identity.h"
#include "cloud/shelf/Renderable.h"
#include "cloud/shelf/ShelfRenderer.h"

namespace quilmshelf {

class ShelfAdsAdapter::Forwarder final : public qcs::ads::Renderer {
public:
    explicit Forwarder(ShelfRenderer* renderer) : m_renderer(renderer) {}

    bool onRenderableReady(const std::string& placement, const qcs::ads::Renderable& renderable) override {
        // The two Renderable types are unrelated, so both strings are copied into a temporary that
        // dies when this call returns; the renderer's answer goes back to the manager.
        return m_renderer->onRenderableReady(placement, Renderable{renderable.contentType, renderable.content});
    }
    void onShow(const std::string& placement) override { m_renderer->onShow(placement); }
    void onHide(const std::string& placement) override { m_renderer->onHide(placement); }

private:
    // Not owned and never null, since addPlacement makes no forwarder for a null renderer; it must
    // outlive the manager's callbacks.
    ShelfRenderer* m_renderer;
};

ShelfAdsAdapter::ShelfAdsAdapter(const lang::Ptr<qcs::Identity>& identity, qcs::ads::Manager::Options options)
    : m_manager(std::make_unique<qcs::ads::Manager>(identity, std::move(options))) {}

ShelfAdsAdapter::~ShelfAdsAdapter() {
    // The manager goes first: no content reaches a forwarder after this.
    m_manager.reset();
}

lang::Ptr<ShelfAdsManager> ShelfAdsAdapter::create(qcs::Identity* identity) {
    return lang::Ptr<ShelfAdsManager>(new ShelfAdsAdapter(lang::Ptr<qcs::Identity>(identity)));
}

void ShelfAdsAdapter::addPlacement(const std::string& placement, ShelfRenderer* renderer) {
    // The manager ignores a name it knows; so does the adapter (the first
    // renderer stays).
    if (placement.empty() || m_manager->getAd(placement) != nullptr) return;
    qcs::ads::Renderer* forwarder = nullptr;
    if (renderer != nullptr) {
        auto made = std::make_unique<Forwarder>(renderer);
        forwarder = made.get();
        // Moving the unique_ptr leaves the object where it is, so the raw pointer taken above
        // stays valid while the map owns it.
        m_forwarders.emplace(placement, std::move(made));
    }
    // Without a renderer the placement is still registered, with a null forwarder.
    m_manager->addPlacement(placement, forwarder);
}

bool ShelfAdsAdapter::show(const std::string& placement) {
    return m_manager->show(placement);
}

void ShelfAdsAdapter::hide(const std::string& placement) {
    m_manager->hide(placement);
}

void ShelfAdsAdapter::trackEvent(const std::string& placement, int event, const std::string& id) {
    m_manager->trackEvent(placement, event, id);
}

}  // namespace quilmshelf
