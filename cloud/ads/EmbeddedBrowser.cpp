#include "cloud/ads/EmbeddedBrowser.h"

#include <memory>
#include <utility>

#include "cloud/ads/HVTBrowserController.h"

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
    auto browser = std::make_shared<lang::Ptr<EmbeddedBrowser>>();
    return [browser](const std::string& url) {
        if (!*browser) *browser = new EmbeddedBrowser();
        (*browser)->load(url);
        (*browser)->present();
        return true;
    };
}

}  // namespace qcs::ads
