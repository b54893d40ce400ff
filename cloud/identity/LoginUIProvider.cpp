/*
 * Passes the login flow's display operations on to platform screens, which a factory makes once,
 * in the constructor. With an empty factory, or one that returns null, m_impl stays null and the
 * operations do nothing. Only the shared factory slot is locked.
 */
#include "cloud/identity/LoginUIProvider.h"

#include <mutex>
#include <utility>

namespace qcs {

namespace {

std::mutex& factoryLock() {
    static std::mutex lock;
    return lock;
}

LoginUIProvider::ImplFactory& installedFactory() {
    static LoginUIProvider::ImplFactory factory;
    return factory;
}

LoginUIProvider::ImplFactory currentFactory() {
    std::lock_guard<std::mutex> lock(factoryLock());
    return installedFactory();
}

}  // namespace

// currentFactory hands over a copy, so the factory runs after the lock is released and may itself
// call setImplFactory.
LoginUIProvider::LoginUIProvider(HalvernLoginUI* listener) : LoginUIProvider(listener, currentFactory()) {}

LoginUIProvider::LoginUIProvider(HalvernLoginUI* listener, const ImplFactory& factory)
    : m_listener(listener), m_impl(factory ? factory(listener) : nullptr) {}

LoginUIProvider::~LoginUIProvider() = default;

void LoginUIProvider::showView(int view) {
    if (m_impl) m_impl->showView(view);
}

void LoginUIProvider::refreshView(int view) {
    showView(view);
}

void LoginUIProvider::hideView() {
    if (m_impl) m_impl->hideView();
}

void LoginUIProvider::showError(int code, int detail) {
    if (m_impl) m_impl->showError(code, detail);
}

void LoginUIProvider::setEmailValid(bool) {}

void LoginUIProvider::setPasswordValid(bool) {}

// Reaches only providers constructed afterwards; existing ones keep the screens they were made
// with.
void LoginUIProvider::setImplFactory(ImplFactory factory) {
    std::lock_guard<std::mutex> lock(factoryLock());
    installedFactory() = std::move(factory);
}

}  // namespace qcs
