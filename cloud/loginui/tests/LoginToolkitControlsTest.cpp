// Timers and animations on the frame clock, text fields with focus and the
// host's text input, and pickers, driven by synthetic touches and keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cloud/loginui/FrameTimer.h"
#include "cloud/loginui/Picker.h"
#include "cloud/loginui/TextField.h"
#include "cloud/loginui/Tween.h"
#include "cloud/loginui/Window.h"
#include "engine/pf/TextInput.h"
#include "testing/EventPump.h"

namespace {

using namespace qcs::ui;

// Gives each test its own window, while the focused field and the active text input are static and
// carry over from test to test. Touches go through the window, typing through the active input, so
// both take the path that the host's events take.
class LoginToolkitControlsTest : public ::testing::Test {
protected:
    // Lets frames pass before the test, so that work left queued by an earlier one does not fall
    // into its counts.
    void SetUp() override { testing_support::pumpFrames(2); }
    void TearDown() override {
        // A field left focused would keep the keyboard into the next test.
        if (TextField::focused()) TextField::focused()->resignFirstResponder();
        testing_support::pumpFrames(2);
    }
    // Down and up at the same point with no move between them; the id tells one finger from
    // another.
    void tap(float x, float y, uint32_t id = 1) {
        window->touchDown(id, x, y);
        window->touchUp(id, x, y);
    }
    // Types into whichever input has the keyboard, as the host's text events do.
    static void type(const std::string& text) {
        // An ASSERT returns only from this helper: the test goes on after the failure, with
        // nothing typed.
        ASSERT_NE(pf::TextInput::getActive(), nullptr);
        pf::TextInput::getActive()->field().insert(text);
    }
    // Needs an active input; unlike type() it does not check for one.
    static void backspace() { pf::TextInput::getActive()->field().deleteBackward(); }

    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 320, 240});
};

TEST_F(LoginToolkitControlsTest, TimersFireOnceAfterTheirDelayOfFrameTime) {
    int fired = 0;
    FrameTimer timer([&] { ++fired; });
    timer.start(2.0f);
    EXPECT_TRUE(timer.isRunning());
    // A frame is 1/60 s here, so 119 frames fall just short of the 2 s delay and the two below
    // take it to 121 frames, about 2.017 s.
    testing_support::pumpFrames(119);  // 1.983 s
    EXPECT_EQ(fired, 0);
    testing_support::pumpFrames(2);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.isRunning());
    testing_support::pumpFrames(200);
    EXPECT_EQ(fired, 1) << "one shot";

    // A restart pushes the firing back: only the last start counts.
    timer.start(1.0f);
    testing_support::pumpFrames(30);
    timer.start(1.0f);
    // By now 75 frames, 1.25 s, have passed since the first start but only 0.75 s since the
    // second, so a timer still counting from the first would have fired. The next 20 frames bring
    // the second to 65 frames, about 1.08 s.
    testing_support::pumpFrames(45);
    EXPECT_EQ(fired, 1);
    testing_support::pumpFrames(20);
    EXPECT_EQ(fired, 2);

    timer.start(0.1f);
    timer.stop();
    testing_support::pumpFrames(20);
    EXPECT_EQ(fired, 2) << "stopped";
    {
        // Destroyed while it is still running; its 0.1 s would be up within the 20 frames pumped
        // after the block.
        FrameTimer gone([&] { ++fired; });
        gone.start(0.1f);
    }
    testing_support::pumpFrames(20);
    EXPECT_EQ(fired, 2) << "a destroyed timer never fires";
}

TEST_F(LoginToolkitControlsTest, ATimerMayRestartItselfFromItsCallback) {
    int fired = 0;
    // Made without a callback so that the callback can refer to the timer.
    FrameTimer timer;
    timer.setCallback([&] {
        // The first and second firing start it again, the third does not. Three delays of 0.5 s
        // take some 90 frames, well within the 200 pumped, so a fourth firing would be seen.
        if (++fired < 3) timer.start(0.5f);
    });
    timer.start(0.5f);
    testing_support::pumpFrames(200);
    EXPECT_EQ(fired, 3);
}

TEST_F(LoginToolkitControlsTest, TweensMoveFrameAndAlphaLinearlyAndComplete) {
    auto view = std::make_shared<View>(Rect{0, 0, 100, 50});
    window->addSubview(view);
    std::vector<bool> completions;
    // The target holds a frame and an alpha, either of which may be left empty to leave that
    // property alone.
    window->tweens().animate(view, 0.5f, {Rect{100, 50, 100, 50}, 0.0f},
                             [&](bool finished) { completions.push_back(finished); });
    // Half of 0.5 s: x goes from 0 to 50, y from 0 to 25, and alpha from 1 to 0.5.
    window->advance(0.25f);
    EXPECT_EQ(view->frame(), (Rect{50, 25, 100, 50}));
    EXPECT_FLOAT_EQ(view->alpha(), 0.5f);
    // The total of 0.55 s overshoots the duration; the view must stop at the target and not run
    // beyond it.
    window->advance(0.3f);
    EXPECT_EQ(view->frame(), (Rect{100, 50, 100, 50})) << "lands exactly";
    EXPECT_EQ(view->alpha(), 0.0f);
    EXPECT_EQ(completions, (std::vector<bool>{true}));
    EXPECT_EQ(window->tweens().running(), 0u);

    // A new animation of the view cancels the running one.
    window->tweens().animate(view, 1.0f, {std::nullopt, 1.0f}, [&](bool f) { completions.push_back(f); });
    window->advance(0.5f);
    // This one moves only the frame and the running one only the alpha, yet the running one is
    // cancelled: a view has one animation at a time. Its completion hears false within this call,
    // before any further advance.
    window->tweens().animate(view, 1.0f, {Rect{0, 0, 10, 10}, std::nullopt},
                             [&](bool f) { completions.push_back(f); });
    EXPECT_EQ(completions, (std::vector<bool>{true, false}));
    EXPECT_FLOAT_EQ(view->alpha(), 0.5f) << "stopped where it was";
    window->advance(1.0f);
    EXPECT_EQ(completions, (std::vector<bool>{true, false, true}));

    // A zero duration lands at the next frame; a view that goes away completes with false.
    window->tweens().animate(view, 0, {Rect{1, 2, 3, 4}, std::nullopt}, [&](bool f) { completions.push_back(f); });
    window->advance(0);
    EXPECT_EQ(view->frame(), (Rect{1, 2, 3, 4}));
    auto passing = std::make_shared<View>();
    // The view is in no window and the test drops its only reference, so the animation must not
    // keep it alive. Its completion is still told, with false, at the next advance.
    window->tweens().animate(passing, 1, {std::nullopt, 0.0f}, [&](bool f) { completions.push_back(f); });
    passing.reset();
    window->advance(0.1f);
    EXPECT_EQ(completions, (std::vector<bool>{true, false, true, true, false}));
}

TEST_F(LoginToolkitControlsTest, ACompletionMayChainTheNextAnimation) {
    auto view = std::make_shared<View>(Rect{0, 0, 10, 10});
    int steps = 0;
    // The function passes itself on, so it captures its own variable by reference and that
    // variable must live until the last animation is over.
    std::function<void(bool)> next = [&](bool finished) {
        // The first completion starts a move to x = 10, the second one to x = 20, and the third
        // starts none. The view therefore rests at 20 although steps ends at 3.
        if (finished && ++steps < 3) window->tweens().animate(view, 0.1f, {Rect{float(steps * 10), 0, 10, 10}, {}}, next);
    };
    window->tweens().animate(view, 0.1f, {Rect{0, 5, 10, 10}, {}}, next);
    for (int i = 0; i < 10; ++i) window->advance(0.1f);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(view->frame().x, 20);
}

TEST_F(LoginToolkitControlsTest, TextFieldTakesFocusOnATapAndTheHostsTyping) {
    auto email = std::make_shared<TextField>(Rect{10, 10, 200, 30});
    auto password = std::make_shared<TextField>(Rect{10, 50, 200, 30});
    window->addSubview(email);
    window->addSubview(password);
    std::vector<std::string> events;
    for (auto* f : {email.get(), password.get()}) {
        // Copied into each handler by value, because this string ends with the loop's turn while
        // the handlers live on.
        const std::string name = f == email.get() ? "email" : "password";
        f->onBegin = [&events, name](TextField&) { events.push_back(name + " began"); };
        f->onChange = [&events, name](TextField& t) { events.push_back(name + " changed " + t.text()); };
        f->onEnd = [&events, name](TextField&) { events.push_back(name + " ended"); };
        f->onReturn = [&events, name](TextField&) { events.push_back(name + " return"); };
    }
    email->setPlaceholder("Email");
    EXPECT_EQ(email->displayText(), "Email");

    tap(50, 20);
    EXPECT_TRUE(email->isFocused());
    // Each piece typed is one insertion and tells one change with the whole text so far.
    type("a@b");
    type(".org");
    backspace();
    EXPECT_EQ(email->text(), "a@b.or");
    window->keyDown(framework::App::KEY_RETURN);
    window->keyDown(framework::App::KEY_TAB);  // other keys: nothing

    password->setSecure(true);
    // The tap lands in the password field. The field losing the focus is told first, so "email
    // ended" comes before "password began" in the list below.
    tap(50, 60);
    EXPECT_FALSE(email->isFocused());
    // The literal is split because a hex escape takes in every hex digit after it: unsplit, the c
    // would become part of the escape. The display has one bullet of three bytes per character,
    // six in all, not one per byte typed.
    type("s\xC3\xA9" "cret");  // 6 characters, one of them two bytes
    EXPECT_EQ(password->displayText(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    EXPECT_EQ(email->text(), "a@b.or") << "the old field keeps its text";
    EXPECT_EQ(events, (std::vector<std::string>{"email began", "email changed a@b", "email changed a@b.org",
                                                "email changed a@b.or", "email return", "email ended",
                                                "password began", "password changed s\xC3\xA9" "cret"}));

    password->resignFirstResponder();
    EXPECT_EQ(TextField::focused(), nullptr);
    EXPECT_EQ(pf::TextInput::getActive(), nullptr) << "the keyboard is given up";
    window->keyReturn();  // no focused field: nothing
    EXPECT_EQ(events.back(), "password ended");
}

TEST_F(LoginToolkitControlsTest, TextFieldLimitsRightViewAndAFocusedFieldDestroyed) {
    auto field = std::make_shared<TextField>(Rect{0, 0, 200, 40});
    window->addSubview(field);
    field->setMaxLength(4);
    auto icon = std::make_shared<View>(Rect{0, 0, 24, 24});
    field->setRightView(icon);
    window->layoutIfNeeded();
    // The field is 200 by 40 and the icon 24 square: x is 200 - 24 = 176 and y is (40 - 24) / 2 =
    // 8.
    EXPECT_EQ(icon->frame(), (Rect{176, 8, 24, 24})) << "at the right edge, centred";

    field->becomeFirstResponder();
    type("abcd");
    type("e");
    EXPECT_EQ(field->text(), "abcd") << "the fifth byte is refused";
    // Set while the field has the focus, so the active input must take the new text over too;
    // otherwise typing would go on from "abcd".
    field->setText("xy");
    type("z");
    EXPECT_EQ(field->text(), "xyz") << "typing goes on from the text the program set";

    // The window's reference goes here and the test's in the next line. Only then is the field
    // destroyed, still focused, and it must clear both the focus and the keyboard itself.
    field->removeFromSuperview();
    field.reset();
    EXPECT_EQ(TextField::focused(), nullptr);
    EXPECT_EQ(pf::TextInput::getActive(), nullptr);
}

// A multi-line field breaks its line at return (through the input, so its
// length limit holds) and tells no return; a single-line field tells return
// and keeps one line.
TEST_F(LoginToolkitControlsTest, AMultiLineFieldBreaksItsLineAtReturn) {
    auto single = std::make_shared<TextField>(Rect{0, 0, 200, 40});
    auto multi = std::make_shared<TextField>(Rect{0, 50, 200, 80});
    window->addSubview(single);
    window->addSubview(multi);
    multi->setMultiline(true);
    EXPECT_FALSE(single->isMultiline());
    std::vector<std::string> returns;
    // Both fields get the same handler, so the list shows which of them told a return.
    for (auto* f : {single.get(), multi.get()})
        f->onReturn = [&returns, f, &single](TextField&) { returns.push_back(f == single.get() ? "single" : "multi"); };

    single->becomeFirstResponder();
    type("one");
    window->keyReturn();
    EXPECT_EQ(single->text(), "one");

    multi->becomeFirstResponder();
    type("one");
    window->keyReturn();
    type("two");
    // The same line break by the key event instead of keyReturn(): both ways must lead to the
    // field's input.
    window->keyDown(framework::App::KEY_RETURN);
    EXPECT_EQ(multi->text(), "one\ntwo\n");
    backspace();
    EXPECT_EQ(multi->text(), "one\ntwo");
    EXPECT_EQ(returns, std::vector<std::string>{"single"});

    // "one\ntwo" is 3 + 1 + 3 = 7 bytes, so the limit is already reached and the line break would
    // be the eighth.
    multi->setMaxLength(7);
    window->keyReturn();
    EXPECT_EQ(multi->text(), "one\ntwo") << "a line break past the limit is refused";
}

// The whole text selected: typing replaces it, a backspace deletes it, and
// any edit or a new text ends the selection. Selected before the field has
// the focus, it holds when the focus comes.
TEST_F(LoginToolkitControlsTest, AFullSelectionIsReplacedByTheNextEdit) {
    auto field = std::make_shared<TextField>(Rect{0, 0, 200, 40});
    window->addSubview(field);
    std::vector<std::string> changes;
    field->onChange = [&](TextField& t) { changes.push_back(t.text()); };

    field->selectAll();
    EXPECT_FALSE(field->isAllSelected()) << "an empty text has nothing to select";
    field->setText("Hello world");
    field->selectAll();
    EXPECT_TRUE(field->isAllSelected());
    // The tap brings the focus and must not drop the selection made before it.
    tap(50, 20);
    ASSERT_TRUE(field->isFocused());
    EXPECT_TRUE(field->isAllSelected());
    type("Hi");
    EXPECT_EQ(field->text(), "Hi");
    EXPECT_FALSE(field->isAllSelected());
    type("!");
    EXPECT_EQ(field->text(), "Hi!") << "the selection went with the first edit";

    field->selectAll();
    backspace();
    EXPECT_EQ(field->text(), "");
    // Nothing is left to delete, so no change is told: the list has one empty text, not two. Texts
    // set by the program are missing from it as well, since onChange reports edits.
    backspace();
    EXPECT_EQ(changes, (std::vector<std::string>{"Hi", "Hi!", ""}));

    field->setText("kept");
    field->selectAll();
    // A text set by the program ends the selection, so what is typed next is added to it and does
    // not replace it.
    field->setText("new");
    EXPECT_FALSE(field->isAllSelected());
    type("er");
    EXPECT_EQ(field->text(), "newer");

    // A replacement the limit refuses keeps text and selection.
    field->setMaxLength(3);
    field->setText("abc");
    field->selectAll();
    // Four bytes against a limit of three: the insertion is refused whole, not cut to fit. The
    // single "q" afterwards fits, as the selected text it replaces does not count.
    type("wxyz");
    EXPECT_EQ(field->text(), "abc");
    EXPECT_TRUE(field->isAllSelected());
    type("q");
    EXPECT_EQ(field->text(), "q");
}

// A step function follows every move of its view, the landing included.
TEST_F(LoginToolkitControlsTest, ATweensStepFollowsEachMove) {
    auto view = std::make_shared<View>(Rect{0, 0, 10, 10});
    std::vector<float> seen;
    Tween::Target target;
    target.frame = Rect{100, 0, 10, 10};
    // Called after the view has been moved, so it reads the new frame.
    target.step = [&](View& v) { seen.push_back(v.frame().x); };
    window->tweens().animate(view, 1.0f, std::move(target));
    window->advance(0.25f);
    window->advance(0.25f);
    // Reaches 1.5 s in all and lands at 100. The advance after it finds the animation over and
    // must add no further entry.
    window->advance(1.0f);
    window->advance(1.0f);
    EXPECT_EQ(seen, (std::vector<float>{25, 50, 100}));
}

TEST_F(LoginToolkitControlsTest, PickerWheelsMoveByDragsAndTaps) {
    // The touches at x = 50, 150 and 250 fall on the first, second and third of three wheels
    // across 300. With rows of 32 in a height of 160, the middle row runs from y = 64 to 96.
    auto picker = std::make_shared<Picker>(Rect{0, 0, 300, 160});
    picker->setRowHeight(32);
    std::vector<std::string> days;
    for (int d = 1; d <= 31; ++d) days.push_back(std::to_string(d));
    picker->setComponents({days, {"Jan", "Feb", "Mar"}, {}});
    window->addSubview(picker);
    std::vector<std::string> selected;
    picker->onSelect = [&](Picker&, size_t c, int row) { selected.push_back(std::to_string(c) + ":" + std::to_string(row)); };

    // The rows build on each other: every drag or tap starts from the row the one before selected.
    // Dragging up raises the row by one for each 32 travelled, so 120 to 24 is 96, three rows. A
    // tap moves one row however far from the middle it lands: y = 130 is two rows below it and
    // goes from 2 to 3.
    struct Case {
        float x, fromY, toY;
        const char* expect;  // last selection told, "" for none
        int dayAfter;
    } cases[] = {
        {50, 120, 24, "0:3", 3},    // dragged up three rows
        {50, 40, 72, "0:2", 2},     // down one
        {50, 130, 130, "0:3", 3},   // a tap below the middle
        {50, 20, 20, "0:2", 2},     // above
        {50, 80, 80, "", 2},        // the middle row: nothing
        {50, 10, 9999, "0:0", 0},   // clamped at the first row
        {50, 10, 10, "", 0},        // already at the first row: no change told
        {50, 150, -9999, "0:30", 30},
        {50, 10, 3e30f, "0:0", 0},  // far past the edge: clamped, no overflow
    };
    for (const Case& c : cases) {
        selected.clear();
        window->touchDown(1, c.x, c.fromY);
        // For a tap the move goes to the point of the touch itself, so a move without distance
        // must still count as a tap.
        window->touchMove(1, c.x, c.toY);
        window->touchUp(1, c.x, c.toY);
        // Only the last selection is compared, since a long drag may tell rows it passes on the
        // way.
        EXPECT_EQ(selected.empty() ? "" : selected.back(), std::string(c.expect)) << c.fromY << " to " << c.toY;
        // Rows count from 0, so row 3 is day 4 and the last of the 31 days is row 30.
        EXPECT_EQ(picker->selectedRow(0), c.dayAfter);
    }
    // The second wheel moves alone; the empty third has nothing to select.
    tap(150, 130);
    EXPECT_EQ(picker->selectedRow(1), 1);
    EXPECT_EQ(picker->selectedRow(0), 0);
    tap(250, 130);
    // A wheel without rows reports -1, not a first row that does not exist.
    EXPECT_EQ(picker->selectedRow(2), -1);
    // A row past the end is clamped to the last: of three months that is row 2.
    picker->selectRow(1, 99);
    EXPECT_EQ(picker->selectedRow(1), 2);
    picker->selectRow(7, 1);  // no such wheel: nothing
}

}  // namespace
