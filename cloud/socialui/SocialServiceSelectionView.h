#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/loginui/View.h"
#include "cloud/social/SocialServiceManager.h"
#include "cloud/socialui/ServiceSelectionButton.h"

namespace social {

// The sharing dialog's row of network buttons: Facebook, Twitter and Sina
// Weibo, those of them the manager has, side by side. A button logs its
// network out when it is logged in, else in: with the system's account
// choice where the network has several accounts, and an alert where there
// is no account or access is refused (through pf::AlertPresenter). Logins
// report to the buttons only through the services' notifications. Main
// thread only.
class SocialServiceSelectionView : public qcs::ui::View {
public:
    // The manager must outlive the row.
    SocialServiceSelectionView(const qcs::ui::Rect& frame, SocialServiceManager& manager);

    // Button i of h by h: x (h + serviceButtonInsetRight) * i, y 0.
    static qcs::ui::Rect frameForButtonAtIndex(int index, qcs::ui::Size size);
    std::shared_ptr<ServiceSelectionButton> createButtonForService(const std::string& serviceName,
                                                                   const std::string& title,
                                                                   const qcs::ui::Rect& frame);
    const std::vector<std::shared_ptr<ServiceSelectionButton>>& serviceButtons() const { return m_serviceButtons; }
    // The names of the selected (logged-in) buttons, in the row's order.
    std::vector<std::string> selectedServices() const;
    bool isAnyServiceSelected() const;
    const std::optional<std::string>& selectedServiceName() const { return m_selectedServiceName; }

    void onControlPressed(qcs::ui::Button& sender);
    void loginService(const std::shared_ptr<BaseSocialService>& service, ServiceSelectionButton& button);
    // The account sheet's answer: the pressed button's index and the
    // sheet's cancel index (-1 when it has no cancel button).
    void accountSheetAnswered(int buttonIndex, int cancelIndex);

private:
    SocialServiceManager& m_manager;
    std::vector<std::shared_ptr<ServiceSelectionButton>> m_serviceButtons;
    std::optional<std::string> m_selectedServiceName;
};

}  // namespace social
