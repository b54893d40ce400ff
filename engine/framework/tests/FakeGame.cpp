/*
 * Turns what an application and the framework's listeners are told into lines of text in one
 * record, so that tests can compare whole sequences. FakeApp adds a line for each callback it
 * overrides, EventRecorder one for each event it listens to, with the event names in capitals to
 * tell the two apart. makeGame packs the configure function and the application factory into the
 * form the host takes, and testOptions supplies matching host settings. All of them keep only a
 * plain pointer to the record, so it must outlive the application, the listeners and the game.
 */
#include "engine/framework/tests/FakeGame.h"

#include <cstdio>

#include "engine/framework/Events.h"

namespace fakegame {

// %g keeps six significant digits and drops trailing zeros, so 1.0 gives \"1\" and 0.1f gives
// \"0.1\". Expected strings in the tests depend on this form.
std::string formatFloat(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

namespace {

std::string touchText(const framework::TouchEvent& t) {
    return formatFloat(t.x) + "," + formatFloat(t.y) + " #" + std::to_string(t.id);
}

}  // namespace

FakeApp::FakeApp(framework::OSInterface* os, gr::Context* context, Record* record)
    : App(os, "data"), m_context(context), m_record(record) {}

FakeApp::~FakeApp() {
    // Written during destruction, so a test can see where in the sequence the application ended.
    m_record->push_back("~FakeApp");
}

void FakeApp::init() {
    m_record->push_back("init");
}

void FakeApp::update(float dt, gr::Context*) {
    // Recorded before the hook runs, so the line is there even if the hook throws.
    if (recordUpdates) m_record->push_back("update " + formatFloat(dt));
    if (onUpdate) onUpdate(dt);
}

void FakeApp::keyDown(KeyType key) {
    m_record->push_back(std::string("keyDown ") + getKeyName(key));
}

void FakeApp::keyUp(KeyType key) {
    m_record->push_back(std::string("keyUp ") + getKeyName(key));
}

void FakeApp::orientationChanged() {
    m_record->push_back("orientationChanged");
}

void FakeApp::resized() {
    m_record->push_back("resized");
}

void FakeApp::pointerMoved(float x, float y) {
    m_record->push_back("pointerMoved " + formatFloat(x) + "," + formatFloat(y));
}

void FakeApp::touchBegan(const framework::TouchEvent& touch) {
    // The base class keeps the list of current touches, so it has to be called for getTouches to
    // stay right; the same holds for moves and ends below.
    App::touchBegan(touch);
    m_record->push_back("touchBegan " + touchText(touch));
}

void FakeApp::touchMoved(const framework::TouchEvent& touch) {
    App::touchMoved(touch);
    m_record->push_back("touchMoved " + touchText(touch));
}

void FakeApp::touchEnded(const framework::TouchEvent& touch) {
    App::touchEnded(touch);
    m_record->push_back("touchEnded " + touchText(touch));
}

void FakeApp::activate(bool active) {
    App::activate(active);  // as the game does: key states and touches cleared first
    m_record->push_back(std::string("activate ") + (active ? "1" : "0"));
}

void FakeApp::openURLSource(std::string source) {
    m_record->push_back("openURLSource " + source);
}

void FakeApp::openURL(std::string url) {
    m_record->push_back("openURL " + url);
}

bool FakeApp::focus(bool focused) {
    m_record->push_back(std::string("focus ") + (focused ? "1" : "0"));
    return true;
}

// A listener stays registered while its link is held, so the links are collected in m_links and
// end with the recorder. The lambdas capture the record pointer, not the recorder.
EventRecorder::EventRecorder(Record* r, bool withUpdates) {
    using namespace framework;
    m_links.push_back(lang::event::listen(ACTIVATE, [r](bool v) { r->push_back(std::string("ACTIVATE ") + (v ? "1" : "0")); }));
    m_links.push_back(lang::event::listen(FOCUS, [r](bool v) { r->push_back(std::string("FOCUS ") + (v ? "1" : "0")); }));
    if (withUpdates)
        m_links.push_back(lang::event::listen(UPDATE, [r](float dt, gr::Context*) { r->push_back("UPDATE " + formatFloat(dt)); }));
    m_links.push_back(lang::event::listen(TOUCH_BEGAN, [r](const TouchEvent& t) { r->push_back("TOUCH_BEGAN " + touchText(t)); }));
    m_links.push_back(lang::event::listen(TOUCH_MOVED, [r](const TouchEvent& t) { r->push_back("TOUCH_MOVED " + touchText(t)); }));
    m_links.push_back(lang::event::listen(TOUCH_ENDED, [r](const TouchEvent& t) { r->push_back("TOUCH_ENDED " + touchText(t)); }));
    m_links.push_back(lang::event::listen(KEY_DOWN, [r](App::KeyType k) { r->push_back(std::string("KEY_DOWN ") + App::getKeyName(k)); }));
    m_links.push_back(lang::event::listen(KEY_UP, [r](App::KeyType k) { r->push_back(std::string("KEY_UP ") + App::getKeyName(k)); }));
    // The player number comes last, as in \"PLAYER_KEY_DOWN GAMEPAD_A 0\".
    m_links.push_back(lang::event::listen(PLAYER_KEY_DOWN, [r](App::KeyType k, int p) {
        r->push_back(std::string("PLAYER_KEY_DOWN ") + App::getKeyName(k) + " " + std::to_string(p));
    }));
    m_links.push_back(lang::event::listen(PLAYER_KEY_UP, [r](App::KeyType k, int p) {
        r->push_back(std::string("PLAYER_KEY_UP ") + App::getKeyName(k) + " " + std::to_string(p));
    }));
    // The axis is written as its number, followed by value and player: \"CONTROLLER_AXIS 12 -1
    // 0\".
    m_links.push_back(lang::event::listen(CONTROLLER_AXIS, [r](App::ControllerAxis a, float v, int p) {
        r->push_back("CONTROLLER_AXIS " + std::to_string(a) + " " + formatFloat(v) + " " + std::to_string(p));
    }));
}

void configure(framework::App::Configuration& config, Record* record) {
    // Recorded before anything is changed, so the line shows the values that came in, for example
    // \"configure 320x200 o0\".
    record->push_back("configure " + std::to_string(config.width) + "x" + std::to_string(config.height) + " o" +
                      std::to_string(config.orientation));
    config.fullscreen = true;
    config.renderer = {gr::Context::PLATFORM_GLES2};
    config.autoOrientations = {gr::Context::ORIENTATION_LANDSCAPE_RIGHT, gr::Context::ORIENTATION_LANDSCAPE_LEFT};
}

framework::Game makeGame(Record* record, std::function<void(framework::App::Configuration&)> adjust) {
    framework::Game game;
    // adjust is captured by value, so the game can be used after makeGame has returned.
    game.configure = [record, adjust](framework::App::Configuration& config) {
        configure(config, record);
        // Calling an empty std::function throws, and the default argument leaves it empty.
        if (adjust) adjust(config);
    };
    game.createApp = [record](framework::OSInterface* os, gr::Context* context) -> framework::App* {
        return new FakeApp(os, context, record);
    };
    return game;
}

framework::HostOptions testOptions(const testing_support::TempDir& dir) {
    framework::HostOptions o;
    // Microseconds per turn: 1000000 / 60, rounded up.
    o.manualClockStep = 16667;
    o.bundleRoot = dir.file("bundle");
    o.appDataRoot = dir.file("appdata");
    o.cacheRoot = dir.file("cache");
    o.windowWidth = 320;
    o.windowHeight = 200;
    return o;
}

}  // namespace fakegame
