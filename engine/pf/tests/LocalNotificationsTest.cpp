/*
 * Checks the path of a local notification from scheduling to delivery. LocalNotifications reads
 * the user's settings, gives the notification to the current NotificationScheduler and keeps it in
 * a list of this process; when its fire date passes, a turn of the main loop or update() tells the
 * listeners its name. The scheduler's file outlives the process, so names from an earlier run can
 * still be delivered or cancelled. Tests move a fake clock by hand and act out a restart with
 * nextRun(). The listeners and the kept list are static state, so the fixture removes what it
 * registered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/framework/linux/MainLoop.h"
#include "engine/pf/LocalNotifications.h"
#include "engine/pf/MemoryNotificationScheduler.h"
#include "engine/pf/ScriptedUserDefaults.h"
#include "engine/pf/linux/FileNotificationScheduler.h"
#include "engine/pf/tests/PlatformTestSupport.h"

namespace {

using pftest::PlatformTest;

util::JSON boolean(bool b) {
    util::JSON j;
    j = b;
    return j;
}

// Keeps the names in the order they arrive, so a test can check both what was delivered and when.
class RecordingListener : public pf::LocalNotificationsListener {
public:
    void onLocalNotificationReceived(const std::string& name) override { names.push_back(name); }
    std::vector<std::string> names;
};

class LocalNotificationsTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // From here the time is the fixture's "now", which changes only when a test changes it.
        useFakeClock();
        defaults = new pf::ScriptedUserDefaults;
        pf::UserDefaults::set(defaults);
        listener = new RecordingListener;
        pf::LocalNotifications::addListener(listener.get());
    }
    void TearDown() override {
        // The list of listeners is static and outlives the fixture, so the listener leaves it
        // before the fixture's reference goes.
        pf::LocalNotifications::removeListener(listener.get());
        PlatformTest::TearDown();
    }
    // A new process on the same folders.
    void nextRun() {
        // Forgets what the process held in memory but leaves the files. With the scheduler set to
        // null, the next get() provides a new one, which has to read the file again.
        pf::LocalNotifications::resetProcessState();
        pf::NotificationScheduler::set(nullptr);
    }
    // Asks the scheduler and not the kept list, so the answer includes what an earlier run
    // scheduled.
    std::vector<std::string> scheduledNames() {
        std::vector<std::string> names;
        for (const auto& n : pf::NotificationScheduler::get()->scheduledNotifications())
            names.push_back(pf::LocalNotifications::getEventName(*n));
        return names;
    }

    lang::Ptr<pf::ScriptedUserDefaults> defaults;
    lang::Ptr<RecordingListener> listener;
};

TEST_F(LocalNotificationsTest, ANameIsScheduledAtMostOnce) {
    lang::Ptr<pf::LocalNotifications> notifications(new pf::LocalNotifications);
    EXPECT_TRUE(notifications->addNotification("energy", 60, "Energy is full"));
    // The same name replaces the earlier entry. Both the text and the fire date must be the new
    // ones, and the kept list must not grow to three.
    EXPECT_TRUE(notifications->addNotification("energy", 120, "Energy is full again"));
    EXPECT_TRUE(notifications->addNotification("bonus", 30, "Bonus"));
    EXPECT_EQ(scheduledNames(), (std::vector<std::string>{"bonus", "energy"}));
    auto all = pf::NotificationScheduler::get()->scheduledNotifications();
    EXPECT_EQ(all[1]->alertBody, "Energy is full again");
    // The delay is in seconds from now, while the stored fire date is a point in time.
    EXPECT_DOUBLE_EQ(all[1]->fireDate, now + 120);
    EXPECT_EQ(all[1]->applicationIconBadgeNumber, 1);
    EXPECT_EQ(all[1]->soundName, "");  // "notificationsSound" is not on
    EXPECT_EQ(pf::LocalNotifications::getKeptNotifications().size(), 2u);
}

TEST_F(LocalNotificationsTest, TheUserSettingsDecideWhetherAndWithWhatSound) {
    lang::Ptr<pf::LocalNotifications> notifications(new pf::LocalNotifications);
    // The two settings have opposite defaults: sound needs an explicit true, while notifications
    // are allowed until they are set to false.
    defaults->setValue("notificationsSound", boolean(true));
    EXPECT_TRUE(notifications->addNotification("a", 10, "A"));  // "notifications" absent: allowed
    EXPECT_EQ(pf::NotificationScheduler::get()->scheduledNotifications()[0]->soundName, "default");
    defaults->setValue("notifications", boolean(false));
    EXPECT_FALSE(notifications->addNotification("b", 10, "B"));
    EXPECT_FALSE(notifications->addNotification("a", 20, "A again"));  // checked first: "a" stays
    EXPECT_EQ(scheduledNames(), (std::vector<std::string>{"a"}));
    defaults->setValue("notifications", boolean(true));
    // The same object accepts again, so the setting is read at each call and not remembered.
    EXPECT_TRUE(notifications->addNotification("b", 10, "B"));
}

TEST_F(LocalNotificationsTest, ScheduledInOneRunCancelledInTheNext) {
    {
        lang::Ptr<pf::LocalNotifications> notifications(new pf::LocalNotifications);
        EXPECT_TRUE(notifications->addNotification("comeback", 3600, "Come back"));
        EXPECT_TRUE(notifications->addNotification("daily", 86400, "Daily"));
    }
    nextRun();
    // The new process has kept nothing, yet the names are still scheduled, so the removal below
    // must find "comeback" through the scheduler.
    EXPECT_TRUE(pf::LocalNotifications::getKeptNotifications().empty());
    EXPECT_EQ(scheduledNames(), (std::vector<std::string>{"comeback", "daily"}));
    EXPECT_TRUE(pf::LocalNotifications::removeNotification("comeback"));
    EXPECT_FALSE(pf::LocalNotifications::removeNotification("comeback"));
    EXPECT_FALSE(pf::LocalNotifications::removeNotification("never"));
    // Another restart shows that the cancellation reached the file and not just the memory.
    nextRun();
    EXPECT_EQ(scheduledNames(), (std::vector<std::string>{"daily"}));
    pf::LocalNotifications::removeAllNotifications();  // also what an earlier run scheduled
    nextRun();
    EXPECT_TRUE(scheduledNames().empty());
}

TEST_F(LocalNotificationsTest, ADueNotificationReachesTheListenersWhileTheGameRuns) {
    framework::MainLoop loop;
    // Two clocks run side by side: the loop's own, which this moves by 100000 microseconds a turn,
    // and the fixture's "now", which decides what is due. Each step below moves "now" by the same
    // 0.1 s.
    loop.useManualClock(100000);  // 0.1 s a turn
    lang::Ptr<pf::LocalNotifications> notifications(new pf::LocalNotifications);
    EXPECT_TRUE(notifications->addNotification("soon", 0.5f, "Soon"));
    EXPECT_TRUE(notifications->addNotification("later", 2.0f, "Later"));
    // Four turns make 0.4 s, still short of the first delay of 0.5 s.
    for (int i = 0; i < 4; ++i) {
        now += 0.1;
        loop.turn(false);
    }
    EXPECT_TRUE(listener->names.empty());
    // Seven turns make 0.7 s. The checks stay clear of exactly 0.5 s, where adding 0.1 repeatedly
    // could fall on either side.
    for (int i = 0; i < 3; ++i) {
        now += 0.1;
        loop.turn(false);
    }
    EXPECT_EQ(listener->names, (std::vector<std::string>{"soon"}));
    EXPECT_EQ(scheduledNames(), (std::vector<std::string>{"later"}));
    // A delivered notification leaves the kept list as well as the scheduler.
    EXPECT_EQ(pf::LocalNotifications::getKeptNotifications().size(), 1u);
    // 23 turns make 2.3 s, past the second delay of 2 s. "soon" must not be delivered a second
    // time on the way.
    for (int i = 0; i < 16; ++i) {
        now += 0.1;
        loop.turn(false);
    }
    EXPECT_EQ(listener->names, (std::vector<std::string>{"soon", "later"}));
    EXPECT_TRUE(scheduledNames().empty());
}

TEST_F(LocalNotificationsTest, OneThatCameDueWhileTheGameWasNotRunningArrivesAtTheNextStart) {
    {
        lang::Ptr<pf::LocalNotifications> notifications(new pf::LocalNotifications);
        notifications->addNotification("overnight", 3600, "Good morning");
    }
    nextRun();
    // Twice the delay has passed between the two runs, with no loop running to notice it.
    now += 7200;
    framework::MainLoop loop;
    // A turn is only a millisecond here, so the single turn below must deliver the name at the
    // first look and not after some interval.
    loop.useManualClock(1000);
    lang::Ptr<pf::LocalNotifications> notifications(new pf::LocalNotifications);
    loop.turn(false);
    EXPECT_EQ(listener->names, (std::vector<std::string>{"overnight"}));
}

TEST_F(LocalNotificationsTest, NegativeDelaysFireAtTheNextLookAndNonNumbersAreRefused) {
    lang::Ptr<pf::LocalNotifications> notifications(new pf::LocalNotifications);
    // A moment already past is accepted and simply counts as due.
    EXPECT_TRUE(notifications->addNotification("past", -10, "Past"));
    // NaN compares false with every time and infinity is never reached, so neither could ever come
    // due.
    EXPECT_FALSE(notifications->addNotification("nan", NAN, "NaN"));
    EXPECT_FALSE(notifications->addNotification("inf", INFINITY, "Inf"));
    // No main loop exists in this test, so the delivery can only come from this call.
    pf::LocalNotifications::update();  // the per-frame hook looks too
    EXPECT_EQ(listener->names, (std::vector<std::string>{"past"}));
}

TEST_F(LocalNotificationsTest, ListenersAreKeptOnceAndMayLeaveWhileTold) {
    struct Leaving : pf::LocalNotificationsListener {
        void onLocalNotificationReceived(const std::string&) override {
            ++calls;
            // Changes the list of listeners while it is being gone through, which dispatching has
            // to withstand.
            pf::LocalNotifications::removeListener(this);
        }
        int calls = 0;
    };
    lang::Ptr<Leaving> leaving(new Leaving);
    pf::LocalNotifications::addListener(leaving.get());
    pf::LocalNotifications::addListener(leaving.get());
    pf::LocalNotifications::addListener(listener.get());  // already in: stays first
    pf::LocalNotifications::dispatchNotification("x");
    pf::LocalNotifications::dispatchNotification("y");
    // One call shows both rules: a second entry in the list could have added a call for "x", and a
    // removal without effect would have added one for "y".
    EXPECT_EQ(leaving->calls, 1);
    EXPECT_EQ(listener->names, (std::vector<std::string>{"x", "y"}));
}

TEST_F(LocalNotificationsTest, ACorruptSchedulerFileIsSetAsideNotOverwritten) {
    const std::string path = appData + "/LocalNotifications.json";
    // Each pair holds a broken text and the words the log must contain. The first breaks off
    // inside a number and does not parse; the second parses but has an object where the list
    // belongs.
    const std::pair<std::string, std::string> cases[] = {
        {"{\"notifications\": [{\"id\": \"a\", \"fireDate\": 17", "LocalNotifications.json could not be read"},
        // JSON, but not the scheduler's layout.
        {R"({"notifications": {"id": "a", "fireDate": 17}})", "\"notifications\" is not a list"},
    };
    for (const auto& [broken, logged] : cases) {
        SCOPED_TRACE(broken);
        // Drops the scheduler of the previous round, so the broken text written below is really
        // read.
        nextRun();
        ::unlink((path + ".corrupt").c_str());
        testing_support::writeFile(path, broken);
        pftest::LogCapture log;
        lang::Ptr<pf::LocalNotifications> notifications(new pf::LocalNotifications);
        EXPECT_TRUE(notifications->addNotification("fresh", 10, "Fresh"));
        // The copy is compared with the whole text, so nothing of the damaged file may be lost or
        // rewritten.
        EXPECT_EQ(testing_support::readFile(path + ".corrupt"), broken);
        EXPECT_TRUE(log.contains(logged));
        EXPECT_EQ(scheduledNames(), (std::vector<std::string>{"fresh"}));
    }
}

TEST_F(LocalNotificationsTest, EntriesThatAreNoNotificationsAreLeftOutAndLogged) {
    testing_support::writeFile(appData + "/LocalNotifications.json",
                               R"({"notifications": [{"id": "x", "fireDate": 1e300, "userInfo": {"eventName": "ok"}},
                                   {"id": 5}, "text", {"id": "y", "fireDate": "soon"}]})");
    pftest::LogCapture log;
    // An entry wrongly taken as a notification would add a name here. The fire date of 1e300 is
    // far off but a number, so "ok" stays.
    EXPECT_EQ(scheduledNames(), (std::vector<std::string>{"ok"}));
    EXPECT_TRUE(log.contains("2 scheduled notification entries were not notifications") ||
                log.contains("3 scheduled notification entries were not notifications"));
}

TEST_F(LocalNotificationsTest, EntriesThatAreNoNotificationsStayInTheFileThroughEveryChange) {
    const std::string path = appData + "/LocalNotifications.json";
    testing_support::writeFile(path, R"({"notifications": [{"id": 5}, "text", {"id": "y", "fireDate": "soon"},
                                     {"id": "x", "fireDate": 1e300, "userInfo": {"eventName": "ok"}}]})");
    // These are the texts as toString() gives them, without spaces and with "fireDate" before
    // "id", although the file has them the other way round.
    const std::vector<std::string> unreadable = {R"({"id":5})", R"("text")", R"({"fireDate":"soon","id":"y"})"};
    // Reads the file directly, because the scheduler's own list leaves out the very entries this
    // test is about.
    auto entries = [&] {
        std::vector<std::string> texts;
        util::JSON document;
        document.parse(testing_support::readFile(path));
        for (const util::JSON& e : document.getArray("notifications")) texts.push_back(e.toString());
        return texts;
    };
    auto keeps = [&](const char* after) {
        // This local list hides the fixture's clock of the same name inside the lambda.
        std::vector<std::string> now = entries();
        for (const std::string& u : unreadable)
            EXPECT_NE(std::find(now.begin(), now.end(), u), now.end()) << u << " after " << after;
    };
    lang::Ptr<pf::LocalNotifications> notifications(new pf::LocalNotifications);
    EXPECT_TRUE(notifications->addNotification("fresh", 10, "Fresh"));
    keeps("a schedule");
    EXPECT_EQ(scheduledNames(), (std::vector<std::string>{"fresh", "ok"}));
    now += 20;
    // "fresh" was due after 10 s and 20 have passed, so it alone is taken; "ok" lies at 1e300.
    EXPECT_EQ(pf::NotificationScheduler::get()->takeDue(now).size(), 1u);
    keeps("taking what is due");
    EXPECT_TRUE(pf::LocalNotifications::removeNotification("ok"));
    keeps("a cancel");
    // Gives the cancelling of all something to remove, so the file has to be written once more.
    EXPECT_TRUE(notifications->addNotification("again", 10, "Again"));
    pf::LocalNotifications::removeAllNotifications();
    keeps("cancelling all");
    // An equal count, together with the check before it, means that no readable entry was left and
    // no unreadable one was doubled.
    EXPECT_EQ(entries().size(), unreadable.size());
}

TEST_F(LocalNotificationsTest, ProcessesSchedulingAtOnceKeepEveryOne) {
    std::vector<int> codes = pftest::raceInChildren(16, [](int i) {
        // Each child has its own scheduler and its own id, so no notification replaces another and
        // a loss can only come from one child writing over another's change. A scheduler that
        // saved the list it read at first would lose entries here.
        lang::Ptr<pf::FileNotificationScheduler> scheduler(new pf::FileNotificationScheduler);
        scheduler->scheduledNotifications();  // each has read the file before the others write
        lang::Ptr<pf::LocalNotification> n(new pf::LocalNotification);
        n->id = "n" + std::to_string(i);
        n->fireDate = 2e9 + i;
        return scheduler->schedule(n) ? 0 : 1;
    });
    EXPECT_EQ(codes, std::vector<int>(16, 0));
    // The children's exit codes only tell what each believed; this counts what the file really
    // holds.
    EXPECT_EQ(pf::NotificationScheduler::get()->scheduledNotifications().size(), 16u);
}

TEST_F(LocalNotificationsTest, AFailedScheduleKeepsNothing) {
    lang::Ptr<pf::MemoryNotificationScheduler> scheduler(new pf::MemoryNotificationScheduler);
    scheduler->failSchedule = true;
    pf::NotificationScheduler::set(scheduler);
    lang::Ptr<pf::LocalNotifications> notifications(new pf::LocalNotifications);
    EXPECT_FALSE(notifications->addNotification("a", 1, "A"));
    // A notification enters the kept list only once the scheduler has accepted it.
    EXPECT_TRUE(pf::LocalNotifications::getKeptNotifications().empty());
    // A notification only the application's list knows (another run's) is found there.
    lang::Ptr<pf::LocalNotification> earlier(new pf::LocalNotification);
    earlier->id = "earlier";
    earlier->fireDate = now + 50;
    // Removal goes by this event name, not by the id, which is why the two differ here.
    earlier->userInfo["eventName"] = "b";
    scheduler->notifications.push_back(earlier);
    EXPECT_TRUE(pf::LocalNotifications::removeNotification("b"));
    EXPECT_TRUE(scheduler->notifications.empty());
}

}  // namespace
