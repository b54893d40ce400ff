/*
 * Keeps a network button's icon in step with the login state of its service. The constructor
 * builds the icon and shows the first state, then registers one callback for both the login and
 * the logout notification. Each run of updateButton looks the service up afresh, so no login state
 * is carried over from an earlier call. The destructor ends both registrations.
 */
#include "cloud/socialui/ServiceSelectionButton.h"

#include <algorithm>
#include <cctype>

#include "cloud/social/BaseSocialService.h"
#include "cloud/social/SocialLog.h"
#include "cloud/social/SocialNotificationCenter.h"
#include "cloud/social/SocialServiceUtils.h"

namespace social {

ServiceSelectionButton::ServiceSelectionButton(const qcs::ui::Rect& frame, const std::string& serviceName,
                                               const std::string& /*title*/, SocialServiceManager& manager)
    : ServiceButton(frame, serviceName), m_manager(manager) {
    const float h = frame.height;
    m_serviceIcon = std::make_shared<qcs::ui::ImageView>(qcs::ui::Rect{0, 0, h, h});
    m_serviceIcon->setUserInteractionEnabled(false);
    addSubview(m_serviceIcon);
    updateButton();
    // Only this button's service: the notifications of the others pass by.
    const BaseSocialService* own = m_manager.socialServiceForName(serviceName).get();
    // The pointer serves only as an identity to compare with the sender and is never dereferenced.
    auto follow = [this, own](const SocialNotificationCenter::Notification& n) {
        if (n.object == own) updateButton();
    };
    SocialNotificationCenter& center = SocialNotificationCenter::defaultCenter();
    m_loggedOut = center.addObserver(SOCIAL_SERVICE_LOGGED_OUT_NOTIFICATION, follow);
    m_loggedIn = center.addObserver(SOCIAL_SERVICE_LOGGED_IN_NOTIFICATION, follow);
}

ServiceSelectionButton::~ServiceSelectionButton() {
    // Both callbacks capture this, so they must be unregistered before the button is gone.
    SocialNotificationCenter& center = SocialNotificationCenter::defaultCenter();
    center.removeObserver(m_loggedIn);
    center.removeObserver(m_loggedOut);
}

void ServiceSelectionButton::updateButton() {
    std::shared_ptr<BaseSocialService> service = m_manager.socialServiceForName(serviceName());
    std::string icon = serviceName();
    // The unsigned char parameter matters: tolower is undefined for negative char values. A
    // service "Abc" gives "abc" while logged in and "abc_disabled" otherwise.
    std::transform(icon.begin(), icon.end(), icon.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // A name the manager does not know counts as logged off.
    const bool loggedIn = service && service->isLoggedIn();
    SOCIAL_LOG("Social", lang::log::LEVEL_DEBUG, "updateButtonforService: %s %s", serviceName().c_str(),
               loggedIn ? "logged in" : "logged off");
    m_serviceIcon->setImageName(SocialServiceUtils::getImagePath(loggedIn ? icon : icon + "_disabled"));
    m_selected = loggedIn;
}

}  // namespace social
