#pragma once

#include <functional>
#include <memory>

namespace qcs {

class HalvernLoginUI;

// The boundary between the login flow controller (HalvernLoginUI), which
// decides what to show, and the platform's screens. Each operation goes to
// the platform implementation unchanged; the screens send the player's
// actions to the listener. Main thread only; it takes no lock.
class LoginUIProvider {
public:
    // The platform's screens. The login interface module supplies them
    // through setImplFactory; without one the provider has no screens and
    // its operations do nothing.
    class Impl {
    public:
        virtual ~Impl() = default;
        virtual void showView(int view) = 0;
        virtual void hideView() = 0;
        // At the field the code concerns; codes without a field are ignored.
        virtual void showError(int code, int detail) = 0;
    };
    using ImplFactory = std::function<std::unique_ptr<Impl>(HalvernLoginUI* listener)>;

    // The screens made by the installed factory, handed the listener.
    explicit LoginUIProvider(HalvernLoginUI* listener);
    LoginUIProvider(HalvernLoginUI* listener, const ImplFactory& factory);
    // Deletes the screens, which then send nothing more to the listener.
    virtual ~LoginUIProvider();
    LoginUIProvider(const LoginUIProvider&) = delete;
    LoginUIProvider& operator=(const LoginUIProvider&) = delete;

    virtual void showView(int view);
    // The same as showView on this platform.
    virtual void refreshView(int view);
    virtual void hideView();
    virtual void showError(int code, int detail);
    // These screens do not show the fields' validity: nothing happens.
    virtual void setEmailValid(bool valid);
    virtual void setPasswordValid(bool valid);

    HalvernLoginUI* getListener() const { return m_listener; }

    // The factory the one-argument constructor uses; an empty one removes it.
    static void setImplFactory(ImplFactory factory);

private:
    HalvernLoginUI* m_listener;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace qcs
