/*
 * Feeds SDL virtual joysticks through the main loop into the controller input and compares the
 * framework events that come out, written as lines of text, with exact sequences. The fixture
 * attaches one pad, passes the loop's SDL events to the ControllerInput and turns the loop after
 * each button or axis change, so a test can compare at once. Where the whole record is compared,
 * an extra event fails as surely as a missing or misplaced one. Sensor reports and one removal are
 * pushed as hand-made SDL events, and the direction rules are also called directly, without a pad.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "engine/framework/linux/ControllerInput.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/framework/tests/FakeGame.h"

namespace {

using fakegame::Record;

// Virtual pads: one with SDL's own mapping of a virtual game controller
// (d-pad as buttons 11 to 14), one whose d-pad lies on two axes, so that it
// reports how far each direction is pressed.
struct Pads {
    SDL_Joystick* joystick = nullptr;
    int player = -1;

    // Returns the SDL device index, or a negative value on failure, which the fixture checks.
    static int attach(Uint16 product, int axes) {
        SDL_VirtualJoystickDesc d;
        // Fields not set below must be zero, since SDL reads the whole description.
        SDL_zero(d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = static_cast<Uint16>(axes);
        // Buttons 0 to 14, so that the d-pad's last button, 14, exists.
        d.nbuttons = 15;
        d.vendor_id = 0x1209;
        // The product id goes into the pad's GUID. As the two kinds of pad differ in it, the
        // mapping added for the analog one does not apply to the other.
        d.product_id = product;
        d.name = "Test Pad";
        return SDL_JoystickAttachVirtualEx(&d);
    }
};

struct ControllerFixture {
    Record record;
    // Declared after record, and so destroyed before it: no listener is left holding a pointer to
    // a dead record.
    fakegame::EventRecorder events{&record};
    framework::MainLoop loop;
    int device = -1;
    SDL_Joystick* joystick = nullptr;
    std::unique_ptr<framework::ControllerInput> input;

    // analogPad: the d-pad is mapped to the halves of axes 6 and 7.
    explicit ControllerFixture(bool analogPad, bool connectFirst = true) {
        // Lets SDL deliver joystick input even when no window of the program has the keyboard
        // focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        // Created before the pad exists, the input can learn of it only from SDL's device-added
        // event.
        if (!connectFirst) makeInput();
        // The analog pad needs eight axes because its mapping uses axes 6 and 7 on top of the
        // sticks and triggers, which take 0 to 5.
        device = Pads::attach(analogPad ? 0x0002 : 0x0001, analogPad ? 8 : 6);
        EXPECT_GE(device, 0) << SDL_GetError();
        if (analogPad) {
            char guid[64];
            SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device), guid, sizeof guid);
            const std::string mapping = std::string(guid) +
                                        ",Test Pad,a:b0,b:b1,x:b2,y:b3,leftshoulder:b9,rightshoulder:b10,"
                                        "dpup:-a6,dpdown:+a6,dpleft:-a7,dpright:+a7,leftx:a0,lefty:a1,rightx:a2,"
                                        "righty:a3,lefttrigger:a4,righttrigger:a5,";
            // SDL looks mappings up by GUID. This one has to be registered before makeInput below,
            // so that the pad already has it when the input starts.
            EXPECT_GE(SDL_GameControllerAddMapping(mapping.c_str()), 0) << SDL_GetError();
        }
        // The fixture's own handle, needed to set the virtual buttons and axes and to ask for the
        // player index.
        joystick = SDL_JoystickOpen(device);
        if (connectFirst) makeInput();
        loop.addEventHandler([this](const SDL_Event& e) { input->handleEvent(e); });
        // Events caused by attaching the pad are handled here and then dropped from the record, so
        // that each test starts with an empty one.
        pump();
        record.clear();
    }
    ~ControllerFixture() {
        // The input goes first, while the joystick subsystem it uses is still running. No turn
        // follows, so the loop's handler does not reach the empty pointer.
        input.reset();
        SDL_JoystickClose(joystick);
        SDL_JoystickDetachVirtual(device);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    void makeInput() { input = std::make_unique<framework::ControllerInput>(); }
    // Setting a virtual control only stores its state; SDL makes events of it when it next updates
    // its joysticks, so nothing reaches the record until the loop has turned.
    void pump() {
        for (int i = 0; i < 3; ++i) loop.turn(false);
    }
    int player() { return SDL_JoystickGetPlayerIndex(joystick); }
    // The player number as it ends a recorded line, asked from SDL instead of assumed to be 0.
    std::string p() { return " " + std::to_string(player()); }
    void button(int b, bool down) {
        SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0);
        pump();
    }
    void axis(int a, Sint16 v) {
        SDL_JoystickSetVirtualAxis(joystick, a, v);
        pump();
    }
};

TEST(ControllerInputTest, ButtonsSendThePlayerKeyEventThenThePlainOne) {
    ControllerFixture f(false);
    ASSERT_EQ(f.input->getControllerCount(), 1u);  // connected before the input started
    const std::pair<int, const char*> buttons[] = {{0, "GAMEPAD_A"},  {1, "GAMEPAD_B"},  {2, "GAMEPAD_X"},
                                                   {3, "GAMEPAD_Y"},  {9, "GAMEPAD_L1"}, {10, "GAMEPAD_R1"}};
    for (auto [b, name] : buttons) {
        f.record.clear();
        f.button(b, true);
        f.button(b, false);
        const std::string key = name;
        EXPECT_EQ(f.record, (Record{"PLAYER_KEY_DOWN " + key + f.p(), "KEY_DOWN " + key,
                                    "PLAYER_KEY_UP " + key + f.p(), "KEY_UP " + key}))
            << name;
    }
    f.record.clear();
    f.button(6, true);  // start: not among the attached controls
    f.button(6, false);
    EXPECT_TRUE(f.record.empty());
}

// In the record, axes 1 and 2 are the left stick's horizontal and vertical, 3 and 4 the right
// stick's. Both ends of SDL's range must give exactly -1 and 1, although -32768 and 32767 differ
// in size.
TEST(ControllerInputTest, SticksSendAxesWithUpNegative) {
    ControllerFixture f(false);
    f.axis(1, -32768);  // left stick pushed up
    f.axis(0, 32767);   // left stick right
    f.axis(3, 32767);   // right stick down
    f.axis(2, -32768);  // right stick left
    f.axis(1, 0);
    EXPECT_EQ(f.record, (Record{"CONTROLLER_AXIS 2 -1" + f.p(), "CONTROLLER_AXIS 1 1" + f.p(),
                                "CONTROLLER_AXIS 4 1" + f.p(), "CONTROLLER_AXIS 3 -1" + f.p(),
                                "CONTROLLER_AXIS 2 0" + f.p()}));
}

TEST(ControllerInputTest, TriggersArePressureButtons) {
    ControllerFixture f(false);
    f.axis(4, 32767);  // fully pressed
    // The raw axis runs from -32768 at rest to 32767 fully pressed, so 8000 is (8000 + 32768) /
    // 65535, about 0.62 of the way. Each report past half sends the pair again, so a listener may
    // see two downs without an up between them.
    f.axis(4, 8000);   // eased off but still past half: another down pair
    f.axis(4, -32768); // released
    f.axis(5, 32767);
    EXPECT_EQ(f.record, (Record{"PLAYER_KEY_DOWN GAMEPAD_L2" + f.p(), "KEY_DOWN GAMEPAD_L2",
                                "PLAYER_KEY_DOWN GAMEPAD_L2" + f.p(), "KEY_DOWN GAMEPAD_L2",
                                "PLAYER_KEY_UP GAMEPAD_L2" + f.p(), "KEY_UP GAMEPAD_L2",
                                "PLAYER_KEY_DOWN GAMEPAD_R2" + f.p(), "KEY_DOWN GAMEPAD_R2"}));
}

// Each change of a d-pad button is reported twice over: first as the key pair, then as a value on
// pad axis 12 (vertical) or 11 (horizontal), back to 0 on release.
TEST(ControllerInputTest, DigitalPadSendsKeysAndPadAxes) {
    ControllerFixture f(false);
    f.button(11, true);  // up
    f.button(11, false);
    f.button(14, true);  // right
    f.button(14, false);
    EXPECT_EQ(f.record, (Record{"PLAYER_KEY_DOWN GAMEPAD_DPAD_UP" + f.p(), "KEY_DOWN GAMEPAD_DPAD_UP",
                                "CONTROLLER_AXIS 12 -1" + f.p(), "PLAYER_KEY_UP GAMEPAD_DPAD_UP" + f.p(),
                                "KEY_UP GAMEPAD_DPAD_UP", "CONTROLLER_AXIS 12 0" + f.p(),
                                "PLAYER_KEY_DOWN GAMEPAD_DPAD_RIGHT" + f.p(), "KEY_DOWN GAMEPAD_DPAD_RIGHT",
                                "CONTROLLER_AXIS 11 1" + f.p(), "PLAYER_KEY_UP GAMEPAD_DPAD_RIGHT" + f.p(),
                                "KEY_UP GAMEPAD_DPAD_RIGHT", "CONTROLLER_AXIS 11 0" + f.p()}));
}

TEST(ControllerInputTest, AnalogPadDirectionsSendKeysFromHalfWayAndUpOnlyAtZero) {
    // axis is the joystick's raw axis number, padAxis the number the framework's axis event
    // carries.
    struct Direction {
        int axis;
        int sign;
        const char* key;
        int padAxis;
        int padSign;  // sign of the pad axis value for this direction
    };
    const Direction directions[] = {{6, -1, "GAMEPAD_DPAD_UP", 12, -1},
                                    {6, 1, "GAMEPAD_DPAD_DOWN", 12, 1},
                                    {7, -1, "GAMEPAD_DPAD_LEFT", 11, -1},
                                    {7, 1, "GAMEPAD_DPAD_RIGHT", 11, 1}};
    for (const Direction& d : directions) {
        // A new pad for each direction, so that a key left down by one cannot affect the next.
        ControllerFixture f(true);
        const std::string key = d.key;
        const std::string ax = "CONTROLLER_AXIS " + std::to_string(d.padAxis) + " ";
        // The cast cuts off the fraction, which explains the odd expected values: 0.3 * 32767 =
        // 9830.1 becomes 9830, and 9830 / 32767 prints as 0.299997.
        const auto raw = [&](float v) { return static_cast<Sint16>(d.sign * v * 32767.0f); };
        // Zero never gets a minus sign. A negative zero would be printed as -0, so the last step
        // also checks that a pad at rest reports plain 0.
        const auto pad = [&](const char* v) { return ax + (d.padSign < 0 && std::string(v) != "0" ? "-" : "") + v + f.p(); };
        f.axis(d.axis, raw(0.3f));  // pressed lightly: no key
        EXPECT_EQ(f.record, (Record{pad("0.299997")})) << key;
        f.record.clear();
        f.axis(d.axis, raw(0.6f));  // past half: the down pair
        EXPECT_EQ(f.record, (Record{"PLAYER_KEY_DOWN " + key + f.p(), "KEY_DOWN " + key, pad("0.599994")})) << key;
        f.record.clear();
        f.axis(d.axis, raw(0.3f));  // eased off: not pressed, not zero: no key
        EXPECT_EQ(f.record, (Record{pad("0.299997")})) << key;
        f.record.clear();
        f.axis(d.axis, 0);  // back at rest: the up pair
        EXPECT_EQ(f.record, (Record{"PLAYER_KEY_UP " + key + f.p(), "KEY_UP " + key, pad("0")})) << key;
    }
}

TEST(ControllerInputTest, APadConnectedLaterIsHandledAndRemovedPadsAreClosed) {
    // The second argument starts the input before the pad is attached.
    ControllerFixture f(false, false);
    ASSERT_EQ(f.input->getControllerCount(), 1u);
    f.button(0, true);
    // Just the down pair: the pad was opened once, not once at the start and again on its added
    // event.
    EXPECT_EQ(f.record.size(), 2u);
    SDL_JoystickClose(f.joystick);
    // Cleared because the fixture's destructor closes this handle too.
    f.joystick = nullptr;
    SDL_JoystickDetachVirtual(f.device);
    f.pump();
    EXPECT_EQ(f.input->getControllerCount(), 0u);
}

// A sensor report of the fixture's pad, as SDL sends it.
void sensor(ControllerFixture& f, SDL_SensorType type, float x, float y, float z, SDL_JoystickID which = -2) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERSENSORUPDATE;
    // The default of -2 means the fixture's own pad; a default argument cannot refer to f. Another
    // value is sent as given, to imitate a pad that is not attached.
    e.csensor.which = which == -2 ? SDL_JoystickInstanceID(f.joystick) : which;
    e.csensor.sensor = type;
    e.csensor.data[0] = x;
    e.csensor.data[1] = y;
    e.csensor.data[2] = z;
    SDL_PushEvent(&e);
    f.pump();
}

TEST(ControllerInputTest, TheLatestAccelerometerSampleOfAnAttachedPadInThePhonesConvention) {
    ControllerFixture f(false);
    EXPECT_FALSE(f.input->getAcceleration().has_value()) << "no sample yet";
    const float g = SDL_STANDARD_GRAVITY;
    sensor(f, SDL_SENSOR_GYRO, 1, 2, 3);  // not the accelerometer
    EXPECT_FALSE(f.input->getAcceleration().has_value());
    sensor(f, SDL_SENSOR_ACCEL, 0, g, 0, 12345);  // no such pad
    EXPECT_FALSE(f.input->getAcceleration().has_value());
    // Upright in front of the player: SDL reads +g up, the phone -1 g.
    sensor(f, SDL_SENSOR_ACCEL, 0, g, 0);
    // ASSERT, not EXPECT: the lines below dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(f.input->getAcceleration().has_value());
    EXPECT_NEAR(f.input->getAcceleration()->x, 0.0f, 1e-6f);
    EXPECT_NEAR(f.input->getAcceleration()->y, -1.0f, 1e-6f);
    EXPECT_NEAR(f.input->getAcceleration()->z, 0.0f, 1e-6f);
    // Lying face up, tipped right: the latest sample counts.
    sensor(f, SDL_SENSOR_ACCEL, g / 2, 0, g);
    // Each component is divided by standard gravity and its sign turned: g / 2 becomes -0.5 and g
    // becomes -1.
    EXPECT_NEAR(f.input->getAcceleration()->x, -0.5f, 1e-6f);
    EXPECT_NEAR(f.input->getAcceleration()->z, -1.0f, 1e-6f);
    // Its pad gone, the sample goes with it.
    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    // Only the event is sent; the virtual pad itself stays attached until the fixture ends.
    removed.cdevice.which = SDL_JoystickInstanceID(f.joystick);
    SDL_PushEvent(&removed);
    f.pump();
    EXPECT_FALSE(f.input->getAcceleration().has_value());
}

// Calls the rule directly with key, value, pressed flag and player, so neither SDL nor a pad is
// involved.
TEST(ControllerInputTest, DirectionReportRules) {
    Record record;
    fakegame::EventRecorder events(&record);
    using framework::App;
    using framework::ControllerInput;
    ControllerInput::directionChanged(App::KEY_GAMEPAD_DPAD_LEFT, 0.3f, true, 2);   // light: nothing
    // The limit is inclusive: exactly 0.5 already sends the pair.
    ControllerInput::directionChanged(App::KEY_GAMEPAD_DPAD_LEFT, 0.5f, true, 2);   // down pair
    ControllerInput::directionChanged(App::KEY_GAMEPAD_DPAD_LEFT, 0.2f, false, 2);  // not zero: nothing
    ControllerInput::directionChanged(App::KEY_GAMEPAD_DPAD_LEFT, 0.0f, false, 2);  // up pair
    ControllerInput::directionChanged(App::KEY_GAMEPAD_DPAD_LEFT, -0.7f, true, 2);  // magnitude counts
    EXPECT_EQ(record, (Record{"PLAYER_KEY_DOWN GAMEPAD_DPAD_LEFT 2", "KEY_DOWN GAMEPAD_DPAD_LEFT",
                              "PLAYER_KEY_UP GAMEPAD_DPAD_LEFT 2", "KEY_UP GAMEPAD_DPAD_LEFT",
                              "PLAYER_KEY_DOWN GAMEPAD_DPAD_LEFT 2", "KEY_DOWN GAMEPAD_DPAD_LEFT"}));
}

}  // namespace
