#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/framework/App.h"
#include "engine/math/float3.h"

namespace framework {

// Game pads through SDL_GameController, reported only as global framework
// events: each button change as PLAYER_KEY_DOWN/UP (key, player index) then
// KEY_DOWN/UP (key), each axis change as CONTROLLER_AXIS (axis, value, player
// index). Controllers present at start and connected later are handled alike.
// Vertical values are positive downwards (stick or pad pushed up gives -1).
//
// A pad with a motion sensor has its accelerometer turned on; its latest
// sample, in the phone's convention (units of g, gravity pulling: a pad held
// upright in front of you reads (0, -1, 0)), is the host's acceleration.
//
// Analog inputs count as pressed from half way (SDL's own rule for buttons
// bound to axes): triggers are buttons 114 and 117 that report every change
// of pressure; a d-pad direction bound to an axis half sends its down pair
// only when pressed to 0.5 or more and its up pair only when back at exactly 0.
class ControllerInput {
public:
    ControllerInput();
    ~ControllerInput();
    ControllerInput(const ControllerInput&) = delete;
    ControllerInput& operator=(const ControllerInput&) = delete;

    // true when the event was a controller's.
    bool handleEvent(const SDL_Event& e);
    std::size_t getControllerCount() const { return m_pads.size(); }
    // The latest accelerometer sample of an attached pad; none while no
    // attached pad has sent one.
    std::optional<math::float3> getAcceleration() const;

    // SDL's sensor reading (metres per second squared, pointing away from
    // the earth at rest) in the phone's convention.
    static math::float3 toDeviceAcceleration(const float data[3]);

    // The reports of one control, as the platform's value-changed handlers
    // would make them.
    static void buttonChanged(App::KeyType key, bool pressed, int player);
    static void directionChanged(App::KeyType key, float value, bool pressed, int player);
    static void axisChanged(App::ControllerAxis axis, float value, int player);

private:
    enum { DIR_UP, DIR_DOWN, DIR_LEFT, DIR_RIGHT, DIR_COUNT };
    struct Direction {
        int axis = -1;  // joystick axis the direction is bound to, or -1 (a button or hat)
        int sign = 1;   // the half of the axis: +1 or -1
        float value = 0;
    };
    struct Pad {
        SDL_GameController* controller = nullptr;
        SDL_JoystickID id = -1;
        Direction directions[DIR_COUNT];
        float axes[SDL_CONTROLLER_AXIS_MAX] = {};
        float padX = 0, padY = 0;
        std::optional<math::float3> acceleration;
        uint64_t sampleOrder = 0;  // when the latest sample came, among all pads
    };

    void open(int deviceIndex);
    void close(SDL_JoystickID id);
    Pad* find(SDL_JoystickID id);
    void direction(Pad& pad, int dir, float value, bool pressed);

    std::vector<Pad> m_pads;
    uint64_t m_samples = 0;
};

}  // namespace framework
