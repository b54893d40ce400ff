#pragma once

#include <map>
#include <memory>
#include <string>

#include "cloud/ads/Manager.h"
#include "cloud/shelf/ShelfAdsManager.h"
#include "engine/lang/Ptr.h"

namespace qcs {
class Identity;
}

namespace quilmshelf {

// The shelf's ads manager: the cloud ads manager behind the shelf's own
// interface. Each placement's content reaches its shelf renderer unchanged.
// Main thread.
class ShelfAdsAdapter : public ShelfAdsManager {
public:
    // Throws qcs::CloudServiceException for a null identity.
    explicit ShelfAdsAdapter(const lang::Ptr<qcs::Identity>& identity,
                             qcs::ads::Manager::Options options = qcs::ads::Manager::Options());
    ~ShelfAdsAdapter() override;

    // What QuilmShelf::Options::createAdsManager wants.
    static lang::Ptr<ShelfAdsManager> create(qcs::Identity* identity);

    void addPlacement(const std::string& placement, ShelfRenderer* renderer) override;
    bool show(const std::string& placement) override;
    void hide(const std::string& placement) override;
    void trackEvent(const std::string& placement, int event, const std::string& id) override;

    qcs::ads::Manager& manager() { return *m_manager; }

private:
    class Forwarder;
    // The forwarders outlive the manager that calls them.
    std::map<std::string, std::unique_ptr<Forwarder>> m_forwarders;
    std::unique_ptr<qcs::ads::Manager> m_manager;
};

}  // namespace quilmshelf
