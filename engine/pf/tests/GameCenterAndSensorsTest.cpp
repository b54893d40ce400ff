/*
 * Checks the Game Center screens, the camera and the location manager through listeners that
 * record their calls in order. The delegate opens a screen through the installed presenter, tells
 * its listener when the screen appears and disappears, and takes over the category and time scope
 * the player left. Desktop screens close, and camera statuses arrive, in a turn of the main loop,
 * so those tests turn it by hand. The location manager needs no loop: it reports through its
 * parent, which holds the listeners.
 */
#include <gtest/gtest.h>

#include "engine/framework/linux/MainLoop.h"
#include "engine/pf/CameraController.h"
#include "engine/pf/GameCenterDelegate.h"
#include "engine/pf/LocationManager.h"
#include "engine/pf/ScriptedGameCenterPresenter.h"
#include "engine/pf/tests/PlatformTestSupport.h"

namespace {

using pftest::PlatformTest;

// Both callbacks write to one vector, so a test can check their order as well as their number.
struct RecordingGameCenterListener : pf::GameCenterListener {
    void onGameCenterViewWillAppear() override { calls.push_back("appear"); }
    void onGameCenterViewDidDisappear() override { calls.push_back("disappear"); }
    std::vector<std::string> calls;
};

TEST_F(PlatformTest, TheLeaderboardOpensWhereThePlayerLeftIt) {
    EXPECT_TRUE(pf::isGameCenterSupported());
    lang::Ptr<pf::ScriptedGameCenterPresenter> presenter(new pf::ScriptedGameCenterPresenter);
    pf::GameCenterPresenter::set(presenter);
    // Declared before the delegate, which holds only a plain pointer to it, so the listener is
    // destroyed last.
    RecordingGameCenterListener listener;
    lang::Ptr<pf::GameCenterDelegate> delegate(new pf::GameCenterDelegate(&listener));
    EXPECT_EQ(delegate->timeScope(), 2);
    delegate->setCategory("distance");
    delegate->showLeaderboard();
    EXPECT_EQ(presenter->presented.back()->category, "distance");
    EXPECT_EQ(presenter->presented.back()->timeScope, 2);
    // Closing hands back what the player had selected, and the delegate stores it over "distance"
    // and 2.
    presenter->close("speed", 0);
    EXPECT_EQ(delegate->category(), "speed");
    EXPECT_EQ(delegate->timeScope(), 0);
    // Opens again without setting anything, so "speed" and 0 can only come from the previous
    // close.
    delegate->showLeaderboard();
    EXPECT_EQ(presenter->presented.back()->category, "speed");
    EXPECT_EQ(presenter->presented.back()->timeScope, 0);
    presenter->close("speed", 0);
    delegate->showAchievements();
    presenter->close();
    // Three screens were shown, two leaderboards and one achievements screen, and each gives one
    // pair of calls.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"appear", "disappear", "appear", "disappear", "appear",
                                                        "disappear"}));
    EXPECT_EQ(presenter->dismissed, 3);
}

TEST_F(PlatformTest, WithoutListenerOrScreenNothingIsCalled) {
    lang::Ptr<pf::ScriptedGameCenterPresenter> presenter(new pf::ScriptedGameCenterPresenter);
    pf::GameCenterPresenter::set(presenter);
    // A null listener is allowed: the screen opens and closes with nobody told.
    lang::Ptr<pf::GameCenterDelegate> quiet(new pf::GameCenterDelegate(nullptr));
    quiet->showAchievements();
    presenter->close();
    RecordingGameCenterListener listener;
    lang::Ptr<pf::GameCenterDelegate> delegate(new pf::GameCenterDelegate(&listener));
    // From here the presenter yields no screen, so the listener must not hear of one appearing.
    presenter->canCreate = false;
    delegate->showLeaderboard();
    EXPECT_TRUE(listener.calls.empty());
    // The one entry is the achievements screen of the first delegate; the failed leaderboard added
    // none.
    EXPECT_EQ(presenter->presented.size(), 1u);
}

TEST_F(PlatformTest, TheDesktopClosesEachScreenInTheNextTurn) {
    // The loop has to exist before the screen is shown, as the closing runs in one of its turns.
    framework::MainLoop loop;
    loop.useManualClock(1000);
    RecordingGameCenterListener listener;
    lang::Ptr<pf::GameCenterDelegate> delegate(new pf::GameCenterDelegate(&listener));
    delegate->setCategory("c");
    delegate->showLeaderboard();
    // The screen has appeared but is not closed within showLeaderboard() itself; that takes the
    // turn below.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"appear"}));
    loop.turn(false);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"appear", "disappear"}));
    // Closing on the desktop leaves the chosen category as it was.
    EXPECT_EQ(delegate->category(), "c");
}

struct RecordingCameraListener : pf::CameraListener {
    void onCameraFrame(const void*, int, int, int) override { ++frames; }
    void onCameraStatus(int status, const std::string& message) override {
        statuses.push_back(std::to_string(status) + " " + message);
    }
    int frames = 0;
    std::vector<std::string> statuses;
};

TEST_F(PlatformTest, TheCameraReportsThroughTheLoopAndNotAfterClosing) {
    framework::MainLoop loop;
    loop.useManualClock(1000);
    RecordingCameraListener listener;
    lang::Ptr<pf::CameraController> camera(new pf::CameraController(&listener));
    camera->open(nullptr);
    // The return value tells at once whether the size is accepted, while statuses reach the
    // listener only when the loop turns.
    EXPECT_TRUE(camera->setImageResolution("640x480"));
    EXPECT_FALSE(camera->setImageResolution("641x480"));
    loop.turn(false);
    EXPECT_EQ(listener.statuses, (std::vector<std::string>{"2 Camera initialization failed, unable to add input",
                                                           "1 Setting camera resolution failed"}));
    camera->setImageResolution("1920x1080");
    camera->close();  // queued before: dropped
    loop.turn(false);
    // Still the two statuses from before: a turn after close() delivers nothing more.
    EXPECT_EQ(listener.statuses.size(), 2u);
    EXPECT_TRUE(camera->getSupportedImageResolutions().empty());

    EXPECT_EQ(pf::Camera::presetsBySizeText().size(), 5u);
    EXPECT_EQ(pf::Camera::presetsBySizeText().at("960x540"), "PresetiFrame960x540");
    std::vector<pf::CameraController::Device> devices = {{2}, {1}, {1}};
    // Position 0 matches none of the devices, yet gives the first one, unlike position 3 below,
    // which falls back to the last.
    EXPECT_EQ(pf::CameraController::getCameraDeviceWithPosition(devices, 0), 0);
    // Devices 1 and 2 both have this position; the lower index wins.
    EXPECT_EQ(pf::CameraController::getCameraDeviceWithPosition(devices, 1), 1);
    EXPECT_EQ(pf::CameraController::getCameraDeviceWithPosition(devices, 3), 2);  // none there: the last
    // With no devices there is nothing to fall back to, so the index is -1 and callers must check
    // for it before indexing.
    EXPECT_EQ(pf::CameraController::getCameraDeviceWithPosition({}, 1), -1);
    EXPECT_EQ(pf::CameraController::convertDeviceOrientation(4), 4);
    EXPECT_EQ(pf::CameraController::convertInterfaceOrientation(6), 1);
}

TEST_F(PlatformTest, TheLocationManagerKeepsItsStateAndTellsThroughItsParent) {
    pf::LocationManager manager;
    // 1000 lies outside the valid range of latitude and longitude, so a manager without a position
    // cannot be mistaken for one at a real place.
    EXPECT_EQ(manager.currentLocation()->latitude, 1000.0);
    EXPECT_EQ(manager.currentLocation()->longitude, 1000.0);
    EXPECT_EQ(manager.desiredAccuracy(), pf::LocationManager::ACCURACY_HUNDRED_METERS);
    EXPECT_EQ(manager.distanceFilter(), 100);
    // A distance of 0.5 is not stored as given but turns the filter off.
    manager.setDistanceFilter(0.5f);
    EXPECT_EQ(manager.distanceFilter(), pf::LocationManager::DISTANCE_FILTER_NONE);
    // Level 9 has no accuracy of its own and gets the same hundred metres as level 1, which is
    // also the initial setting.
    const std::pair<int, double> accuracies[] = {{0, pf::LocationManager::ACCURACY_KILOMETER},
                                                 {1, pf::LocationManager::ACCURACY_HUNDRED_METERS},
                                                 {2, pf::LocationManager::ACCURACY_BEST},
                                                 {9, pf::LocationManager::ACCURACY_HUNDRED_METERS}};
    for (const auto& [level, accuracy] : accuracies) {
        manager.setAccuracy(level);
        EXPECT_EQ(manager.desiredAccuracy(), accuracy) << level;
    }
    manager.didUpdateToLocation(pf::GeoCoordinate{52.5, 13.4});  // no parent: state only
    EXPECT_EQ(manager.getStatus(), 1);

    struct Listener : pf::LocationListener {
        void onLocationDenied() override { calls.push_back("denied"); }
        void onLocationUpdated(const pf::GeoCoordinate& c) override { calls.push_back("at " + std::to_string(c.latitude)); }
        void onRegionEntered(const pf::Region& r) override { calls.push_back("in " + std::to_string(r.identifier)); }
        std::vector<std::string> calls;
    } listener;
    // The child gets a plain pointer to the parent, and the parent one to the listener. Declaring
    // them in the order listener, parent, child means each is destroyed after its user.
    lang::Ptr<pf::LocationImpl> parent(new pf::LocationImpl);
    parent->listeners.push_back(&listener);
    pf::LocationManager child(5.0f, 2, parent.get());
    EXPECT_EQ(child.distanceFilter(), 5.0);
    // A missing location is still reported, as coordinate 0, hence "at 0.000000" below;
    // std::to_string prints six decimals.
    child.didUpdateToLocation(std::nullopt);
    pf::Region region{7, {1, 2}, 300};
    // The identifier goes from the number 7 to the text "7" and back to a number before the
    // listener sees it.
    child.didEnterRegion(pf::LocationManager::toCLRegion(region));
    // Error code 0 is not passed on to the listener; of the two failures here, only code 1 counts
    // as denied.
    child.didFailWithError(0, "temporary");
    EXPECT_EQ(child.getStatus(), 0);
    child.didFailWithError(1, "denied");
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"at 0.000000", "in 7", "denied"}));
    // The same region given twice counts as two, so identifiers are not used to remove duplicates.
    child.startMonitoringForRegions({region, region});
    EXPECT_EQ(child.numOfMonitoredRegions(), 2);
    child.stopMonitoringAllRegions();
    EXPECT_EQ(child.numOfMonitoredRegions(), 0);
    // A missing region converts to one with radius 0 instead of failing.
    EXPECT_EQ(pf::LocationManager::toRegion(std::nullopt).radius, 0);
    EXPECT_EQ(pf::LocationManager::toCLRegion(region).identifier, "7");
}

}  // namespace
