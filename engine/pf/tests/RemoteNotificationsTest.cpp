/*
 * Exercises the process-wide hub for pushed messages: what a listener hears and in which order,
 * how dispatching, adding and removing behave across threads, which injected payloads are let
 * through, and how a device token or a launch payload arrives. Listeners are added through an
 * instance, but dispatch, injection and removal are static, so the fixture resets the shared state
 * around each test. The hub is given raw pointers, so a listener has to be taken out before it is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/framework/linux/Host.h"
#include "engine/framework/linux/HostOptions.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/pf/RemoteNotifications.h"
#include "engine/pf/ScriptedPushRegistration.h"
#include "engine/pf/linux/TokenFilePushRegistration.h"
#include "engine/pf/tests/PlatformTestSupport.h"

namespace {

using pftest::PlatformTest;

// Puts both kinds of call into one list, with the kind as a prefix, so that a comparison checks
// the order between tokens and payloads as well as their text.
class RecordingListener : public pf::RemoteNotificationsListener {
public:
    void onRemoteNotificationReceived(const std::string& payload) override { calls.push_back("payload " + payload); }
    void onDeviceTokenReceived(const std::string& token) override { calls.push_back("token " + token); }
    std::vector<std::string> calls;
};

// Only the newest payload is replayed: {"n":2} has taken the place of {"n":1}, so the late
// listener never hears the first one. The early listener was there before anything arrived and
// gets all three calls in dispatch order.
TEST_F(PlatformTest, ALateListenerGetsTheTokenThenTheLastPayload) {
    lang::Ptr<pf::RemoteNotifications> remote(new pf::RemoteNotifications);
    RecordingListener early, late;
    remote->addListener(&early);
    pf::RemoteNotifications::dispatchNotification("{\"n\":1}");
    pf::RemoteNotifications::dispatchDeviceToken("AB01");
    pf::RemoteNotifications::dispatchNotification("{\"n\":2}");
    remote->addListener(&late);
    EXPECT_EQ(early.calls, (std::vector<std::string>{"payload {\"n\":1}", "token AB01", "payload {\"n\":2}"}));
    EXPECT_EQ(late.calls, (std::vector<std::string>{"token AB01", "payload {\"n\":2}"}));
    remote->addListener(nullptr);  // ignored
    pf::RemoteNotifications::removeListener(&early);
    pf::RemoteNotifications::removeListener(&late);
}

// Registrations are not merged, so one dispatch calls the listener once per addListener. A single
// removeListener takes out both entries: after it, "U" leaves the count at 2.
TEST_F(PlatformTest, AListenerAddedTwiceHearsTwiceUntilRemoved) {
    lang::Ptr<pf::RemoteNotifications> remote(new pf::RemoteNotifications);
    RecordingListener l;
    remote->addListener(&l);
    remote->addListener(&l);
    pf::RemoteNotifications::dispatchDeviceToken("T");
    EXPECT_EQ(l.calls, (std::vector<std::string>{"token T", "token T"}));
    pf::RemoteNotifications::removeListener(&l);
    pf::RemoteNotifications::dispatchDeviceToken("U");
    EXPECT_EQ(l.calls.size(), 2u);
}

TEST_F(PlatformTest, ListenersAreCalledOutsideTheLockAndMayAddOrRemoveListeners) {
    lang::Ptr<pf::RemoteNotifications> remote(new pf::RemoteNotifications);
    RecordingListener added;
    struct Busy : pf::RemoteNotificationsListener {
        pf::RemoteNotifications* remote;
        pf::RemoteNotificationsListener* other;
        int calls = 0;
        void onRemoteNotificationReceived(const std::string&) override {
            ++calls;
            // Another thread registering while this one is told: it must not wait for us.
            std::thread t([this] { remote->addListener(other); });
            // If dispatch held the lock that addListener needs while it calls listeners, this join
            // would never return and the test would hang.
            t.join();
            // A listener may remove itself from inside its own call. This removal must not wait
            // for the running dispatch to end, as a removal from another thread does, or it would
            // wait for itself.
            pf::RemoteNotifications::removeListener(this);
        }
        void onDeviceTokenReceived(const std::string&) override {}
    } busy;
    busy.remote = remote.get();
    busy.other = &added;
    remote->addListener(&busy);
    pf::RemoteNotifications::dispatchNotification("{}");
    pf::RemoteNotifications::dispatchNotification("{\"again\":1}");
    // The first dispatch took busy out, so the second one does not reach it and the count stays at
    // 1.
    EXPECT_EQ(busy.calls, 1);
    // The second listener got the first payload at its registration... and the second by dispatch.
    EXPECT_EQ(added.calls.back(), "payload {\"again\":1}");
    pf::RemoteNotifications::removeListener(&added);
}

// The listener may be destroyed as soon as removeListener returns, so a removal has to wait for a
// call that is still running on another thread.
TEST_F(PlatformTest, RemovingWaitsForADispatchOnAnotherThread) {
    lang::Ptr<pf::RemoteNotifications> remote(new pf::RemoteNotifications);
    struct Slow final : pf::RemoteNotificationsListener {
        // Both flags are written on the dispatching thread and read on the test's thread, hence
        // atomic.
        std::atomic<bool> inside{false}, done{false};
        void onRemoteNotificationReceived(const std::string&) override {
            inside = true;
            // Keeps the call open long enough for the removal to start in the middle of it. A
            // removal that did not wait would come back with done still false.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            done = true;
        }
        void onDeviceTokenReceived(const std::string&) override {}
    };
    auto* slow = new Slow;
    remote->addListener(slow);
    std::thread dispatcher([] { pf::RemoteNotifications::dispatchNotification("{}"); });
    while (!slow->inside) std::this_thread::yield();
    pf::RemoteNotifications::removeListener(slow);
    EXPECT_TRUE(slow->done);  // so the owner may now destroy it
    // The dispatching thread has not been joined yet, so this relies on dispatch leaving the
    // listener alone once removeListener has returned.
    delete slow;
    dispatcher.join();
}

TEST_F(PlatformTest, InjectedPayloadsMustBeSmallJSONObjects) {
    lang::Ptr<pf::RemoteNotifications> remote(new pf::RemoteNotifications);
    RecordingListener l;
    remote->addListener(&l);
    pftest::LogCapture log;
    // The accepted payload is delivered in compact form, without the spaces around its tokens, as
    // the comparison below shows.
    EXPECT_TRUE(pf::RemoteNotifications::injectPayload("{ \"aps\" : { \"alert\" : \"hi\" } }"));
    EXPECT_FALSE(pf::RemoteNotifications::injectPayload("[1,2]"));
    EXPECT_FALSE(pf::RemoteNotifications::injectPayload("{\"cut\": "));
    // This is valid JSON, so its length of 20002 bytes is the only ground for refusing it.
    EXPECT_FALSE(pf::RemoteNotifications::injectPayload(std::string(20000, ' ') + "{}"));
    EXPECT_EQ(l.calls, (std::vector<std::string>{"payload {\"aps\":{\"alert\":\"hi\"}}"}));
    EXPECT_TRUE(log.contains("not a JSON object"));
    pf::RemoteNotifications::removeListener(&l);
}

TEST_F(PlatformTest, TheDesktopTokenIsStableAcrossRunsAndArrivesInTheNextTurn) {
    framework::MainLoop loop;
    loop.useManualClock(1000);
    lang::Ptr<pf::RemoteNotifications> remote(new pf::RemoteNotifications);
    RecordingListener l;
    remote->addListener(&l);
    pf::RemoteNotifications::setEnabled(true);
    // Enabling does not call the listener from inside setEnabled; the token comes with the loop
    // turn that follows.
    EXPECT_TRUE(l.calls.empty());
    loop.turn(false);
    ASSERT_EQ(l.calls.size(), 1u);
    // Drops the six characters of "token " that the recording listener put in front.
    std::string token = l.calls[0].substr(6);
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // Another run, another registration object: the same token.
    pf::TokenFilePushRegistration again;
    EXPECT_EQ(again.token(), token);
    pf::RemoteNotifications::removeListener(&l);
}

TEST_F(PlatformTest, EnablingGoesToTheRegistration) {
    lang::Ptr<pf::ScriptedPushRegistration> registration(new pf::ScriptedPushRegistration);
    pf::PushRegistration::set(registration);
    pf::RemoteNotifications::setEnabled(true);
    pf::RemoteNotifications::setEnabled(false);
    EXPECT_EQ(registration->calls, (std::vector<std::string>{"register", "unregister"}));
}

TEST_F(PlatformTest, TheHostOptionRemotePayloadActsAsALaunchingPush) {
    testing_support::writeFile(dir.file("push.json"), "{\"aps\": {\"alert\": \"launch\"}}");
    framework::HostOptions options = framework::HostOptions::parse(
        std::vector<std::string>{"--manual-clock", "1000", "--remote-payload", dir.file("push.json")});
    framework::Host host(options, framework::Game{});
    lang::Ptr<pf::RemoteNotifications> first(new pf::RemoteNotifications);
    lang::Ptr<pf::RemoteNotifications> second(new pf::RemoteNotifications);  // injects nothing more
    RecordingListener service;
    // Nothing is dispatched after this registration, so the payload can only come from the replay
    // of the last one.
    first->addListener(&service);
    EXPECT_EQ(service.calls, (std::vector<std::string>{"payload {\"aps\":{\"alert\":\"launch\"}}"}));
    pf::RemoteNotifications::removeListener(&service);
}

}  // namespace
