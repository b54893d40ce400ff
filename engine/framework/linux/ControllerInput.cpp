/*
 * Turns SDL's controller and joystick events into the framework's key and axis events. handleEvent
 * finds the pad by its joystick instance id, drops axis and direction values equal to the stored
 * ones, and hands the rest to the static report functions, which call the listeners. D-pad
 * directions take one of two routes, chosen when open parses the pad's mapping: button events, or
 * raw joystick motion for a direction bound to an axis. Accelerometer samples are stored on the
 * pad for getAcceleration to pick from. A pad's events count only after its added event has opened
 * it.
 */
#include "engine/framework/linux/ControllerInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/framework/Events.h"
#include "engine/lang/Log.h"

namespace framework {

namespace {

// The negative range is one step longer than the positive: -32768 / 32767 is just below -1, so the
// clamp brings it back to -1.
float normalise(Sint16 raw) {
    return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
}

// Analog controls count as pressed from half way.
constexpr float kPressed = 0.5f;

App::KeyType buttonKey(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return App::KEY_GAMEPAD_A;
        case SDL_CONTROLLER_BUTTON_B:
            return App::KEY_GAMEPAD_B;
        case SDL_CONTROLLER_BUTTON_X:
            return App::KEY_GAMEPAD_X;
        case SDL_CONTROLLER_BUTTON_Y:
            return App::KEY_GAMEPAD_Y;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return App::KEY_GAMEPAD_L1;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return App::KEY_GAMEPAD_R1;
        default:
            return App::KEY_NONE;
    }
}

// Both tables are indexed by DIR_UP, DIR_DOWN, DIR_LEFT, DIR_RIGHT, so their order must follow
// that enum.
const App::KeyType kDirectionKeys[] = {App::KEY_GAMEPAD_DPAD_UP, App::KEY_GAMEPAD_DPAD_DOWN,
                                       App::KEY_GAMEPAD_DPAD_LEFT, App::KEY_GAMEPAD_DPAD_RIGHT};
const char* const kDirectionFields[] = {"dpup", "dpdown", "dpleft", "dpright"};

// The axis binding of one mapping field ("dpup:-a6", "dpright:+a7~"), or axis -1.
void parseBinding(const std::string& mapping, const char* field, int& axis, int& sign) {
    axis = -1;
    sign = 1;
    // The leading comma and the colon make the search match a whole field name, not the tail of a
    // longer one.
    const std::string key = std::string(",") + field + ":";
    const size_t at = mapping.find(key);
    if (at == std::string::npos) return;
    size_t i = at + key.size();
    if (i < mapping.size() && (mapping[i] == '+' || mapping[i] == '-')) {
        if (mapping[i] == '-') sign = -1;
        ++i;
    }
    // A button or hat binding stops here with axis still -1, which leaves the direction to the
    // button events.
    if (i >= mapping.size() || mapping[i] != 'a') return;
    ++i;
    int n = 0;
    bool digits = false;
    // The bound on n ends the loop after four significant digits at the latest, so a malformed
    // mapping cannot overflow the int.
    while (i < mapping.size() && mapping[i] >= '0' && mapping[i] <= '9' && n < 1000) {
        n = n * 10 + (mapping[i++] - '0');
        digits = true;
    }
    if (!digits) return;
    // A trailing ~ inverts the axis: "+a7~" starts with sign 1 and ends as axis 7, sign -1.
    if (i < mapping.size() && mapping[i] == '~') sign = -sign;
    axis = n;
}

}  // namespace

ControllerInput::ControllerInput() {
    // The window of a headless run never has focus; pads must still report.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // A failure is only logged; the object stays usable with no pads.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        lang::log::write("ControllerInput", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "Game controllers are not available: %s", SDL_GetError());
    }
}

// The controllers are closed while the subsystem still runs, and it is quit only if it is up,
// since the constructor tolerates a failed start.
ControllerInput::~ControllerInput() {
    for (Pad& pad : m_pads) SDL_GameControllerClose(pad.controller);
    m_pads.clear();
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void ControllerInput::buttonChanged(App::KeyType key, bool pressed, int player) {
    if (pressed) {
        lang::event::call(PLAYER_KEY_DOWN, key, player);
        lang::event::call(KEY_DOWN, key);
    } else {
        lang::event::call(PLAYER_KEY_UP, key, player);
        lang::event::call(KEY_UP, key);
    }
}

// Keeps no state between calls. An axis going 0.3, 0.6, 0.7, 0.3, 0 sends nothing, down, down,
// nothing, up: the gap between 0.5 and 0 stops a value hovering near half way from flickering
// between down and up.
void ControllerInput::directionChanged(App::KeyType key, float value, bool pressed, int player) {
    if (pressed && std::fabs(value) >= 0.5f) {
        buttonChanged(key, true, player);
    } else if (!pressed && value == 0.0f) {
        buttonChanged(key, false, player);
    }
}

void ControllerInput::axisChanged(App::ControllerAxis axis, float value, int player) {
    lang::event::call(CONTROLLER_AXIS, axis, value, player);
}

// The pointer aims into m_pads, so it holds only until open or close changes the vector.
ControllerInput::Pad* ControllerInput::find(SDL_JoystickID id) {
    for (Pad& pad : m_pads) {
        if (pad.id == id) return &pad;
    }
    return nullptr;
}

void ControllerInput::open(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // A device announced twice keeps its one entry, and so its stored values.
    if (find(id)) return;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) {
        lang::log::write("ControllerInput", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "Game controller %d could not be opened: %s", deviceIndex, SDL_GetError());
        return;
    }
    Pad pad;
    pad.controller = controller;
    pad.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    if (char* mapping = SDL_GameControllerMapping(controller)) {
        // SDL hands over ownership of the mapping string, so it is copied and freed before
        // parsing. With no mapping every direction keeps axis -1 and reports through button
        // events.
        const std::string text = mapping;
        SDL_free(mapping);
        for (int d = 0; d < DIR_COUNT; ++d) parseBinding(text, kDirectionFields[d], pad.directions[d].axis, pad.directions[d].sign);
    }
    // The pad's accelerometer, where it has one, reports from now on.
    if (SDL_GameControllerHasSensor(controller, SDL_SENSOR_ACCEL) &&
        SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_ACCEL, SDL_TRUE) != 0)
        lang::log::write("ControllerInput", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "The accelerometer of game controller %d could not be turned on: %s", deviceIndex,
                         SDL_GetError());
    m_pads.push_back(pad);
}

math::float3 ControllerInput::toDeviceAcceleration(const float data[3]) {
    // Same axes (x right, y up, z towards the player); SDL reports the force
    // holding the pad up, the phone the pull of gravity, in g.
    return math::float3(-data[0] / SDL_STANDARD_GRAVITY, -data[1] / SDL_STANDARD_GRAVITY,
                        -data[2] / SDL_STANDARD_GRAVITY);
}

// sampleOrder comes from one counter shared by all pads, so the highest is the newest sample. When
// the pad that sent it is detached, the result falls back to the newest sample among those left.
std::optional<math::float3> ControllerInput::getAcceleration() const {
    const Pad* latest = nullptr;
    for (const Pad& pad : m_pads)
        if (pad.acceleration && (!latest || pad.sampleOrder > latest->sampleOrder)) latest = &pad;
    return latest ? latest->acceleration : std::nullopt;
}

void ControllerInput::close(SDL_JoystickID id) {
    for (auto it = m_pads.begin(); it != m_pads.end(); ++it) {
        if (it->id == id) {
            SDL_GameControllerClose(it->controller);
            m_pads.erase(it);
            // The erase invalidates the iterator, so the loop must not go on.
            return;
        }
    }
}

// Both routes of a direction end here. After the key report, opposite directions are combined into
// one axis value: right alone gives x = 1 - 0 = 1, up alone gives y = 0 - 1 = -1, and left with
// right gives 0. An axis is reported only if its combined value changed.
void ControllerInput::direction(Pad& pad, int dir, float value, bool pressed) {
    Direction& d = pad.directions[dir];
    if (value == d.value) return;  // value-changed reports only
    d.value = value;
    const int player = SDL_GameControllerGetPlayerIndex(pad.controller);
    directionChanged(kDirectionKeys[dir], value, pressed, player);
    const float x = pad.directions[DIR_RIGHT].value - pad.directions[DIR_LEFT].value;
    const float y = pad.directions[DIR_DOWN].value - pad.directions[DIR_UP].value;
    if (x != pad.padX) {
        pad.padX = x;
        axisChanged(App::AXIS_DPAD_X, x, player);
    }
    if (y != pad.padY) {
        pad.padY = y;
        axisChanged(App::AXIS_DPAD_Y, y, player);
    }
}

bool ControllerInput::handleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED:
            // For an added event SDL's which is a device index; for a removed one it is the
            // instance id, hence the different parameters of open and close.
            open(e.cdevice.which);
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            close(e.cdevice.which);
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            Pad* pad = find(e.cbutton.which);
            if (!pad) return false;
            const bool pressed = e.cbutton.state == SDL_PRESSED;
            const Uint8 b = e.cbutton.button;
            if (b >= SDL_CONTROLLER_BUTTON_DPAD_UP && b <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT) {
                // SDL numbers the d-pad buttons up, down, left, right without gaps, so the
                // difference is the DIR_ index.
                const int dir = b - SDL_CONTROLLER_BUTTON_DPAD_UP;
                // A direction bound to an axis reports through the axis, with its value.
                if (pad->directions[dir].axis < 0) direction(*pad, dir, pressed ? 1.0f : 0.0f, pressed);
                return true;
            }
            const App::KeyType key = buttonKey(b);
            if (key != App::KEY_NONE) buttonChanged(key, pressed, SDL_GameControllerGetPlayerIndex(pad->controller));
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            Pad* pad = find(e.caxis.which);
            if (!pad || e.caxis.axis >= SDL_CONTROLLER_AXIS_MAX) return false;
            const float value = normalise(e.caxis.value);
            float& last = pad->axes[e.caxis.axis];
            // Stored values start at 0, so a control that first reports rest sends nothing.
            if (value == last) return true;
            last = value;
            const int player = SDL_GameControllerGetPlayerIndex(pad->controller);
            switch (e.caxis.axis) {
                case SDL_CONTROLLER_AXIS_LEFTX:
                    axisChanged(App::AXIS_LEFT_X, value, player);
                    break;
                case SDL_CONTROLLER_AXIS_LEFTY:
                    axisChanged(App::AXIS_LEFT_Y, value, player);
                    break;
                case SDL_CONTROLLER_AXIS_RIGHTX:
                    axisChanged(App::AXIS_RIGHT_X, value, player);
                    break;
                case SDL_CONTROLLER_AXIS_RIGHTY:
                    axisChanged(App::AXIS_RIGHT_Y, value, player);
                    break;
                case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                    // Raw 16384 gives just over 0.5 and counts as pressed, 16383 falls just short.
                    // Each change of pressure sends a pair again, down or up by this test.
                    buttonChanged(App::KEY_GAMEPAD_L2, value >= kPressed, player);
                    break;
                case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                    buttonChanged(App::KEY_GAMEPAD_R2, value >= kPressed, player);
                    break;
                default:
                    break;
            }
            return true;
        }
        case SDL_CONTROLLERSENSORUPDATE: {
            Pad* pad = find(e.csensor.which);
            if (!pad) return false;
            if (e.csensor.sensor == SDL_SENSOR_ACCEL) {
                pad->acceleration = toDeviceAcceleration(e.csensor.data);
                // Counting before storing gives the first sample order 1, above the 0 of a pad
                // without samples.
                pad->sampleOrder = ++m_samples;
            }
            return true;
        }
        // Raw joystick motion serves the directions that open found bound to an axis, as the
        // mapping numbers joystick axes, not controller axes.
        case SDL_JOYAXISMOTION: {
            Pad* pad = find(e.jaxis.which);
            if (!pad) return false;
            for (int d = 0; d < DIR_COUNT; ++d) {
                const Direction& dir = pad->directions[d];
                // The loop goes on after a match because one axis usually carries two opposite
                // directions.
                if (dir.axis != e.jaxis.axis) continue;
                const float v = static_cast<float>(e.jaxis.value) * static_cast<float>(dir.sign);
                // Multiplying by sign makes the direction's own half positive and the other half
                // 0. With up on "-a7" and down on "+a7", raw -32767 gives up 1 and down 0; raw
                // -32768 is capped at 1.
                const float value = v > 0 ? std::min(1.0f, v / 32767.0f) : 0.0f;
                direction(*pad, d, value, value >= kPressed);
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace framework
