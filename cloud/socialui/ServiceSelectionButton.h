#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cloud/loginui/ImageView.h"
#include "cloud/social/SocialServiceManager.h"
#include "cloud/socialui/ServiceButton.h"

namespace social {

// A network's button in the sharing dialog: its icon in colour while the
// player is logged in to the network (the button is then selected), grey
// otherwise. It follows the service's logged-in and logged-out
// notifications for as long as it lives. Main thread only.
class ServiceSelectionButton : public ServiceButton {
public:
    // The title is not shown. The manager must outlive the button.
    ServiceSelectionButton(const qcs::ui::Rect& frame, const std::string& serviceName, const std::string& title,
                           SocialServiceManager& manager);
    ~ServiceSelectionButton() override;

    bool isSelected() const { return m_selected; }
    qcs::ui::ImageView& serviceIcon() const { return *m_serviceIcon; }
    // Looks the service up and shows whether it is logged in.
    void updateButton();

private:
    SocialServiceManager& m_manager;
    std::shared_ptr<qcs::ui::ImageView> m_serviceIcon;
    bool m_selected = false;
    uint64_t m_loggedIn = 0, m_loggedOut = 0;
};

}  // namespace social
