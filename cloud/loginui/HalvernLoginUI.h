#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cloud/identity/Tokens.h"
#include "cloud/loginui/HalvernViewEventListener.h"
#include "cloud/loginui/LoginServices.h"
#include "cloud/loginui/LoginUIProvider.h"

namespace qcs {

class RequestQueue;

// Drives the account interface: sign-in, the two registration steps, the
// upgrade of a guest account, the password reset, the help pages and the
// status views. It decides which view shows, checks what the views hand it,
// runs each server request on its worker and maps failures to views and
// field errors. Everything but the requests runs on the main thread.
//
// The flow may be destroyed at any time on the main thread: results of
// requests still running are then dropped, never delivered to a freed flow,
// and requests not yet started are not sent. Requests run one at a time in
// the order made. Tokens travel by value in the posted results.
class HalvernLoginUI : public HalvernViewEventListener {
public:
    struct Date {
        int year = 0;
        int month = 0;  // 1 to 12
        int day = 0;    // 1 to 31
    };
    using SuccessCallback = std::function<void(const Tokens&)>;
    using CancelCallback = std::function<void()>;
    using ProviderFactory = std::function<std::unique_ptr<LoginUIProvider>(HalvernViewEventListener&)>;
    using Today = std::function<Date()>;

    // The provider is made at once with this flow as its listener. The base
    // and current view are view (Register read as Register1). today gives
    // the local date the age is checked against (empty: the device's).
    HalvernLoginUI(std::shared_ptr<LoginServices> services, SuccessCallback onSuccess, CancelCallback onCancel,
                   int view, const ProviderFactory& makeProvider, Today today = {});
    // Hides the views (through the provider's destructor) and drops every
    // result still to come.
    ~HalvernLoginUI() override;
    HalvernLoginUI(const HalvernLoginUI&) = delete;
    HalvernLoginUI& operator=(const HalvernLoginUI&) = delete;

    void handleButtonPressed(int button) override;
    void handleLogin(const std::string& email, const std::string& password) override;
    void handleBirthday(int day, int month, int year) override;
    void handleRegister(const std::string& email, const std::string& password, int day, int month, int year,
                        const std::string& gender) override;
    void handleRequestNewPassword(const std::string& email) override;
    void isPasswordMatchSpecification(const std::string& password) override;
    void isEmailMatchSpecification(const std::string& email) override;
    void handleClose() override;
    void showView(LoginView view) override;
    void cancel() override;
    void handleBack() override;

    int baseView() const { return m_baseView; }
    int currentView() const { return m_currentView; }
    int loginError() const { return m_loginError; }
    int registerError() const { return m_registerError; }
    const std::optional<Tokens>& tokens() const { return m_tokens; }
    LoginUIProvider& provider() const { return *m_provider; }

    // One flag for the process: false once a birthday under 13 was entered or
    // the server refused a registration with 451; nothing sets it back while
    // the process lives (but tests).
    static bool isRegistrationAllowed();
    static void allowRegistrationForTests();

    // The birthday as the server takes it: "1990-5-7".
    static std::string birthdayText(int day, int month, int year);
    static bool isValidDate(int day, int month, int year);
    // From the 13th birthday on, by the local date today.
    static bool isOldEnough(int day, int month, int year, const Date& today);
    // The device's local date now.
    static Date localToday();

private:
    struct Life {
        HalvernLoginUI* flow;
    };
    using Result = std::function<void(HalvernLoginUI&)>;

    void success();
    void onNetworkError();
    void onRegisterFailure();
    bool isGuestAccount();
    void onLoginFailure();
    void onEmailChecked(int result);

    // Runs request on the worker; what it posts through deliver reaches this
    // flow on the main thread only while the flow lives.
    void startRequest(std::function<void(const std::function<void(Result)>& deliver)> request);

    std::shared_ptr<LoginServices> m_services;
    SuccessCallback m_onSuccess;
    CancelCallback m_onCancel;
    Today m_today;
    std::unique_ptr<LoginUIProvider> m_provider;
    int m_baseView = SignIn;
    int m_currentView = SignIn;
    std::optional<Tokens> m_tokens;
    int m_registerError = 0;
    int m_loginError = 0;
    std::shared_ptr<Life> m_life;
    std::shared_ptr<RequestQueue> m_requests;
};

}  // namespace qcs
