/*
 * Surrounds a login flow with doubles that write down what passes through them as short strings,
 * so that a test can compare whole sequences at once. A request enters the scripted services, is
 * recorded, may be kept waiting, and is then answered by the test's function or a default; what
 * the flow makes of the answer reaches the provider, which appends to a list the test owns.
 * Requests and analytics events are guarded by locks, the provider's list is not. A hold() needs a
 * release(), or the requests stay blocked inside.
 */
#pragma once

// The login flow's test parts: a provider that records what the flow asks
// of the views, account services scripted per call, and the analytics
// events captured.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/core/CloudServiceException.h"
#include "cloud/loginui/HalvernLoginUI.h"
#include "cloud/loginui/LoginServices.h"
#include "cloud/loginui/LoginUIProvider.h"
#include "engine/lang/Analytics.h"

namespace loginui_test {

// "show 3", "hide", "error 16 1", "email 1", "password 0", "refresh 2".
class RecordingProvider : public qcs::LoginUIProvider {
public:
    // The list belongs to the test and is held by reference: it must outlive the provider, and it
    // can be read after the provider is gone.
    RecordingProvider(qcs::HalvernViewEventListener& listener, std::vector<std::string>& calls)
        : LoginUIProvider(listener), m_calls(calls) {}
    // Views are written as the number of their enum value, so reordering LoginView changes the
    // expected strings in the tests.
    void showView(qcs::LoginView view) override { m_calls.push_back("show " + std::to_string(int(view))); }
    void refreshView(qcs::LoginView view) override { m_calls.push_back("refresh " + std::to_string(int(view))); }
    void hideView() override { m_calls.push_back("hide"); }
    void showError(int field, int reason) override {
        m_calls.push_back("error " + std::to_string(field) + " " + std::to_string(reason));
    }
    void emailValidated(bool valid) override { m_calls.push_back(std::string("email ") + (valid ? "1" : "0")); }
    void passwordValidated(bool valid) override {
        m_calls.push_back(std::string("password ") + (valid ? "1" : "0"));
    }

private:
    // Not locked, so views must be told on the same thread that reads the list.
    std::vector<std::string>& m_calls;
};

// Each request answers through its function (unset: a fixed success); the
// requests made are kept in order as "login a@b pw" and the like.
class ScriptedServices : public qcs::LoginServices {
public:
    // A function may throw, for instance failure(404), to script a refusal. They are read without
    // the lock, so set them before the request starts.
    std::function<qcs::Tokens()> onLogin, onRegister, onUpgrade;
    std::function<bool()> onReset;
    std::function<int()> onValidate;
    std::string accountId, email;

    qcs::Tokens login(const std::string& e, const std::string& p) override {
        // Recorded before the answer is made, so a request whose function throws still appears in
        // requests().
        note("login " + e + " " + p);
        return onLogin ? onLogin() : tokens("login");
    }
    qcs::Tokens registerAccount(const std::string& e, const std::string& p, const std::string& birthday,
                                const std::string& gender, const std::string& locale) override {
        note("register " + e + " " + p + " " + birthday + " " + gender + " " + locale);
        return onRegister ? onRegister() : tokens("register");
    }
    qcs::Tokens upgradeGuest(const std::string& e, const std::string& p, const std::string& birthday,
                             const std::string& gender) override {
        note("upgrade " + e + " " + p + " " + birthday + " " + gender);
        return onUpgrade ? onUpgrade() : tokens("upgrade");
    }
    bool requestNewPassword(const std::string& e, const std::string& locale) override {
        note("reset " + e + " " + locale);
        return onReset ? onReset() : false;
    }
    int validateEmail(const std::string& e) override {
        note("validate " + e);
        return onValidate ? onValidate() : 0;
    }
    // Answers at once without note(): it is neither recorded nor held. Empty gives 2, one to seven
    // bytes give 1, and eight or more give 0.
    int validatePassword(const std::string& p) override { return p.empty() ? 2 : p.size() < 8 ? 1 : 0; }
    std::string profileAccountId() override { return accountId; }
    std::string profileEmail() override { return email; }

    // The access token names the request it came from: tokens("login") has access "login" and
    // refresh "refresh-login", so a test can tell which call succeeded.
    static qcs::Tokens tokens(const std::string& access) { return qcs::Tokens(access, "refresh-" + access, 0, ""); }

    // Returns a copy made under the lock, because requests may still be adding to the list from
    // another thread.
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_requests;
    }
    size_t requestCount() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_requests.size();
    }
    // Requests running at once, at most.
    int mostAtOnce() const { return m_most; }

    // Makes the next requests wait inside until release().
    void hold() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_held = true;
    }
    void release() {
        {
            // The flag changes under the lock so that a request about to wait cannot miss it. The
            // inner block ends before the notification, so woken threads find the lock free.
            std::lock_guard<std::mutex> hold(m_lock);
            m_held = false;
        }
        m_wake.notify_all();
    }

private:
    // A request counts as running from its entry until it is let go: with two held at the same
    // time mostAtOnce() gives 2. Time spent in the answering function is not counted.
    void note(const std::string& request) {
        std::unique_lock<std::mutex> hold(m_lock);
        m_requests.push_back(request);
        const int now = ++m_running;
        if (now > m_most) m_most = now;
        // Waiting gives up the lock, so further requests can enter and be counted meanwhile. When
        // nothing is held the condition is already true and the call passes straight through.
        m_wake.wait(hold, [this] { return !m_held; });
        --m_running;
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_held = false;
    std::vector<std::string> m_requests;
    int m_running = 0;
    // Atomic because mostAtOnce() reads it without the lock; m_running is touched only under it.
    std::atomic<int> m_most{0};
};

// Listens for exactly as long as it lives, so a capture declared in a test leaves no listener
// behind.
class AnalyticsCapture : public lang::analytics::Listener {
public:
    AnalyticsCapture() { lang::analytics::addListener(this); }
    ~AnalyticsCapture() override { lang::analytics::removeListener(this); }
    // An event x with parameters a=1 and b=2 becomes "x a=1 b=2", in the order the parameters are
    // iterated.
    void onEvent(const lang::analytics::Event& event) override {
        std::lock_guard<std::mutex> hold(m_lock);
        std::string text = event.name;
        for (const auto& [k, v] : event.parameters) text += " " + k + "=" + v;
        m_events.push_back(text);
    }
    std::vector<std::string> events() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_events;
    }
    void clear() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_events.clear();
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_events;
};

// The code appears in the message as well: failure(404) says "server says 404".
inline qcs::CloudServiceException failure(int code) {
    return qcs::CloudServiceException("server says " + std::to_string(code), code);
}

}  // namespace loginui_test
