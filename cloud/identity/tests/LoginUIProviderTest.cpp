/*
 * Checks that LoginUIProvider passes its calls on to a screen implementation made by a factory,
 * given either to the constructor or installed for the whole process. The recording screens write
 * each call to a Calls object that the test owns and reads after the provider is gone.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "cloud/identity/LoginUIProvider.h"

namespace {

// Screens that write down what they were asked.
struct Calls {
    std::vector<std::string> log;
    bool destroyed = false;
    qcs::HalvernLoginUI* listener = nullptr;
};

class RecordingScreens : public qcs::LoginUIProvider::Impl {
public:
    explicit RecordingScreens(Calls& calls) : m_calls(calls) {}
    ~RecordingScreens() override { m_calls.destroyed = true; }
    void showView(int view) override { m_calls.log.push_back("show " + std::to_string(view)); }
    void hideView() override { m_calls.log.push_back("hide"); }
    void showError(int code, int detail) override {
        m_calls.log.push_back("error " + std::to_string(code) + " " + std::to_string(detail));
    }

private:
    Calls& m_calls;
};

// The factory and the screens it makes keep a reference to calls, so calls must be declared before
// the provider and outlive it.
qcs::LoginUIProvider::ImplFactory recording(Calls& calls) {
    return [&calls](qcs::HalvernLoginUI* listener) {
        calls.listener = listener;
        return std::make_unique<RecordingScreens>(calls);
    };
}

// Just a recognisable address to compare; there is no object behind it, so it must never be
// dereferenced.
qcs::HalvernLoginUI* const kListener = reinterpret_cast<qcs::HalvernLoginUI*>(0x1000);

TEST(LoginUIProviderTest, ForwardsToTheScreensUnchanged) {
    Calls calls;
    {
        qcs::LoginUIProvider provider(kListener, recording(calls));
        EXPECT_EQ(calls.listener, kListener);
        EXPECT_EQ(provider.getListener(), kListener);
        provider.showView(3);
        // A refresh arrives at the screens as another showView, and the two validity setters leave
        // no entry in the log.
        provider.refreshView(3);
        provider.refreshView(-7);
        provider.setEmailValid(false);
        provider.setPasswordValid(true);
        provider.showError(12, 2);
        provider.hideView();
        EXPECT_EQ(calls.log, (std::vector<std::string>{"show 3", "show 3", "show -7", "error 12 2", "hide"}));
        EXPECT_FALSE(calls.destroyed);
    }
    EXPECT_TRUE(calls.destroyed);
}

TEST(LoginUIProviderTest, TheInstalledFactoryMakesTheScreensAndWithoutOneNothingHappens) {
    Calls calls;
    qcs::LoginUIProvider::setImplFactory(recording(calls));
    {
        qcs::LoginUIProvider provider(kListener);
        provider.showView(1);
    }
    EXPECT_EQ(calls.log, std::vector<std::string>{"show 1"});
    EXPECT_TRUE(calls.destroyed);

    // Also clears the process-wide factory, which would otherwise keep a reference to this test's
    // local calls.
    qcs::LoginUIProvider::setImplFactory(nullptr);
    qcs::LoginUIProvider bare(kListener);
    bare.showView(1);
    bare.showError(1, 1);
    bare.hideView();
    EXPECT_EQ(calls.log.size(), 1u);
}

}  // namespace
