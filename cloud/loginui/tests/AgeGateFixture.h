/*
 * Puts the process-wide state that the gate depends on (bundle root, language, screen, layout
 * numbers, key window) into a known condition before each test and resets it afterwards. Tests
 * then drive the gate as a host would: taps pass through the window's hit testing, and animations
 * move when frames() is called. For another screen size a test calls useScreen() and sets a new
 * key window before it makes its gate.
 */
#pragma once

// The age gate's test parts: a bundle of panel images made here, a key
// window of a phone's screen, a fresh app-data folder for the registry and
// the analytics events captured.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/SAgeQueryLayout.h"
#include "cloud/loginui/Screen.h"
#include "cloud/loginui/Window.h"
#include "cloud/loginui/tests/LoginFlowFixture.h"
#include "cloud/loginui/tests/ToolkitPictures.h"
#include "engine/io/AppFolders.h"
#include "testing/ImageCompare.h"
#include "testing/TempDir.h"

namespace agegate_test {

// A plain picture of one colour (0xAABBGGRR) as a bundle PNG of the gate.
inline void writeImage(const std::string& bundle, const std::string& name, int w, int h, uint32_t abgr) {
    toolkit_test::writeSolidPng(bundle + "/halverndata/images/agequery/" + name + ".png", w, h, abgr);
}

class AgeGateFixture : public ::testing::Test {
protected:
    static constexpr float W = 480;
    static constexpr float H = 320;

    void SetUp() override {
        // Kept because the root is shared by the whole process; TearDown hands it back.
        savedBundle = io::getBundleRoot();
        io::setBundleRoot(dir.path() + "/bundle/");
        qcs::loginui_detail::resetLoginUILanguage();
        qcs::setLoginUILanguage("en");
        // Read during SetUp, so a derived fixture that wants no images has to clear the flag
        // earlier, in its constructor.
        if (withImages) makeImages();
        useScreen(qcs::ui::Screen::Phone);
        window = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, W, H});
        qcs::ui::KeyWindow::set(window);
        // Done last, so that a test counts just the events it causes itself.
        analytics.clear();
    }
    void TearDown() override {
        qcs::ui::KeyWindow::set(nullptr);
        qcs::ui::Screen::set(qcs::ui::Screen());
        qcs::SAgeQueryLayout::resetForTests();
        qcs::loginui_detail::resetLoginUILanguage();
        io::setBundleRoot(savedBundle);
    }
    void useScreen(qcs::ui::Screen::Idiom idiom) {
        qcs::ui::Screen s;
        s.idiom = idiom;
        s.width = idiom == qcs::ui::Screen::Tablet ? 1024 : W;
        s.height = idiom == qcs::ui::Screen::Tablet ? 768 : H;
        qcs::ui::Screen::set(s);
        // The layout numbers are kept once worked out, so they are dropped with each change of
        // screen.
        qcs::SAgeQueryLayout::resetForTests();
    }
    void makeImages() {
        const std::string b = dir.path() + "/bundle";
        // Red is the low byte: 0xFF604020 is red 0x20, green 0x40, blue 0x60. The sizes matter
        // too, since the layout test expects a panel of 300 by 300 and date buttons of 70 by 26.
        writeImage(b, "agequery_background", 300, 300, 0xFF604020u);
        writeImage(b, "agequery_dmy_button", 70, 26, 0xFFF0F0F0u);
        writeImage(b, "agequery_done_button", 96, 32, 0xFF20A0F0u);
        writeImage(b, "agequery_done_button_down", 96, 32, 0xFF1070C0u);
        writeImage(b, "agequery_close_button", 18, 18, 0xFF2020E0u);
        writeImage(b, "agequery_radio_button_off", 14, 14, 0xFF808080u);
        writeImage(b, "agequery_radio_button_on", 14, 14, 0xFF20C020u);
    }

    // A tap at the centre of the view, through the window.
    void tap(const qcs::ui::View& view, uint32_t id = 1) {
        // A pending layout could still move the view after its place was read. The centre is given
        // in the view's own coordinates, hence half its size without the frame's x and y.
        window->layoutIfNeeded();
        const qcs::ui::Point c = view.toWindow({view.frame().width / 2, view.frame().height / 2});
        window->touchDown(id, c.x, c.y);
        window->touchUp(id, c.x, c.y);
    }
    void tapAt(float x, float y, uint32_t id = 1) {
        window->touchDown(id, x, y);
        window->touchUp(id, x, y);
    }
    // Frames of the window's clock.
    void frames(int n, float dt = 1.0f / 30) {
        // At the default step ten frames make a third of a second.
        for (int i = 0; i < n; ++i) window->advance(dt);
    }

    bool withImages = true;
    testing_support::TempDir dir;
    cloud_test::AppDataFolder appData;
    std::string savedBundle;
    std::shared_ptr<qcs::ui::Window> window;
    loginui_test::AnalyticsCapture analytics;
};

}  // namespace agegate_test
