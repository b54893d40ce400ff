/*
 * Wraps one browser controller for the ads and offers opener(), a callable that makes the browser
 * at the first link and reuses it afterwards.
 */
#include "cloud/ads/EmbeddedBrowser.h"

#include <memory>
#include <utility>

#include "cloud/ads/HVTBrowserController.h"
#include "engine/lang/Log.h"

namespace qcs::ads {

EmbeddedBrowser::EmbeddedBrowser(std::function<void()> onHidden)
    : m_controller(new HVTBrowserController(std::move(onHidden))) {}

EmbeddedBrowser::~EmbeddedBrowser() = default;

void EmbeddedBrowser::load(const std::string& url) {
    m_controller->load(url);
}

void EmbeddedBrowser::present() {
    m_controller->present();
}

std::function<bool(const std::string&)> EmbeddedBrowser::opener() {
    // Copies of the returned function share this holder, and with it one browser.
    auto browser = std::make_shared<lang::Ptr<EmbeddedBrowser>>();
    return [browser](const std::string& url) {
        try {
            // When the constructor throws, the holder stays null, so the next link tries again.
            if (!*browser) *browser = new EmbeddedBrowser();
        } catch (const std::exception& e) {
            // No page without the host (a tool, a test): the link opens outside.
            lang::log::write("Ads/EmbeddedBrowser", __FILE__, "opener", __LINE__, lang::log::LEVEL_WARNING,
                             "No in-app browser: %s", e.what());
            return false;
        }
        (*browser)->load(url);
        (*browser)->present();
        return true;
    };
}

}  // namespace qcs::ads
