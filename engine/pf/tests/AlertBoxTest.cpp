/*
 * Checks the way of an alert from the call that shows it to the code its listener receives. A
 * scripted presenter stands in for the screen: it records the alerts shown, and a test presses a
 * button by its index, or queues answers beforehand. The index is then translated to a code by the
 * alert's button type. Further tests cover listeners and boxes that are released early, calls from
 * a worker thread, the host option that installs the scripted presenter, and the real message box
 * without a display.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "engine/framework/linux/Host.h"
#include "engine/framework/linux/HostOptions.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/pf/AlertBox.h"
#include "engine/pf/MainThread.h"
#include "engine/pf/ScriptedAlertPresenter.h"
#include "engine/pf/linux/MessageBoxAlertPresenter.h"
#include "engine/pf/tests/PlatformTestSupport.h"

namespace {

using pftest::PlatformTest;

// Keeps codes and boxes in step, so boxes[i] belongs to codes[i]. The box pointers are plain ones
// that own nothing and may be null, so they serve for comparison only.
class RecordingListener : public pf::AlertBoxListener {
public:
    void onButtonPressed(pf::AlertBox* box, int code) override {
        codes.push_back(code);
        boxes.push_back(box);
        onMainThread = pf::isMainThread();
    }
    std::vector<int> codes;
    std::vector<pf::AlertBox*> boxes;
    bool onMainThread = false;
};

class AlertBoxTest : public PlatformTest {
protected:
    // The base set-up runs first and the presenter is installed after it, so the scripted one is
    // in force when the test body starts.
    void SetUp() override {
        PlatformTest::SetUp();
        presenter = new pf::ScriptedAlertPresenter;
        pf::AlertPresenter::set(presenter);
    }
    lang::Ptr<pf::ScriptedAlertPresenter> presenter;
};

TEST(AlertBoxTableTest, ButtonTypesGiveTheirTitlesAndCodes) {
    struct Case {
        int type;
        std::vector<std::string> titles;
        std::vector<int> codes;
    };
    const std::vector<std::string> custom = {"Later", "No", "Rate"};
    // A title shared by two types has the same code in both: "Retry" is 4 in types 2 and 4,
    // "Cancel" is 2 in types 1 and 4. Custom titles count up from 8, and an unknown type has no
    // buttons.
    const std::vector<Case> cases = {
        {0, {"Ok"}, {1}},
        {1, {"Ok", "Cancel"}, {1, 2}},
        {2, {"Abort", "Retry", "Ignore"}, {3, 4, 5}},
        {3, {"Yes", "No"}, {6, 7}},
        {4, {"Retry", "Cancel"}, {4, 2}},
        {5, custom, {8, 9, 10}},
        {6, {}, {}},
        {-1, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pf::AlertBox::buttonTitles(c.type, custom), c.titles) << c.type;
        for (size_t i = 0; i < c.codes.size(); ++i)
            EXPECT_EQ(pf::AlertBox::buttonCode(c.type, static_cast<int>(i)), c.codes[i]) << c.type << " " << i;
    }
    // A stored type outside 1 to 5 reports 1 for every button.
    EXPECT_EQ(pf::AlertBox::buttonCode(9, 3), 1);
    EXPECT_EQ(pf::AlertBox::buttonCode(0, 2), 1);
}

TEST_F(AlertBoxTest, ThePressedButtonReachesTheListenerAsItsCode) {
    lang::Ptr<pf::AlertBox> box(new pf::AlertBox);
    lang::Ptr<RecordingListener> listener(new RecordingListener);
    box->setButtons({"Later", "No", "Rate"});
    box->show("Title", "Message", 5, listener.get());
    ASSERT_EQ(presenter->shown.size(), 1u);
    EXPECT_EQ(presenter->shown[0].title, "Title");
    EXPECT_EQ(presenter->shown[0].message, "Message");
    EXPECT_EQ(presenter->shown[0].buttons, (std::vector<std::string>{"Later", "No", "Rate"}));
    // Index 2 of the custom type 5 gives 8 + 2 = 10.
    EXPECT_TRUE(presenter->press(2));
    EXPECT_EQ(listener->codes, (std::vector<int>{10}));
    EXPECT_EQ(listener->boxes[0], box.get());
    EXPECT_FALSE(presenter->press(0));  // nothing open any more
}

TEST_F(AlertBoxTest, AnAlertWithoutListenerReportsNothingEvenAfterOneWithAListener) {
    lang::Ptr<pf::AlertBox> box(new pf::AlertBox);
    lang::Ptr<RecordingListener> listener(new RecordingListener);
    // Both alerts are open at once, and presses answer them in the order they were shown. Had the
    // second inherited the first's listener, its "Ok" would have added a 1 to the codes.
    box->show("", "first", 4, listener.get());
    box->show("", "second", 1, nullptr);
    EXPECT_TRUE(presenter->press(1));  // the first: "Cancel" of type 4
    EXPECT_TRUE(presenter->press(0));  // the second
    EXPECT_EQ(listener->codes, (std::vector<int>{2}));
}

TEST_F(AlertBoxTest, EachAlertAnswersWithTheTypeItWasShownWith) {
    lang::Ptr<pf::AlertBox> box(new pf::AlertBox);
    lang::Ptr<RecordingListener> first(new RecordingListener), second(new RecordingListener);
    // One box shows two alerts of different types, so the type and listener must be kept with each
    // alert and not only on the box. Index 2 of type 2 is 5, index 1 of type 3 is 7.
    box->show("", "a", 2, first.get());
    box->show("", "b", 3, second.get());
    EXPECT_TRUE(presenter->press(2));  // "Ignore" of the first
    EXPECT_TRUE(presenter->press(1));  // "No" of the second
    EXPECT_EQ(first->codes, (std::vector<int>{5}));
    EXPECT_EQ(second->codes, (std::vector<int>{7}));
}

TEST_F(AlertBoxTest, AListenerOrBoxGoneBeforeThePressIsNotCalled) {
    lang::Ptr<pf::AlertBox> box(new pf::AlertBox);
    lang::Ptr<RecordingListener> kept(new RecordingListener);
    {
        // The test's only reference ends with this block while the alert is still open, which
        // shows that an open alert does not keep its listener alive.
        lang::Ptr<RecordingListener> gone(new RecordingListener);
        box->show("", "listener goes", 0, gone.get());
    }
    EXPECT_TRUE(presenter->press(0));  // no crash, nobody told
    box->show("", "box goes", 0, kept.get());
    box = nullptr;
    EXPECT_TRUE(presenter->press(0));
    ASSERT_EQ(kept->codes, (std::vector<int>{1}));
    // The listener still gets its code when the box is gone, but with a null box, so a listener
    // must check the pointer before using it.
    EXPECT_EQ(kept->boxes[0], nullptr);
}

TEST_F(AlertBoxTest, AShowFromAnotherThreadLandsOnTheMainThread) {
    framework::MainLoop loop;
    loop.useManualClock(1000);
    // Index 1 is queued as the answer, so no press call is needed; for type 1 that is "Cancel",
    // code 2.
    presenter->answers = {1};
    lang::Ptr<pf::AlertBox> box(new pf::AlertBox);
    lang::Ptr<RecordingListener> listener(new RecordingListener);
    std::thread worker([&] { box->show("From", "a worker", 1, listener.get()); });
    // Joined before the first check, so show has returned and the empty list below is no matter of
    // timing.
    worker.join();
    EXPECT_TRUE(presenter->shown.empty());  // not shown on the worker
    loop.turn(false);
    ASSERT_EQ(presenter->shown.size(), 1u);
    EXPECT_EQ(presenter->shown[0].title, "From");
    EXPECT_TRUE(listener->codes.empty());  // the answer comes in a later turn, as a tap would
    loop.turn(false);
    EXPECT_EQ(listener->codes, (std::vector<int>{2}));
    EXPECT_TRUE(listener->onMainThread);
}

TEST_F(PlatformTest, TheHostOptionAlertAnswersScriptsEveryAlert) {
    framework::HostOptions options = framework::HostOptions::parse(
        std::vector<std::string>{"--manual-clock", "1000", "--alert-answers", "1,0"});
    framework::Host host(options, framework::Game{});
    lang::Ptr<pf::AlertPresenter> presenter = pf::AlertPresenter::get();
    auto* scripted = dynamic_cast<pf::ScriptedAlertPresenter*>(presenter.get());
    // The host itself must have installed the scripted presenter; the cast gives null for another
    // kind.
    ASSERT_NE(scripted, nullptr);
    EXPECT_EQ(scripted->answers, (std::deque<int>{1, 0}));
    // Answers are button indices, so text and negative numbers are refused, while an empty list is
    // allowed.
    EXPECT_THROW(pf::ScriptedAlertPresenter::parseAnswers("1,x"), std::invalid_argument);
    EXPECT_THROW(pf::ScriptedAlertPresenter::parseAnswers("-1"), std::invalid_argument);
    EXPECT_TRUE(pf::ScriptedAlertPresenter::parseAnswers("").empty());
}

TEST_F(PlatformTest, WithoutADisplayTheMessageBoxIsLoggedAndNothingPressed) {
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "a real display would show the box";
    // Captures from before the call, since the warning is the only sign of the failure: present
    // returns nothing and leaves the callback alone.
    pftest::LogCapture log;
    pf::MessageBoxAlertPresenter presenter;
    bool pressed = false;
    // The offscreen video driver shows no message boxes.
    presenter.present("Title", "Message", {"Ok"}, [&](int) { pressed = true; });
    EXPECT_FALSE(pressed);
    EXPECT_TRUE(log.contains("The alert could not be shown"));
}

}  // namespace
