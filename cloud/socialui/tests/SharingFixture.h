#pragma once

// The sharing dialog's test parts: a bundle of its images made here, a key
// window of a phone's screen, scripted alerts, a device of scale 1 and a
// service manager of its own with networks that answer as each test says
// and post the logged-in and logged-out notices as the real ones do.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/Screen.h"
#include "cloud/loginui/Window.h"
#include "cloud/social/SocialNotificationCenter.h"
#include "cloud/social/SocialServiceManager.h"
#include "cloud/loginui/tests/ToolkitPictures.h"
#include "cloud/social/tests/ScriptedSocialService.h"
#include "engine/io/AppFolders.h"
#include "engine/pf/ScriptedAlertPresenter.h"
#include "engine/pf/ScriptedDevicePlatform.h"
#include "testing/EventPump.h"
#include "testing/ImageCompare.h"
#include "testing/TempDir.h"

namespace sharing_test {

// A network whose display name may differ from its registry name and which
// tells of its logins and logouts.
class Network : public social_test::ScriptedSocialService {
public:
    Network(const std::string& name, std::string display)
        : ScriptedSocialService(name), m_display(std::move(display)) {}

    std::string displayName() const override { return m_display; }
    void loginWithParams(const Parameters& parameters, LoginHandler completion) override {
        ScriptedSocialService::loginWithParams(parameters, std::move(completion));
        if (loggedIn) post(social::SOCIAL_SERVICE_LOGGED_IN_NOTIFICATION);
    }
    void logout() override {
        ScriptedSocialService::logout();
        post(social::SOCIAL_SERVICE_LOGGED_OUT_NOTIFICATION);
    }
    bool supportMultipleAccounts() override { return multipleAccounts; }
    bool isAccountAvailable() override { return accountAvailable; }
    // Answers at once with the accounts, as the test set them.
    void accessAccountWithCompletionHandler(AccountsHandler completion) override {
        cached = granted ? std::optional<std::vector<std::string>>(accounts) : std::nullopt;
        if (completion) completion(accounts, granted, std::nullopt);
    }
    std::optional<std::string> preferredAccount() const override { return preferred; }
    void setPreferredAccount(const std::optional<std::string>& account) override { preferred = account; }
    std::optional<std::vector<std::string>> cachedAccounts() const override { return cached; }
    // Logged in or out from elsewhere in the game.
    void setLoggedIn(bool in) {
        loggedIn = in;
        post(in ? social::SOCIAL_SERVICE_LOGGED_IN_NOTIFICATION : social::SOCIAL_SERVICE_LOGGED_OUT_NOTIFICATION);
    }
    void post(const std::string& name) { social::SocialNotificationCenter::defaultCenter().post(name, this); }

    bool multipleAccounts = false;
    bool accountAvailable = true;
    bool granted = true;
    std::vector<std::string> accounts;
    std::optional<std::vector<std::string>> cached;
    std::optional<std::string> preferred;

private:
    std::string m_display;
};

// A plain picture of one colour (0xAABBGGRR) as a bundle PNG of the dialog.
inline void writeImage(const std::string& bundle, const std::string& name, int w, int h, uint32_t abgr) {
    toolkit_test::writeSolidPng(bundle + "/halverndata/images/socialnetwork/" + name + ".png", w, h, abgr);
}

// The app-data root in a folder while it lives: what the networks write as
// they go (their user defaults, also from their destructors) stays there.
class AppDataRoot {
public:
    explicit AppDataRoot(const std::string& folder) : m_saved(io::getAppDataRoot()) { io::setAppDataRoot(folder); }
    ~AppDataRoot() { io::setAppDataRoot(m_saved); }
    AppDataRoot(const AppDataRoot&) = delete;
    AppDataRoot& operator=(const AppDataRoot&) = delete;

private:
    std::string m_saved;
};

class SharingFixture : public ::testing::Test {
protected:
    static constexpr float W = 480;
    static constexpr float H = 320;

    void SetUp() override {
        savedBundle = io::getBundleRoot();
        io::setBundleRoot(dir.path() + "/bundle/");
        makeImages();
        useScreen(qcs::ui::Screen::Phone);
        window = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, W, H});
        qcs::ui::KeyWindow::set(window);
        alerts = lang::Ptr<pf::ScriptedAlertPresenter>(new pf::ScriptedAlertPresenter);
        pf::AlertPresenter::set(alerts);
        device = lang::Ptr<pf::ScriptedDevicePlatform>(new pf::ScriptedDevicePlatform);
        pf::DevicePlatform::set(device);
    }
    void TearDown() override {
        pf::DevicePlatform::set(nullptr);
        pf::AlertPresenter::set(nullptr);
        qcs::ui::KeyWindow::set(nullptr);
        qcs::ui::Screen::set(qcs::ui::Screen());
        io::setBundleRoot(savedBundle);
    }
    void useScreen(qcs::ui::Screen::Idiom idiom) {
        qcs::ui::Screen s;
        s.idiom = idiom;
        s.width = idiom == qcs::ui::Screen::Tablet ? 1024 : W;
        s.height = idiom == qcs::ui::Screen::Tablet ? 768 : H;
        qcs::ui::Screen::set(s);
    }
    // The card's image at the size of the screen's layout (m 1 or 2).
    void makeImages(int m = 1) {
        const std::string b = dir.path() + "/bundle";
        writeImage(b, "dialog_bg", 400 * m, 250 * m, 0xFF503010u);
        writeImage(b, "pencil", 12, 12, 0xFF00C0FFu);
        writeImage(b, "check_normal_state", 40, 40, 0xFF30B030u);
        writeImage(b, "check_press_state", 40, 40, 0xFF208020u);
        writeImage(b, "close_normal_state", 32, 32, 0xFF3030C0u);
        writeImage(b, "close_press_state", 32, 32, 0xFF202090u);
        const struct {
            const char* name;
            uint32_t colour;
        } icons[] = {{"facebook", 0xFF985B3Bu}, {"twitter", 0xFFF2A11Du}, {"weibo", 0xFF2929E6u}};
        for (const auto& icon : icons) {
            writeImage(b, icon.name, 37, 37, icon.colour);
            writeImage(b, std::string(icon.name) + "_disabled", 37, 37, 0xFF909090u);
        }
    }

    // Networks by registry name ("Facebook", "Twitter", "Weibo"), registered
    // with the test's manager in that order.
    std::shared_ptr<Network> network(const std::string& name) {
        static const std::map<std::string, std::string> DISPLAY{
            {"Facebook", "Facebook"}, {"Twitter", "Twitter"}, {"Weibo", "Sina Weibo"}};
        auto n = std::make_shared<Network>(name, DISPLAY.at(name));
        manager.setServiceClasses(social::serviceFromName(name), {social_test::ScriptedSocialService::classOf(n)});
        manager.configure({social::serviceFromName(name)});
        return n;
    }

    // A tap at the centre of the view, through the window.
    void tap(const qcs::ui::View& view, uint32_t id = 1) {
        window->layoutIfNeeded();
        const qcs::ui::Point c = view.toWindow({view.frame().width / 2, view.frame().height / 2});
        window->touchDown(id, c.x, c.y);
        window->touchUp(id, c.x, c.y);
    }
    // Frames of the window's clock and of the deferred call queue together,
    // as the host runs them.
    void frames(int n, float dt = 1.0f / 30) {
        for (int i = 0; i < n; ++i) {
            window->advance(dt);
            testing_support::pumpFrames(1, dt);
        }
    }

    testing_support::TempDir dir;
    // Declared before the manager, so that it outlives the manager's networks.
    AppDataRoot appData{dir.path() + "/"};
    std::string savedBundle;
    std::shared_ptr<qcs::ui::Window> window;
    lang::Ptr<pf::ScriptedAlertPresenter> alerts;
    lang::Ptr<pf::ScriptedDevicePlatform> device;
    social::SocialServiceManager manager;
};

}  // namespace sharing_test
