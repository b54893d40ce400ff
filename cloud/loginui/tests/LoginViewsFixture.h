#pragma once

// The login views' test parts: a window of the screen's size in a bundle of
// a temporary folder, synthetic taps and typing, and a listener that
// records what the views report.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cloud/loginui/HalvernViewEventListener.h"
#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/Screen.h"
#include "cloud/loginui/TextField.h"
#include "cloud/loginui/Window.h"
#include "engine/io/AppFolders.h"
#include "engine/pf/LocaleSource.h"
#include "engine/pf/ScriptedLocaleSource.h"
#include "engine/pf/TextInput.h"
#include "testing/EventPump.h"
#include "testing/TempDir.h"

namespace loginui_test {

// "button 2", "login a@b.org pw", "register a@b pw 7 5 1990 male",
// "birthday-step 7 5 1990", "reset a@b", "check-email a@b", "check-password pw".
class RecordingListener : public qcs::HalvernViewEventListener {
public:
    std::vector<std::string> calls;

    void handleButtonPressed(int button) override { calls.push_back("button " + std::to_string(button)); }
    void handleLogin(const std::string& e, const std::string& p) override { calls.push_back("login " + e + " " + p); }
    void handleBirthday(int d, int m, int y) override { calls.push_back("birthday " + date(d, m, y)); }
    void handleRegister(const std::string& e, const std::string& p, int d, int m, int y,
                        const std::string& gender) override {
        calls.push_back("register " + e + "|" + p + "|" + date(d, m, y) + "|" + gender);
    }
    void handleRequestNewPassword(const std::string& e) override { calls.push_back("reset " + e); }
    void isPasswordMatchSpecification(const std::string& p) override { calls.push_back("check-password " + p); }
    void isEmailMatchSpecification(const std::string& e) override { calls.push_back("check-email " + e); }
    void handleClose() override { calls.push_back("close"); }
    void showView(qcs::LoginView view) override { calls.push_back("view " + std::to_string(int(view))); }
    void cancel() override { calls.push_back("cancel"); }
    void handleBack() override { calls.push_back("back"); }

private:
    static std::string date(int d, int m, int y) {
        return std::to_string(d) + " " + std::to_string(m) + " " + std::to_string(y);
    }
};

class LoginViewsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        savedBundle = io::getBundleRoot();
        io::setBundleRoot(dir.path() + "/bundle/");
        pf::LocaleSource::set(new pf::ScriptedLocaleSource({"en"}));
        qcs::loginui_detail::resetLoginUILanguage();
        qcs::ui::Screen::set(qcs::ui::Screen());
        window = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, 480, 320});
        testing_support::pumpFrames(2);
    }
    void TearDown() override {
        if (qcs::ui::TextField::focused()) qcs::ui::TextField::focused()->resignFirstResponder();
        testing_support::pumpFrames(2);
        qcs::loginui_detail::resetLoginUILanguage();
        pf::LocaleSource::set(nullptr);
        io::setBundleRoot(savedBundle);
    }

    // A tap in the middle of a view (or at a point of the window).
    void tap(const qcs::ui::View& view) {
        const qcs::ui::Point p = view.toWindow({view.frame().width / 2, view.frame().height / 2});
        tapAt(p.x, p.y);
    }
    void tapAt(float x, float y) {
        window->touchDown(1, x, y);
        window->touchUp(1, x, y);
    }
    // Focus the field by a tap and type, as the host's text events do.
    void typeInto(qcs::ui::TextField& field, const std::string& text) {
        if (!field.isFocused()) tap(field);
        ASSERT_TRUE(field.isFocused());
        pf::TextInput::getActive()->field().insert(text);
    }
    static void backspace() { pf::TextInput::getActive()->field().deleteBackward(); }
    // A file of the bundle, its folders made.
    void bundleFile(const std::string& name, const std::string& text) {
        const std::string path = dir.path() + "/bundle/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        testing_support::writeFile(path, text);
    }

    testing_support::TempDir dir;
    std::string savedBundle;
    std::shared_ptr<qcs::ui::Window> window;
};

}  // namespace loginui_test
