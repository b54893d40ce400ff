/*
 * Binds script function names to members of one object and carries each call on to the GameLua it
 * holds, to the app behind that, or to the app's operating system interface. Text fields live in
 * GameLua's map by name, so create comes before activate or deactivate, and an unknown name is
 * logged and ignored. Numbers arrive as floats and are checked before they are cut to int. Where
 * the app or its system interface is missing, the mouse and window functions do nothing or answer
 * false.
 */
#include "pemberlock/core/api/UpdateInputApi.h"

#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/LuaApi.h"
#include "pemberlock/core/GameApp.h"

#include <cmath>
#include <memory>

#include "engine/framework/OSInterface.h"
#include "engine/lang/Log.h"
#include "pemberlock/presentation/DebugConsole.h"
#include "pemberlock/presentation/TextInput.h"

void UpdateInputApi::describe(LuaApi& api) {
    api.add(1, "resetTimer", this, &UpdateInputApi::resetTimer);
    api.add(2, "getGameTimer", this, &UpdateInputApi::getGameTimer);
    api.add(3, "requestExit", this, &UpdateInputApi::requestExit);
    api.add(87, "createTextInputField", this, &UpdateInputApi::createTextInputField);
    api.add(88, "removeTextInputField", this, &UpdateInputApi::removeTextInputField);
    api.add(89, "activateTextInputField", this, &UpdateInputApi::activateTextInputField);
    api.add(90, "deactivateTextInputField", this, &UpdateInputApi::deactivateTextInputField);
    api.add(99, "toggleZoomSteps", this, &UpdateInputApi::toggleZoomSteps);
    api.add(113, "setAccelerometerActive", this, &UpdateInputApi::setAccelerometerActive);
    api.add(128, "activateDebugConsole", this, &UpdateInputApi::activateDebugConsole);
    api.add(129, "deactivateDebugConsole", this, &UpdateInputApi::deactivateDebugConsole);
    api.add(154, "captureMouse", this, &UpdateInputApi::captureMouse);
    api.add(155, "isMouseCaptured", this, &UpdateInputApi::isMouseCaptured);
    api.add(156, "setFullScreenMode", this, &UpdateInputApi::setFullScreenMode);
    api.add(157, "setResolution", this, &UpdateInputApi::setResolution);
    api.add(158, "isInFullScreenMode", this, &UpdateInputApi::isInFullScreenMode);
    api.add(159, "getClipboardText", this, &UpdateInputApi::getClipboardText);
    api.add(160, "setMousePosition", this, &UpdateInputApi::setMousePosition);
    api.add(161, "enableMotion", this, &UpdateInputApi::enableMotion);
    api.add(162, "isMotionEnabled", this, &UpdateInputApi::isMotionEnabled);
    api.add(165, "setUpdating", this, &UpdateInputApi::setUpdating);
}

void UpdateInputApi::createTextInputField(std::string name) {
    // A field replaced under the same name goes with its entry.
    m_gameLua.getTextInputFields()[name] = std::make_unique<TextInput>(name, &m_gameLua);
}

// Erasing a name that has no field changes nothing and, unlike activating one, logs no warning.
void UpdateInputApi::removeTextInputField(std::string name) {
    m_gameLua.getTextInputFields().erase(name);
}

namespace {

// The named field, or null (logged) when the scripts made none of that name.
TextInput* findTextInputField(GameLua& gameLua, const char* function, const std::string& name) {
    auto& fields = gameLua.getTextInputFields();
    // Looks up with find, since indexing would add an empty entry for an unknown name.
    auto it = fields.find(name);
    if (it != fields.end()) return it->second.get();
    // The caller's name is passed in because this log line serves both callers and __LINE__ is the
    // same for them.
    lang::log::write("", __FILE__, function, __LINE__, lang::log::LEVEL_WARNING,
                     "Tried to access non-existant text input field!");
    return nullptr;
}

}  // namespace

void UpdateInputApi::activateTextInputField(std::string name, std::string text) {
    if (TextInput* field = findTextInputField(m_gameLua, "activateTextInputField", name)) field->activate(text);
}

void UpdateInputApi::deactivateTextInputField(std::string name) {
    if (TextInput* field = findTextInputField(m_gameLua, "deactivateTextInputField", name)) field->deactivate();
}

void UpdateInputApi::toggleZoomSteps(float minimum, float maximum, float count) {
    // The cast gives null both for no app and for an app of another type, and either way the call
    // is dropped.
    GameApp* app = dynamic_cast<GameApp*>(m_gameLua.getApp());
    if (!app) return;
    // A count that is not a small whole number cannot name a step.
    if (!std::isfinite(count) || count < 1 || count > 1e6f) {
        lang::log::write("", __FILE__, "toggleZoomSteps", __LINE__, lang::log::LEVEL_WARNING,
                         "Zoom step count %g is not 1 or more", static_cast<double>(count));
        return;
    }
    // The cut drops the fraction, so 3.9 gives 3 steps; the check above refused 0.5 and NaN and
    // keeps the value within int.
    app->toggleZoomSteps(minimum, maximum, static_cast<int>(count));
}

void UpdateInputApi::setAccelerometerActive(bool on) {
    m_gameLua.setAccelerometerActive(on);
}

void UpdateInputApi::activateDebugConsole(std::string text) {
    m_gameLua.getDebugConsole().activate(text);
}

void UpdateInputApi::deactivateDebugConsole() {
    m_gameLua.getDebugConsole().deactivate();
}

namespace {

// Null when there is no app or the app has no system interface, so callers test it before use.
framework::OSInterface* osOf(GameLua& gameLua) {
    return gameLua.getApp() ? gameLua.getApp()->getOS() : nullptr;
}

// A script's pixel number as an int; false (logged) for one that is not a
// finite number in range, whose cut would be undefined.
bool toPixels(const char* function, float value, int& out) {
    // NaN compares false with everything, so the range test alone would let it through. Negative
    // values pass, and callers that need a positive number check that themselves.
    if (!std::isfinite(value) || std::fabs(value) > 1e6f) {
        lang::log::write("", __FILE__, function, __LINE__, lang::log::LEVEL_WARNING, "%s: %g is not a pixel count",
                         function, static_cast<double>(value));
        return false;
    }
    // Cuts toward zero: 799.9 becomes 799 and -0.5 becomes 0. On failure out keeps the caller's
    // value.
    out = static_cast<int>(value);
    return true;
}

}  // namespace

void UpdateInputApi::captureMouse(bool on) {
    if (framework::OSInterface* os = osOf(m_gameLua)) os->captureMouse(on);
}

bool UpdateInputApi::isMouseCaptured() {
    framework::OSInterface* os = osOf(m_gameLua);
    return os && os->isMouseCaptured();
}

void UpdateInputApi::setFullScreenMode(bool on) {
    if (framework::OSInterface* os = osOf(m_gameLua)) os->setFullScreenMode(on);
}

void UpdateInputApi::setResolution(float width, float height) {
    int w = 0, h = 0;
    // A bad width ends the call before the height is looked at, so one call logs one warning at
    // most.
    if (!toPixels("setResolution", width, w) || !toPixels("setResolution", height, h)) return;
    // Tested after the cut, so a width of 0.5, which passes as a pixel number, is refused here as
    // 0.
    if (w <= 0 || h <= 0) {
        lang::log::write("", __FILE__, "setResolution", __LINE__, lang::log::LEVEL_WARNING,
                         "setResolution: %d x %d is not a size", w, h);
        return;
    }
    if (framework::OSInterface* os = osOf(m_gameLua)) os->resize(w, h);
}

bool UpdateInputApi::isInFullScreenMode() {
    framework::OSInterface* os = osOf(m_gameLua);
    return os && os->isInFullScreenMode();
}

std::string UpdateInputApi::getClipboardText() {
    // The scripts never see what the user copied.
    return std::string();
}

bool UpdateInputApi::setMousePosition(float x, float y) {
    int px = 0, py = 0;
    if (!toPixels("setMousePosition", x, px) || !toPixels("setMousePosition", y, py)) return false;
    framework::OSInterface* os = osOf(m_gameLua);
    // True only when the system interface exists and answers nonzero.
    return os && os->setMousePosition(px, py) != 0;
}

void UpdateInputApi::enableMotion(bool) {
    // Kept for the scripts of other platforms; motion is the accelerometer's here.
}

// Stays false even after enableMotion(true), which ignores its argument.
bool UpdateInputApi::isMotionEnabled() {
    return false;
}

void UpdateInputApi::setUpdating(bool on) {
    m_gameLua.setUpdating(on);
}
void UpdateInputApi::resetTimer() {
    m_gameLua.resetTimer();
}

int UpdateInputApi::getGameTimer() {
    return m_gameLua.getGameTimer();
}

void UpdateInputApi::requestExit() {
    // A request made while quitting is not safe is dropped, not queued here, so the script has to
    // ask again.
    if (m_gameLua.isSafeToQuit() && m_gameLua.getApp()) m_gameLua.getApp()->requestExit(0);
}
