/*
 * Runs the login, registration and password reset as a state machine over numbered views. Button,
 * back and form events arrive on the main thread and act according to m_currentView. Work for the
 * cloud goes through startRequest() to the request queue, and its result is posted back to the
 * main thread, where it runs only if the flow still exists. The result then picks the next view
 * and the field error to show. m_baseView remembers whether sign-in or registration is the place
 * to return to.
 */
#include "cloud/loginui/HalvernLoginUI.h"

#include <ctime>
#include <exception>
#include <map>
#include <utility>

#include "cloud/core/CloudServiceException.h"
#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/RequestQueue.h"
#include "engine/lang/Analytics.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Events.h"
#include "engine/lang/event/Queue.h"

namespace qcs {
namespace {

constexpr const char* TAG = "LoginUI";
// Shared by all flows of the process. A date of birth under the age limit or an answer of 451
// clears it, and then no new flow can register either; only allowRegistrationForTests() sets it
// again.
bool g_registrationAllowed = true;  // main thread only

// Runs fn on the main thread in the next frame, in posting order.
void postToMainThread(std::function<void()> fn) {
    lang::event::post(lang::event::CALL_FUNCTION, lang::event::Function(std::move(fn)));
}

using Field = LoginUIProvider::ErrorField;
using Reason = LoginUIProvider::ErrorReason;

void logUserAction(const std::string& message) {
    lang::analytics::log("IDEvent", {{"Type", "UserAction"}, {"Message", message}});
}

// Inside a request's catch: logs "<what> failed: <code>" and gives the code
// (-1 without an answer, and for anything that is not a cloud failure). A
// cloud failure's text is the server's answer, which may hold anything the
// account sent or got: only its code and the failure's kind are logged. An
// answer of 400 to 499 refuses what the player entered (a wrong password,
// an address already registered), which the view then says: a status line,
// not an error; no answer is a warning, a failure of the cloud an error.
int loggedFailure(const char* what) {
    int code = -1;
    const char* kind = "no cloud answer";
    lang::log::Level level = lang::log::LEVEL_WARNING;
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const CloudServiceException& e) {
        code = e.getErrorCode();
        if (code >= 400 && code < 500) {
            kind = "refused by the cloud";
            level = lang::log::LEVEL_INFO;
        } else if (code >= 0) {
            // Takes every other code from 0 up, so an unexpected 202 is logged as a cloud failure
            // just like a 503.
            kind = "cloud failure";
            level = lang::log::LEVEL_ERROR;
        }
    } catch (...) {
    }
    lang::log::write(TAG, __FILE__, __func__, __LINE__, level, "%s failed: %d (%s)", what, code, kind);
    return code;
}

}  // namespace

HalvernLoginUI::HalvernLoginUI(std::shared_ptr<LoginServices> services, SuccessCallback onSuccess,
                               CancelCallback onCancel, int view, const ProviderFactory& makeProvider, Today today)
    : m_services(std::move(services)),
      m_onSuccess(std::move(onSuccess)),
      m_onCancel(std::move(onCancel)),
      m_today(today ? std::move(today) : Today(&HalvernLoginUI::localToday)),
      m_life(std::make_shared<Life>(Life{this})),
      m_requests(RequestQueue::create()) {
    // Register is only a way of asking for the first step, so it is stored as Register1. Nothing
    // is shown yet: showView() has to be called for that.
    m_baseView = m_currentView = view == Register ? Register1 : view;
    // Made last, so the factory is handed a flow whose other members are set. m_provider is still
    // null while it runs, so it must not call handlers that use the provider.
    m_provider = makeProvider(*this);
}

HalvernLoginUI::~HalvernLoginUI() {
    m_requests->close();
    // From here on the weak references held by deliveries no longer lock, so results already
    // posted, or posted later by a request still running, do nothing.
    m_life.reset();
    m_provider.reset();
}

bool HalvernLoginUI::isRegistrationAllowed() { return g_registrationAllowed; }
void HalvernLoginUI::allowRegistrationForTests() { g_registrationAllowed = true; }

// The request must not touch the flow: it gets only deliver, which it may call from a worker. What
// it passes to deliver receives the flow as its argument, on the main thread.
void HalvernLoginUI::startRequest(std::function<void(const std::function<void(Result)>& deliver)> request) {
    std::weak_ptr<Life> life = m_life;
    auto deliver = [life](Result result) {
        postToMainThread([life, result = std::move(result)] {
            // Main thread: the flow is destroyed there too, so what the
            // weak reference says holds for the whole call.
            if (std::shared_ptr<Life> alive = life.lock()) result(*alive->flow);
        });
    };
    if (!m_requests->enqueue([request = std::move(request), deliver] { request(deliver); })) {
        // No worker to run it: the request fails as one without an answer.
        lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR, "Request not started");
        // Posted like any other result, so the caller finishes first and the error view then
        // replaces the connecting view it has just shown.
        deliver([](HalvernLoginUI& flow) { flow.onNetworkError(); });
    }
}

void HalvernLoginUI::showView(LoginView view) {
    // The connecting view does not become m_currentView. The state goes on naming the view the
    // player came from, and checks that finish meanwhile are judged by that view.
    if (view == ConnectingToNetwork) {
        m_provider->showView(view);
        return;
    }
    const int asked = view;
    int shown = view == Register ? Register1 : view;
    m_currentView = shown;
    // The base is stored before the registration check. With registration barred, asking for
    // Register1 makes Register1 the base but shows RegistrationFailure.
    if (shown == SignIn || shown == Register1) m_baseView = shown;
    if (!g_registrationAllowed && (asked == Register || asked == Register1)) m_currentView = RegistrationFailure;
    if (const char* name = loginViewName(m_currentView))
        lang::analytics::log("IDEvent", {{"Type", "ShowView"}, {"Message", name}});
    m_provider->showView(LoginView(m_currentView));
}

void HalvernLoginUI::handleButtonPressed(int button) {
    // The same button means different things in different views, and a view without a branch
    // ignores it.
    const int v = m_currentView;
    switch (button) {
        case TopLeft:
            if (v == SignIn || v == Register || v == Register1 || v == 4)
                showView(Help1);
            else if (v == Register2 || v == RegistrationFailure)
                showView(Register1);
            else if (v == ForgotPassword || v == NoNetworkConnectivity)
                showView(LoginView(m_baseView));
            return;
        case TopRight:
            cancel();
            return;
        // Moves forward: the help pages go Help1, Help2, Help3 and then to the base view. Leaving
        // ThanksForRegistering is what reports a registration as a success.
        case BottomRight:
            if (v == ThanksForRegistering)
                success();
            else if (v == RegistrationFailure)
                cancel();
            else if (v == Help1)
                showView(Help2);
            else if (v == Help2)
                showView(Help3);
            else if (v == ForgotPassword || v == PasswordResetEmailSent || v == Help3 || v == NoNetworkConnectivity ||
                     v == AccountNotVerified)
                showView(LoginView(m_baseView));
            return;
        case RegisterLink:
            // If registration is barred, showView() turns this into RegistrationFailure.
            showView(Register1);
            return;
        case ForgotPasswordLink:
            showView(ForgotPassword);
            return;
        default:
            return;
    }
}

// Not the same as the top left button: in the sign-in view back cancels the login, where the
// button opens the help. From any help page back goes straight to the base view, not to the page
// before.
void HalvernLoginUI::handleBack() {
    switch (m_currentView) {
        case SignIn:
        case Register:
        case Register1:
        case 4:
        case RegistrationFailure:
            cancel();
            return;
        case Register2:
            showView(Register1);
            return;
        case ThanksForRegistering:
            // The account already exists in this view, so going back still reports success and not
            // a cancel.
            success();
            return;
        case ConnectingToNetwork:
            return;
        default:
            showView(LoginView(m_baseView));
            return;
    }
}

void HalvernLoginUI::handleClose() { cancel(); }

void HalvernLoginUI::cancel() {
    lang::analytics::log("Identity: Hide view", {});
    m_provider->hideView();
    // The callback is copied into the post and runs in the next frame, outside the view's event.
    // Unlike a request's result it does not depend on m_life, so it still runs if the flow is gone
    // by then.
    if (m_onCancel) postToMainThread(m_onCancel);
}

// Ends a registration. If no tokens were stored, the view is hidden but nothing is reported.
void HalvernLoginUI::success() {
    lang::analytics::log("Identity: hide view", {});
    m_provider->hideView();
    // The tokens go by value: the call needs nothing of the flow when it runs.
    if (m_onSuccess && m_tokens) postToMainThread([onSuccess = m_onSuccess, tokens = *m_tokens] { onSuccess(tokens); });
}

void HalvernLoginUI::handleLogin(const std::string& email, const std::string& password) {
    showView(ConnectingToNetwork);
    // The services are captured as a shared pointer, so a request still running keeps them alive
    // after the flow is destroyed.
    startRequest([services = m_services, email, password](const std::function<void(Result)>& deliver) {
        try {
            Tokens tokens = services->login(email, password);
            deliver([tokens](HalvernLoginUI& flow) {
                flow.m_tokens = tokens;
                flow.m_provider->hideView();
                SuccessCallback onSuccess = flow.m_onSuccess;  // the callback may delete the flow
                // Already on the main thread, so called directly. It passes the captured tokens,
                // not flow.m_tokens, and nothing may use the flow after this line.
                if (onSuccess) onSuccess(tokens);
            });
        } catch (...) {
            const int code = loggedFailure("Login");
            deliver([code](HalvernLoginUI& flow) {
                flow.m_loginError = code;
                flow.onLoginFailure();
            });
        }
    });
}

void HalvernLoginUI::onLoginFailure() {
    switch (m_loginError) {
        case 404:
            m_currentView = SignIn;
            showView(SignIn);
            // Comes after showView(), so that the error goes to the view now on screen.
            m_provider->showError(Field::SignInEmail, Reason::NoSuchAccount);
            return;
        case 412:
            m_currentView = AccountNotVerified;
            showView(AccountNotVerified);
            return;
        case -1:
            m_currentView = NoNetworkConnectivity;
            showView(NoNetworkConnectivity);
            return;
        default:
            showView(LoginView(m_baseView));
            m_provider->showError(Field::SignInPassword, Reason::WrongPassword);
            return;
    }
}

std::string HalvernLoginUI::birthdayText(int day, int month, int year) {
    // Month and day are not padded: 7 March 2001 gives "2001-3-7".
    return std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day);
}

void HalvernLoginUI::handleRegister(const std::string& email, const std::string& password, int day, int month,
                                    int year, const std::string& gender) {
    // Both registration steps arrive here. In the first only the date of birth is checked and
    // nothing is sent; email and password count from the second step on.
    if (m_currentView == Register1) {
        handleBirthday(day, month, year);
        return;
    }
    const std::string birthday = birthdayText(day, month, year);
    logUserAction(gender == "female" ? "selectGenderFemale" : "selectGenderMale");
    showView(ConnectingToNetwork);
    const std::string locale = getLoginUILanguage();
    // Read before the request starts and captured by value, so the worker uses the state at the
    // moment of the press.
    const bool guest = isGuestAccount();
    startRequest([services = m_services, email, password, birthday, gender, locale,
                  guest](const std::function<void(Result)>& deliver) {
        try {
            // A guest keeps the account and adds email and password to it; otherwise a new account
            // is made. Only the new account takes the locale.
            Tokens tokens = guest ? services->upgradeGuest(email, password, birthday, gender)
                                  : services->registerAccount(email, password, birthday, gender, locale);
            deliver([tokens](HalvernLoginUI& flow) {
                flow.m_tokens = tokens;
                // Unlike a login, this does not report success yet. The tokens wait in m_tokens
                // until the player leaves the thanks view.
                flow.showView(ThanksForRegistering);
            });
        } catch (...) {
            const int code = loggedFailure("Login");
            deliver([code](HalvernLoginUI& flow) {
                flow.m_registerError = code;
                flow.onRegisterFailure();
            });
        }
    });
}

void HalvernLoginUI::onRegisterFailure() {
    // A refused entry (an address taken or invalid) is the player's to mend.
    const bool refused = m_registerError >= 400 && m_registerError < 500;
    lang::log::write(TAG, __FILE__, __func__, __LINE__, refused ? lang::log::LEVEL_INFO : lang::log::LEVEL_WARNING,
                     "onRegisterFailure");
    switch (m_registerError) {
        case 400:
        case 412:
            m_currentView = Register2;
            showView(Register2);
            // Here 412 means that the address is taken, while for a login the same code means an
            // account not yet verified.
            m_provider->showError(Field::Register2Email,
                                  m_registerError == 400 ? Reason::EmailInvalid : Reason::EmailRegistered);
            return;
        case 451:
            // Bars registration for the rest of the process, so later requests for the first step
            // also end in the failure view.
            g_registrationAllowed = false;
            showView(RegistrationFailure);
            return;
        case -1:
            m_currentView = NoNetworkConnectivity;
            showView(NoNetworkConnectivity);
            return;
        default:
            showView(RegistrationFailure);
            return;
    }
}

void HalvernLoginUI::onNetworkError() {
    lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR, "onNetworkError");
    showView(NoNetworkConnectivity);
}

bool HalvernLoginUI::isValidDate(int day, int month, int year) {
    static const int LENGTHS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes LENGTHS.
    if (year < 1 || day < 1 || month < 1 || month > 12) return false;
    // Century years are leap years only when divisible by 400: 29 February is valid in 2000 but
    // not in 1900.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int length = LENGTHS[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= length;
}

bool HalvernLoginUI::isOldEnough(int day, int month, int year, const Date& today) {
    // 64 bits: a year near INT_MAX must not wrap into an old one.
    const int64_t limit = int64_t(year) + 13;
    // The year alone decides unless it is the year of the 13th birthday. Born on 15 June 2010, the
    // limit is 2023: in 2024 the answer is yes at once, in 2022 no.
    if (today.year != limit) return today.year > limit;
    // The birthday itself counts: for 15 June 2010, 14 June 2023 is too early and 15 June is
    // enough. Someone born on 29 February 2012 passes on 1 March 2025.
    return today.month > month || (today.month == month && today.day >= day);
}

HalvernLoginUI::Date HalvernLoginUI::localToday() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, while Date holds the calendar's own numbers.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void HalvernLoginUI::handleBirthday(int day, int month, int year) {
    const bool valid = isValidDate(day, month, year);
    // Only ever goes from true to false: after one valid date that is too young, entering an older
    // one does not open registration again. An invalid date leaves the flag as it was.
    if (g_registrationAllowed && valid) g_registrationAllowed = isOldEnough(day, month, year, m_today());
    m_currentView = Register1;
    if (valid) {
        if (g_registrationAllowed) {
            logUserAction("setBirthDay");
            showView(Register2);
        } else {
            showView(RegistrationFailure);
        }
        return;
    }
    bool any = false;
    if (year < 1) m_provider->showError(Field::YearOfBirth, Reason::InvalidDate), any = true;
    if (day < 1) m_provider->showError(Field::DayOfBirth, Reason::InvalidDate), any = true;
    if (month < 1) m_provider->showError(Field::MonthOfBirth, Reason::InvalidDate), any = true;
    // Each part is at least 1 but together they are no date, such as 31 April or month 13. Day and
    // month are marked, as the year cannot be singled out as the cause.
    if (!any) {
        m_provider->showError(Field::DayOfBirth, Reason::InvalidDate);
        m_provider->showError(Field::MonthOfBirth, Reason::InvalidDate);
    }
}

void HalvernLoginUI::handleRequestNewPassword(const std::string& email) {
    showView(ConnectingToNetwork);
    const std::string locale = getLoginUILanguage();
    startRequest([services = m_services, email, locale](const std::function<void(Result)>& deliver) {
        try {
            // True means that the cloud does not know the address. The player then stays in the
            // form with an error instead of seeing the confirmation.
            const bool unknown = services->requestNewPassword(email, locale);
            deliver([unknown](HalvernLoginUI& flow) {
                if (!unknown) {
                    flow.showView(PasswordResetEmailSent);
                    return;
                }
                flow.m_currentView = ForgotPassword;
                flow.showView(ForgotPassword);
                flow.m_provider->showError(Field::ForgotPasswordEmail, Reason::EmailInvalid);
            });
        } catch (...) {
            const int code = loggedFailure("Password reset");
            deliver([code](HalvernLoginUI& flow) {
                if (code == -1) {
                    flow.onNetworkError();
                    return;
                }
                flow.showView(ForgotPassword);
                flow.m_provider->showError(Field::ForgotPasswordEmail, Reason::EmailInvalid);
            });
        }
    });
}

void HalvernLoginUI::isPasswordMatchSpecification(const std::string& password) {
    // Asked directly on the main thread, without the request queue, so the provider hears the
    // verdict before this returns.
    const int verdict = m_services->validatePassword(password);
    if (verdict == 0) {
        m_provider->passwordValidated(true);
        return;
    }
    int reason = verdict == 1 ? Reason::PasswordTooShort : Reason::PasswordEmpty;
    int field = Field::OtherPassword;
    if (m_currentView == SignIn) {
        field = Field::SignInPassword;
        // At sign-in the length rule is not mentioned: verdict 1 gives WrongPassword there, but
        // PasswordTooShort in Register2.
        if (reason == Reason::PasswordTooShort) reason = Reason::WrongPassword;
    } else if (m_currentView == Register2) {
        field = Field::Register2Password;
    }
    m_provider->showError(field, reason);
    m_provider->passwordValidated(false);
}

void HalvernLoginUI::isEmailMatchSpecification(const std::string& email) {
    startRequest([services = m_services, email](const std::function<void(Result)>& deliver) {
        try {
            const int result = services->validateEmail(email);
            // The result is judged by the view current when it arrives, which may no longer be the
            // one where the address was typed.
            deliver([result](HalvernLoginUI& flow) { flow.onEmailChecked(result); });
        } catch (...) {
            deliver([](HalvernLoginUI& flow) { flow.onNetworkError(); });
        }
    });
}

// Result 0 is a usable address without an account, 1 an invalid address and 2 one that is
// registered. What counts as good depends on the view: registration wants 0, sign-in and password
// reset want 2.
void HalvernLoginUI::onEmailChecked(int result) {
    LoginUIProvider& p = *m_provider;
    switch (m_currentView) {
        case ForgotPassword:
            if (result == 2) {
                p.emailValidated(true);
            } else {
                p.showError(Field::ForgotPasswordEmail, Reason::EmailInvalid);
                p.emailValidated(result == 0);
            }
            return;
        case Register2:
            if (result == 0) {
                p.emailValidated(true);
            } else {
                p.showError(Field::Register2Email, result == 2 ? Reason::EmailRegistered : Reason::EmailInvalid);
                p.emailValidated(false);
            }
            return;
        case SignIn:
            if (result == 2) {
                p.emailValidated(true);
            } else {
                p.showError(Field::SignInEmail, result == 1 ? Reason::EmailInvalid : Reason::NoSuchAccount);
                // For result 0 the player sees NoSuchAccount, yet the address itself is reported
                // as valid; for 1 it is not.
                p.emailValidated(result == 0);
            }
            return;
        default:
            p.emailValidated(result == 0);
            return;
    }
}

bool HalvernLoginUI::isGuestAccount() {
    // Without an account id there is nothing to upgrade, so the player registers as new. A guest
    // is an account that has an id but no email.
    if (m_services->profileAccountId().empty()) return false;
    return m_services->profileEmail().empty();
}

}  // namespace qcs
