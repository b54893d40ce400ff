#pragma once

#include <memory>

#include "cloud/loginui/LoginUIProvider.h"

namespace qcs {

namespace ui {
class Window;
}

class HalvernLoginUIImplWrapper;

// The bridge from the login flow to the views: turns the flow's view
// numbers and field errors into the view controller's operations. It makes
// the controller with the flow as its listener; its end detaches the
// listener and releases the controller, which hides what it showed.
// hideView (the flow closing the interface) also wipes the kept password.
// Main thread only.
class HalvernLoginUIProvider : public LoginUIProvider {
public:
    HalvernLoginUIProvider(HalvernViewEventListener& listener, std::shared_ptr<ui::Window> window);
    ~HalvernLoginUIProvider() override;

    // Every view but Register, 4 and NoNetworkConnectivity hides the shown
    // one first; NoNetworkConnectivity decides itself; numbers above 14 and
    // Register and 4 do nothing.
    void showView(LoginView view) override;
    void refreshView(LoginView view) override { showView(view); }
    void hideView() override;
    // Fields 15, 16, 18: the e-mail error with the reason; 12, 13: the date
    // error; 17, 19: the password error (whose text the pressed button
    // decides); every other field (14 and 23 among them) changes nothing.
    void showError(int field, int reason) override;
    // The views do not show the verdicts themselves.
    void emailValidated(bool) override {}
    void passwordValidated(bool) override {}

    HalvernLoginUIImplWrapper& controller() const { return *m_controller; }

private:
    std::shared_ptr<HalvernLoginUIImplWrapper> m_controller;
};

}  // namespace qcs
