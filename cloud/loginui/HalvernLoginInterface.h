#pragma once

#include <memory>

#include "cloud/identity/LoginInterface.h"

namespace qcs {

namespace ui {
class Window;
}

class HalvernLoginUI;
class LoginServices;

// The login interface the account identity opens (loginWithUI): the login
// flow over the identity's providers, its views in the login window. The
// flow reports success with the account tokens and cancel through the
// identity's callbacks. Main thread only.
class HalvernLoginInterface : public LoginInterface {
public:
    HalvernLoginInterface(std::shared_ptr<LoginServices> services, const SuccessCallback& onSuccess,
                          const CancelCallback& onCancel, std::shared_ptr<ui::Window> window);
    ~HalvernLoginInterface() override;

    // SIGN_IN_VIEW the sign-in view, any other the registration's first step.
    void showView(int view) override;
    HalvernLoginUI& flow() const { return *m_flow; }

    // Registers this interface as the identity's (LoginInterface::setFactory)
    // and the interface's language as the one the account requests send
    // (setLoginLanguageSource). Once at start-up, main thread.
    static void install();
    // The window the views go into: the host's, which it draws over the game
    // and hands its touches and keys to. Until one is set, a window of the
    // screen's size is made on first use (headless runs draw it themselves).
    static void setWindow(std::shared_ptr<ui::Window> window);
    static std::shared_ptr<ui::Window> window();

private:
    std::unique_ptr<HalvernLoginUI> m_flow;
};

}  // namespace qcs
