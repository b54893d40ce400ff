/*
 * Connects the login flow with the identity and the window. install() registers a factory, and
 * each interface it makes builds a flow over the identity's services whose views go into the
 * shared window. That window is the one set by the host, or else one made on first use.
 */
#include "cloud/loginui/HalvernLoginInterface.h"

#include "cloud/identity/HalvernIdentityImpl.h"
#include "cloud/identity/LoginLanguage.h"
#include "cloud/loginui/HalvernLoginUI.h"
#include "cloud/loginui/HalvernLoginUIProvider.h"
#include "cloud/loginui/IdentityLoginServices.h"
#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/Screen.h"
#include "cloud/loginui/Window.h"

namespace qcs {
namespace {

std::shared_ptr<ui::Window>& installedWindow() {
    static std::shared_ptr<ui::Window> window;  // main thread only
    return window;
}

}  // namespace

HalvernLoginInterface::HalvernLoginInterface(std::shared_ptr<LoginServices> services, const SuccessCallback& onSuccess,
                                             const CancelCallback& onCancel, std::shared_ptr<ui::Window> window) {
    m_flow = std::make_unique<HalvernLoginUI>(
        std::move(services), onSuccess, onCancel, SignIn,
        [window = std::move(window)](HalvernViewEventListener& listener) {
            // The factory lambda holds the window, so the provider gets the one chosen at
            // construction even if setWindow() is called later.
            return std::make_unique<HalvernLoginUIProvider>(listener, window);
        });
}

HalvernLoginInterface::~HalvernLoginInterface() = default;

void HalvernLoginInterface::showView(int view) {
    m_flow->showView(view == SIGN_IN_VIEW ? qcs::SignIn : qcs::Register);
}

void HalvernLoginInterface::install() {
    LoginInterface::setFactory([](HalvernIdentity::Impl& identity, const SuccessCallback& onSuccess,
                                  const CancelCallback& onCancel) -> std::unique_ptr<LoginInterface> {
        // The identity owns the interface: its link, not a count, or the two
        // would hold each other.
        lang::Ptr<IdentityLevel1> device(identity.getIdentityLevel1());
        // window() is asked each time an interface is made, not at install(), so a window the host
        // sets after start-up is still used.
        return std::make_unique<HalvernLoginInterface>(std::make_shared<IdentityLoginServices>(identity.link(), device),
                                                       onSuccess, onCancel, window());
    });
    setLoginLanguageSource(&getLoginUILanguage);
}

// Setting null makes the next call of window() create a new one.
void HalvernLoginInterface::setWindow(std::shared_ptr<ui::Window> window) { installedWindow() = std::move(window); }

std::shared_ptr<ui::Window> HalvernLoginInterface::window() {
    if (!installedWindow()) {
        const ui::Screen& screen = ui::Screen::current();
        // The size is read from the screen once, at this moment, and the window is then kept.
        installedWindow() = std::make_shared<ui::Window>(ui::Rect{0, 0, screen.width, screen.height});
    }
    return installedWindow();
}

}  // namespace qcs
