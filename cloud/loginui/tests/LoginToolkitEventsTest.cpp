// Touches through the window: buttons, tap recognisers, link labels, and
// the presentation stack's notifications on the frame clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cloud/loginui/Button.h"
#include "cloud/loginui/PresentationStack.h"
#include "cloud/loginui/SLinkLabel.h"
#include "cloud/loginui/TapRecognizer.h"
#include "cloud/loginui/Window.h"
#include "engine/pf/RecordingUrlOpener.h"
#include "testing/EventPump.h"

namespace {

using namespace qcs::ui;

// Sends touches into a window holding one background with one button on it, and counts what comes
// out. A touch on the button should raise taps through the button's action; one elsewhere on the
// background should raise recognised through the tap recogniser. SetUp links the views and the
// counters, and since gtest builds a new fixture for each test, the counts start at zero and a
// test may rewire the views freely. The link label and presentation tests put further views into
// the same window, the latter pumping frames to let time pass.
class LoginToolkitEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::pumpFrames(2);
        background->setName("background");
        window->addSubview(background);
        button->setAction([this](Button&) { ++taps; });
        background->addSubview(button);
        // A touch that landed on a button is refused, so a plain tap raises one of the two
        // counters and not both. A test that wants the recogniser to compete with the button sets
        // this to nullptr.
        recognizer->shouldReceiveTouch = [](const Touch& t) { return dynamic_cast<Button*>(t.view) == nullptr; };
        background->addGestureRecognizer(recognizer);
    }
    void tap(float x, float y, uint32_t id = 1) {
        window->touchDown(id, x, y);
        window->touchUp(id, x, y);
    }

    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 320, 240});
    std::shared_ptr<View> background = std::make_shared<View>(Rect{0, 0, 320, 240});
    // Covers x 10 to 90 and y 10 to 50. The background starts at 0, 0, so these are window
    // coordinates too.
    std::shared_ptr<Button> button = std::make_shared<Button>(Rect{10, 10, 80, 40});
    int taps = 0;
    int recognised = 0;
    std::shared_ptr<TapRecognizer> recognizer =
        std::make_shared<TapRecognizer>([this](TapRecognizer&) { ++recognised; });
};

TEST_F(LoginToolkitEventsTest, AButtonTapFiresItsActionAndTheRecogniserRefusesIt) {
    tap(50, 30);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(recognised, 0) << "the background's recogniser leaves the button's touches alone";
    tap(200, 200);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(recognised, 1);
    // The edges belong to the button.
    tap(10, 10);
    // The far corner, 10 + 80 and 10 + 40: the right and bottom edges count as inside.
    tap(90, 50);
    EXPECT_EQ(taps, 3);
}

TEST_F(LoginToolkitEventsTest, TheHostsTouchReportsReachTheViews) {
    // The id comes last here, while touchDown takes it first. Touch 7 lands on the button, touch 8
    // on the background.
    window->touchBegan({50, 30, 7});
    window->touchBegan({200, 200, 8});  // a second finger at once
    window->touchMoved({52, 31, 7});
    window->touchEnded({52, 31, 7});
    EXPECT_EQ(taps, 1);
    // Touch 8 is still down. Clearing must forget it without ending it, so the late touchEnded
    // below has nothing to match.
    window->clearTouches();
    EXPECT_EQ(recognised, 0) << "a cleared touch is no tap";
    window->touchEnded({200, 200, 8});
    EXPECT_EQ(recognised, 0);
}

TEST_F(LoginToolkitEventsTest, OnlyATouchEndingInsideCounts) {
    struct Case {
        const char* what;
        std::function<void(Window&)> touches;
        int taps;
    } cases[] = {
        {"moved out", [](Window& w) { w.touchDown(1, 50, 30); w.touchMove(1, 150, 150); w.touchUp(1, 150, 150); }, 0},
        {"out and back", [](Window& w) { w.touchDown(1, 50, 30); w.touchMove(1, 150, 150); w.touchMove(1, 60, 30);
                                         // The touch began on the button and ends on it, so the
                                         // trip outside in between does not matter.
                                         w.touchUp(1, 60, 30); }, 1},
        {"cancelled", [](Window& w) { w.touchDown(1, 50, 30); w.touchCancel(1); }, 0},
        {"begun outside", [](Window& w) { w.touchDown(1, 150, 150); w.touchUp(1, 50, 30); }, 0},
        {"end without begin", [](Window& w) { w.touchUp(7, 50, 30); }, 0},
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so each count has to start again from zero.
        taps = 0;
        c.touches(*window);
        EXPECT_EQ(taps, c.taps) << c.what;
        EXPECT_EQ(button->state(), Button::Normal) << c.what << ": no highlight left after the touch";
    }
    // Holding a touch shows that the highlight does come on; without this the Normal checks above
    // would also pass for a button that never changes state.
    window->touchDown(2, 50, 30);
    EXPECT_EQ(button->state(), Button::Highlighted);
    window->touchUp(2, 50, 30);
}

TEST_F(LoginToolkitEventsTest, DisabledHiddenAndCoveredButtonsTakeNoTaps) {
    button->setEnabled(false);
    tap(50, 30);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(button->state(), Button::Disabled);
    button->setEnabled(true);
    button->setHidden(true);
    tap(50, 30);
    EXPECT_EQ(taps, 0);
    // The total covers both taps so far, so the tap on the disabled button must not have reached
    // the recogniser.
    EXPECT_EQ(recognised, 1) << "the background takes it";
    button->setHidden(false);
    auto cover = std::make_shared<View>(Rect{0, 0, 100, 100});
    // Added to the window after the background, the cover lies over the whole button. A plain view
    // with no action still keeps the touch from what is below it.
    window->addSubview(cover);
    tap(50, 30);
    EXPECT_EQ(taps, 0);
}

TEST_F(LoginToolkitEventsTest, ARecogniserThatTakesAButtonsTouchCancelsIt) {
    // With no filter the recogniser receives the button's touches as well.
    recognizer->shouldReceiveTouch = nullptr;
    tap(50, 30);
    EXPECT_EQ(recognised, 1);
    EXPECT_EQ(taps, 0) << "the tap was the recogniser's";
    // Now the recogniser and the button both act on the same tap, so each count goes up by one.
    recognizer->cancelsTouchesInView = false;
    tap(50, 30);
    EXPECT_EQ(recognised, 2);
    EXPECT_EQ(taps, 1);
    // A drag is no tap.
    window->touchDown(3, 200, 200);
    // No touchMove was sent, so the 40 points of travel have to be noticed at the release itself.
    window->touchUp(3, 240, 200);
    EXPECT_EQ(recognised, 2);
}

TEST_F(LoginToolkitEventsTest, AnActionMayRemoveItsOwnButton) {
    button->setAction([this](Button& b) {
        ++taps;
        b.removeFromSuperview();
        // This drops the fixture's reference while the button is still running its action. The
        // toolkit must keep the button alive until the action returns, and nothing captured is
        // used after this line.
        button.reset();
    });
    tap(50, 30);
    EXPECT_EQ(taps, 1);
    // The button is gone, so the same point now belongs to the background and its recogniser.
    tap(50, 30);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(recognised, 1);
}

TEST_F(LoginToolkitEventsTest, LinkLabelHighlightsAndOpensItsAddressOnlyForATouchReleasedInside) {
    lang::Ptr<pf::RecordingUrlOpener> opener(new pf::RecordingUrlOpener());
    // The opener is shared by the whole process, which is why the test takes it out again at the
    // end.
    pf::UrlOpener::set(opener);
    auto link = std::make_shared<qcs::SLinkLabel>("https://example.org/terms");
    link->setFrame({100, 100, 120, 20});
    link->setTextColor(0xFF0000FFu);
    link->setText("Terms");
    window->addSubview(link);

    window->touchDown(1, 110, 110);
    EXPECT_EQ(link->textColor(), 0xFFFF0000u) << "red while down";
    window->touchUp(1, 220, 120);  // the far corner: edges included
    EXPECT_EQ(link->textColor(), 0xFF0000FFu);
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"https://example.org/terms"}));

    window->touchDown(2, 110, 110);
    // The label ends at x 100 + 120 = 220, so 221 is the first whole point outside.
    window->touchUp(2, 221, 110);
    window->touchDown(3, 110, 110);
    window->touchCancel(3);
    EXPECT_EQ(opener->opened.size(), 1u) << "released outside, cancelled: nothing opened";
    EXPECT_EQ(link->textColor(), 0xFF0000FFu);

    link->setHighlightColor(0xFF00FF00u);
    window->touchDown(4, 110, 110);
    EXPECT_EQ(link->textColor(), 0xFF00FF00u);
    window->touchUp(4, 110, 110);

    auto empty = std::make_shared<qcs::SLinkLabel>("");
    empty->setFrame({0, 200, 50, 20});
    window->addSubview(empty);
    tap(10, 210);
    // The two are the first release and touch 4; the last tap added none.
    EXPECT_EQ(opener->opened.size(), 2u) << "an empty address ignores taps";
    pf::UrlOpener::set(nullptr);
}

// Writes each notification with the controller's name into a log shared between controllers, so
// that their order can be compared.
class Recording : public ViewController {
public:
    Recording(std::string name, std::vector<std::string>& log)
        : ViewController(std::make_shared<View>(Rect{0, 0, 320, 240})), m_name(std::move(name)), m_log(log) {}
    void viewWillAppear() override { m_log.push_back(m_name + " will appear"); }
    void viewDidAppear() override { m_log.push_back(m_name + " did appear"); }
    void viewWillDisappear() override { m_log.push_back(m_name + " will disappear"); }
    void viewDidDisappear() override { m_log.push_back(m_name + " did disappear"); }

private:
    std::string m_name;
    // Held by reference: the log must outlive the controller, so the tests declare it first.
    std::vector<std::string>& m_log;
};

TEST_F(LoginToolkitEventsTest, PresentedControllersAppearAfterThePresentationTimeAndCoverTheOneBelow) {
    std::vector<std::string> log;
    PresentationStack stack(window);
    auto first = std::make_shared<Recording>("first", log);
    auto second = std::make_shared<Recording>("second", log);
    stack.present(first);
    EXPECT_EQ(log, (std::vector<std::string>{"first will appear"}));
    // At 60 frames a second 17 frames are 0.283 s and 19 are 0.317 s, so the notification must
    // fall between the two checks.
    testing_support::pumpFrames(17);  // 0.283 s
    EXPECT_EQ(log.size(), 1u);
    testing_support::pumpFrames(2);  // past 0.3 s
    EXPECT_EQ(log.back(), "first did appear");
    EXPECT_TRUE(first->isVisible());

    stack.present(second);
    // The controller below is hidden at once, without waiting for the new one to finish appearing.
    EXPECT_FALSE(first->isVisible()) << "covered";
    EXPECT_FALSE(first->view()->isVisible());
    EXPECT_TRUE(second->isVisible());
    tap(160, 120);
    EXPECT_EQ(recognised, 0) << "the top controller's view takes the touch";
    testing_support::pumpFrames(20);
    EXPECT_EQ(log.back(), "second did appear");

    stack.dismissTop();
    EXPECT_EQ(log.back(), "second will disappear");
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->view()->isVisible());
    // The view leaves the window at once; only the did-disappear notification waits for the frame
    // clock.
    EXPECT_EQ(second->view()->superview(), nullptr);
    testing_support::pumpFrames(20);
    EXPECT_EQ(log.back(), "second did disappear");
    EXPECT_EQ(stack.top(), first);
}

TEST_F(LoginToolkitEventsTest, ADismissedOrForgottenPresentationSaysNoLateDidAppear) {
    std::vector<std::string> log;
    // Declared outside the block so that it outlives the stack: a missing notification then comes
    // from the stack's end, not from the controller's.
    auto quick = std::make_shared<Recording>("quick", log);
    {
        PresentationStack stack(window);
        stack.present(quick);
        stack.dismissTop();  // before it finished appearing
    }
    // Half a second, well past the 0.3 s after which a live stack would have reported.
    testing_support::pumpFrames(30);
    EXPECT_EQ(log, (std::vector<std::string>{"quick will appear", "quick will disappear"}))
        << "neither did-notification reaches it once the stack is gone";
    PresentationStack stack(window);
    stack.dismissTop();  // empty: nothing
    EXPECT_EQ(stack.size(), 0u);
}

}  // namespace
