/*
 * Holds the application's input state, exit request and data path, and registers the current
 * instance. Constructing an App makes it the current one, replacing any earlier pointer without
 * deleting that object. Touches are matched by id: a move replaces the stored touch, or is ignored
 * if the id is unknown, and an end removes it.
 */
#include "engine/framework/App.h"

#include <algorithm>

#include "engine/framework/OSInterface.h"

namespace framework {

namespace {

App* g_instance = nullptr;

#define TESSEL_FRAMEWORK_KEY_NAME(id, name) name,
const char* const kKeyNames[] = {TESSEL_FRAMEWORK_KEY_TYPES(TESSEL_FRAMEWORK_KEY_NAME)};
#undef TESSEL_FRAMEWORK_KEY_NAME
// KEY_COUNT follows the last listed key, so equality means that each valid code has a name.
static_assert(sizeof kKeyNames / sizeof kKeyNames[0] == App::KEY_COUNT);

bool validKey(App::KeyType key) {
    return key >= 0 && key < App::KEY_COUNT;
}

}  // namespace

App::App(OSInterface* osInterface, const std::string& dataFolder)
    : os(osInterface), exitRequested(false), exitCode(0) {
    std::fill(std::begin(keys), std::end(keys), false);
    g_instance = this;
    dataPath = io::PathName(dataFolder);
}

App::~App() {
    // An older App being destroyed must not unregister a newer one.
    if (g_instance == this) g_instance = nullptr;
}

void App::touchBegan(const TouchEvent& touch) {
    touches.push_back(touch);
}

void App::touchMoved(const TouchEvent& touch) {
    for (TouchEvent& t : touches) {
        if (t.id == touch.id) {
            t = touch;
            return;
        }
    }
}

void App::touchEnded(const TouchEvent& touch) {
    std::erase_if(touches, [&](const TouchEvent& t) { return t.id == touch.id; });
}

void App::clearTouches() {
    touches.clear();
}

void App::activate(bool) {
    // Runs for activation and deactivation alike, so no key stays down across the change.
    std::fill(std::begin(keys), std::end(keys), false);
    clearTouches();
}

void App::setDataPath(const std::string& folder) {
    dataPath = io::PathName(folder);
}

std::string App::getResourcePath(const std::string& relative) const {
    // Without OS services the base is empty.
    const std::string base = os ? os->getBasePath() : std::string();
    return io::PathName(io::PathName(base, dataPath.toString()).toString(), relative).toString();
}

void App::setKeyState(KeyType key, bool down) {
    if (validKey(key)) keys[key] = down;
}

bool App::isKeyDown(KeyType key) const {
    return validKey(key) && keys[key];
}

void App::requestExit(int code) {
    exitRequested = true;
    exitCode = code;
}

const char* App::getKeyName(KeyType key) {
    return validKey(key) ? kKeyNames[key] : kKeyNames[KEY_NONE];
}

App* App::getInstance() {
    return g_instance;
}

bool App::hasInstance() {
    return g_instance != nullptr;
}

void App::destroyInstance() {
    App* app = g_instance;
    // Unregistered before the delete, so getInstance already returns null while destructors run.
    g_instance = nullptr;
    delete app;
}

}  // namespace framework
