/*
 * Feeds SDL finger, mouse, window and key events into a running host and compares the fake app's
 * record of callbacks with the expected sequence. Each helper pushes one event and turns the loop
 * once, so its effects are in the record when the helper returns. Touches go to the view
 * controller and the app; one of them at a time, the single touch, also moves the pointer and
 * holds KEY_LBUTTON down. Tests clear the record after their setup steps, so that only the step
 * under test is compared.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/framework/Events.h"
#include "engine/framework/linux/GLView.h"
#include "engine/framework/linux/Host.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/framework/linux/ViewController.h"
#include "engine/framework/tests/FakeGame.h"

namespace {

using fakegame::FakeApp;
using fakegame::Record;
using framework::App;
using framework::Host;

// A launched, active host whose frames do not record; input is pushed as SDL
// events and taken by one loop turn.
struct InputFixture {
    // Members are destroyed in reverse order, so the host goes first, while the directory, the
    // record and the recorder it was set up with still exist. Keep the host last.
    testing_support::TempDir dir;
    Record record;
    fakegame::EventRecorder events{&record, false};
    Host host{fakegame::testOptions(dir), fakegame::makeGame(&record)};

    // The host is launched, given one turn and then activated, the state the input tests start
    // from. What launching recorded is cleared at the end, so expected records start with the
    // first input.
    InputFixture() {
        host.finishLaunching();
        host.getMainLoop().turn(false);
        host.becomeActive();
        app()->recordUpdates = false;
        record.clear();
    }
    // The cast holds because the host is built with the fake game. The app is found through the
    // singleton, so use one fixture at a time.
    FakeApp* app() { return static_cast<FakeApp*>(App::getInstance()); }
    uint32_t window() { return host.getView()->getWindowID(); }
    void pump() { host.getMainLoop().turn(false); }

    // The position is a fraction of the window, as SDL reports fingers, while the mouse helpers
    // below take pixels. The finger id ties the down, motion and up events of one touch together.
    void finger(Uint32 type, SDL_FingerID finger, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = finger;
        e.tfinger.x = x;
        e.tfinger.y = y;
        e.tfinger.windowID = window();
        SDL_PushEvent(&e);
        pump();
    }
    // The last argument is the mouse id. Passing SDL_TOUCH_MOUSEID makes the event look like one
    // that SDL derived from a finger.
    void button(Uint32 type, Uint8 which_button, Sint32 x, Sint32 y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        e.button.button = which_button;
        e.button.which = which;
        e.button.x = x;
        e.button.y = y;
        e.button.windowID = window();
        SDL_PushEvent(&e);
        pump();
    }
    // The state is a mask of held buttons, such as SDL_BUTTON_LMASK, not a button number.
    void motion(Sint32 x, Sint32 y, Uint32 state, Uint32 which = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = state;
        e.motion.which = which;
        e.motion.windowID = window();
        SDL_PushEvent(&e);
        pump();
    }
    void key(Uint32 type, SDL_Keycode sym, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat;
        e.key.windowID = window();
        SDL_PushEvent(&e);
        pump();
    }
};

TEST(TouchInputTest, TwoFingersOnlyTheFirstDrivesThePointerAndKey57) {
    InputFixture f;
    // The window is 320x200 pixels; finger positions are fractions of it.
    f.finger(SDL_FINGERDOWN, 10, 0.25f, 0.5f);   // first finger: (80, 100)
    f.finger(SDL_FINGERDOWN, 11, 0.5f, 0.25f);   // second finger: (160, 50)
    f.finger(SDL_FINGERMOTION, 11, 0.75f, 0.25f);
    f.finger(SDL_FINGERMOTION, 10, 0.5f, 0.5f);
    f.finger(SDL_FINGERUP, 10, 0.5f, 0.75f);     // lifting the first releases key 57
    EXPECT_FALSE(f.app()->isKeyDown(App::KEY_LBUTTON));
    ASSERT_EQ(f.app()->getTouches().size(), 1u);
    // Finger 11 is still down, and the pointer is free, yet its move to (80, 50) gives touch
    // records only. A touch that began as the second stays so until it ends.
    f.finger(SDL_FINGERMOTION, 11, 0.25f, 0.25f);  // the second never becomes the single touch
    f.finger(SDL_FINGERUP, 11, 0.25f, 0.25f);
    // For each event the touch callback comes first, then the touch event, then the pointer move
    // and last the key change. The pointer thus already stands at the new place when the key goes
    // down or up.
    EXPECT_EQ(f.record, (Record{
                            "touchBegan 80,100 #1", "TOUCH_BEGAN 80,100 #1", "pointerMoved 80,100", "keyDown LBUTTON",
                            "touchBegan 160,50 #2", "TOUCH_BEGAN 160,50 #2",
                            "touchMoved 240,50 #2", "TOUCH_MOVED 240,50 #2",
                            "touchMoved 160,100 #1", "TOUCH_MOVED 160,100 #1", "pointerMoved 160,100",
                            "touchEnded 160,150 #1", "TOUCH_ENDED 160,150 #1", "pointerMoved 160,150", "keyUp LBUTTON",
                            "touchMoved 80,50 #2", "TOUCH_MOVED 80,50 #2",
                            "touchEnded 80,50 #2", "TOUCH_ENDED 80,50 #2",
                        }));
    EXPECT_TRUE(f.app()->getTouches().empty());
    EXPECT_TRUE(f.host.getViewController()->getLiveTouches().empty());
}

TEST(TouchInputTest, UnknownFingersAndTouchMadeMouseEventsAreIgnored) {
    InputFixture f;
    // No finger-down came for id 99, so there is no touch to move or end.
    f.finger(SDL_FINGERMOTION, 99, 0.5f, 0.5f);
    f.finger(SDL_FINGERUP, 99, 0.5f, 0.5f);
    // SDL can report one finger both as a touch and as a mouse. Taking the mouse copy too would
    // begin a second touch for the same finger.
    f.button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10, SDL_TOUCH_MOUSEID);
    f.motion(20, 20, SDL_BUTTON_LMASK, SDL_TOUCH_MOUSEID);
    f.button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 20, 20, SDL_TOUCH_MOUSEID);
    f.button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 10);
    f.motion(30, 30, 0);  // no button held: no touch
    EXPECT_TRUE(f.record.empty());
}

TEST(TouchInputTest, TheLeftMouseButtonIsTheSingleTouch) {
    InputFixture f;
    f.button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
    f.motion(15, 25, SDL_BUTTON_LMASK);
    f.button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 16, 26);
    // Touch numbers are not reused here: the ended touch was #1 and this one is #2.
    f.button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 2);  // a new press is a new touch
    EXPECT_EQ(f.record, (Record{"touchBegan 10,20 #1", "TOUCH_BEGAN 10,20 #1", "pointerMoved 10,20", "keyDown LBUTTON",
                                "touchMoved 15,25 #1", "TOUCH_MOVED 15,25 #1", "pointerMoved 15,25",
                                "touchEnded 16,26 #1", "TOUCH_ENDED 16,26 #1", "pointerMoved 16,26", "keyUp LBUTTON",
                                "touchBegan 1,2 #2", "TOUCH_BEGAN 1,2 #2", "pointerMoved 1,2", "keyDown LBUTTON"}));
}

TEST(TouchInputTest, AMoveAfterTheKeyWasResetPressesItAgain) {
    InputFixture f;
    f.finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f);
    // The app's key is released while the finger stays down, so the key state and the touch now
    // disagree. The next move, to (160, 50), brings them together with a fresh keyDown.
    f.app()->setKeyState(App::KEY_LBUTTON, false);
    f.record.clear();
    f.finger(SDL_FINGERMOTION, 1, 0.5f, 0.25f);
    EXPECT_EQ(f.record, (Record{"touchMoved 160,50 #1", "TOUCH_MOVED 160,50 #1", "pointerMoved 160,50",
                                "keyDown LBUTTON"}));
    EXPECT_TRUE(f.app()->isKeyDown(App::KEY_LBUTTON));
}

TEST(TouchInputTest, DeactivationForgetsTheSingleTouchAndHidingReleasesTheKey) {
    InputFixture f;
    f.finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f);
    f.host.resignActive();  // activate(false) clears keys and touches; the single touch is forgotten
    f.host.becomeActive();
    f.record.clear();
    // The finger is still known as touch #1 after the host was inactive, so its move to (80, 100)
    // is reported, but without pointer or key records.
    f.finger(SDL_FINGERMOTION, 1, 0.25f, 0.5f);  // no longer the single touch: no pointer
    EXPECT_EQ(f.record, (Record{"touchMoved 80,100 #1", "TOUCH_MOVED 80,100 #1"}));

    f.finger(SDL_FINGERDOWN, 2, 0.5f, 0.5f);  // the next new finger is
    ASSERT_TRUE(f.app()->isKeyDown(App::KEY_LBUTTON));
    f.record.clear();
    // Two fingers are down at this point, yet hiding the view records only the key release and no
    // touchEnded. The app's touch list is emptied all the same.
    f.host.getViewController()->viewDidDisappear();
    EXPECT_EQ(f.record, (Record{"keyUp LBUTTON"}));
    EXPECT_TRUE(f.app()->getTouches().empty());
}

TEST(TouchInputTest, APressWhoseReleaseTheWindowNeverSawDoesNotSwallowTheNext) {
    struct Case {
        const char* name;
        Uint8 away, back;  // window events between the two presses (0: none)
        Record second;     // what the second press gives
    };
    // The number is #2 because the first press took #1, even when that touch was dropped without
    // an end record.
    const Record pressed = {"touchBegan 1,2 #2", "TOUCH_BEGAN 1,2 #2", "pointerMoved 1,2", "keyDown LBUTTON"};
    const Case cases[] = {
        {"hidden", SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN, pressed},
        {"minimised", SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, pressed},
        // No event at all: the old touch ends where it was, then the new one begins.
        {"lost", 0, 0,
         {"touchEnded 15,25 #1", "TOUCH_ENDED 15,25 #1", "pointerMoved 15,25", "keyUp LBUTTON", "touchBegan 1,2 #2",
          "TOUCH_BEGAN 1,2 #2", "pointerMoved 1,2", "keyDown LBUTTON"}},
    };
    for (const Case& c : cases) {
        InputFixture f;
        auto window = [&](Uint8 event) {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.event = event;
            e.window.windowID = f.window();
            SDL_PushEvent(&e);
            f.pump();
        };
        f.button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
        f.motion(15, 25, SDL_BUTTON_LMASK);
        if (c.away) {
            // Hiding or minimising drops the live touch at once, before the window comes back. The
            // second press then finds nothing to end, unlike in the "lost" case.
            window(c.away);
            EXPECT_TRUE(f.host.getViewController()->getLiveTouches().empty()) << c.name;
            window(c.back);
            ASSERT_TRUE(f.host.isActive()) << c.name;
        }
        f.record.clear();
        // In the "lost" case the first touch began at (10, 20) and moved to (15, 25), so it is
        // ended there, with its key released, before the new touch begins at (1, 2).
        f.button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 2);
        EXPECT_EQ(f.record, c.second) << c.name;
        EXPECT_TRUE(f.app()->isKeyDown(App::KEY_LBUTTON)) << c.name;
        EXPECT_EQ(f.app()->getTouches().size(), 1u) << c.name;
        EXPECT_EQ(f.host.getViewController()->getLiveTouches().size(), 1u) << c.name;
    }
}

TEST(KeyboardInputTest, KeysReachTheKeySlotsThroughTheKeyTable) {
    InputFixture f;
    f.key(SDL_KEYDOWN, SDLK_a);
    f.key(SDL_KEYDOWN, SDLK_a, 1);  // auto-repeat: already down
    f.key(SDL_KEYDOWN, SDLK_LSHIFT);
    // Both shift keys share KEY_SHIFT, so the second press finds the slot already down and adds no
    // record.
    f.key(SDL_KEYDOWN, SDLK_RSHIFT);  // the same key code: already down
    f.key(SDL_KEYDOWN, SDLK_F13);     // not in the table
    EXPECT_TRUE(f.app()->isKeyDown(App::KEY_A));
    EXPECT_TRUE(f.app()->isKeyDown(App::KEY_SHIFT));
    f.key(SDL_KEYUP, SDLK_a);
    f.key(SDL_KEYUP, SDLK_ESCAPE);  // never down: nothing
    // The keypad 7 is recorded as plain "7".
    f.key(SDL_KEYDOWN, SDLK_KP_7);
    f.key(SDL_KEYDOWN, SDLK_VOLUMEUP);
    EXPECT_FALSE(f.app()->isKeyDown(App::KEY_A));
    // Nine key events give five records, since only a change of a key slot is recorded: the
    // repeat, the second shift, F13 and the unmatched escape release leave none.
    EXPECT_EQ(f.record, (Record{"keyDown A", "keyDown SHIFT", "keyUp A", "keyDown 7", "keyDown VOLUME_UP"}));
}

TEST(TouchInput, ThePointerEventFollowsTheSingleTouchInWholePixels) {
    InputFixture f;
    std::vector<std::pair<int, int>> moves;
    // Listens to the event itself rather than the fake app's record, so this checks the integer
    // coordinates other listeners receive.
    auto link = lang::event::listen(framework::POINTER_MOVED, [&](int x, int y) { moves.emplace_back(x, y); });
    f.finger(SDL_FINGERDOWN, 10, 0.251f, 0.5f);  // (80.32, 100)
    f.finger(SDL_FINGERDOWN, 11, 0.5f, 0.25f);   // a second finger moves no pointer
    f.finger(SDL_FINGERMOTION, 10, 0.5f, 0.5f);
    f.finger(SDL_FINGERUP, 10, 0.5f, 0.75f);
    // The first finger is already up, but lifting the second still moves no pointer, so the list
    // ends at (160, 150).
    f.finger(SDL_FINGERUP, 11, 0.5f, 0.25f);
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{80, 100}, {160, 100}, {160, 150}}));
}

}  // namespace
