#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/io/AppFolders.h"
#include "engine/lang/Log.h"
#include "engine/pf/AlertPresenter.h"
#include "engine/pf/DevicePlatform.h"
#include "engine/pf/GameCenterPresenter.h"
#include "engine/pf/Keyboard.h"
#include "engine/pf/KeychainStore.h"
#include "engine/pf/LocalNotifications.h"
#include "engine/pf/Launcher.h"
#include "engine/pf/LocaleSource.h"
#include "engine/pf/MotionSource.h"
#include "engine/pf/NotificationScheduler.h"
#include "engine/pf/PushRegistration.h"
#include "engine/pf/RemoteNotifications.h"
#include "engine/pf/SimStore.h"
#include "engine/pf/StorePage.h"
#include "engine/pf/UrlOpener.h"
#include "engine/pf/UserDefaults.h"
#include "engine/pf/WallClock.h"
#include "engine/pf/apprater/Apprater.h"
#include "engine/pf/flurry/AnalyticsSink.h"
#include "testing/LogCapture.h"
#include "testing/TempDir.h"

namespace pftest {

// Keeps the log entries written while it lives.
using LogCapture = testing_support::LogCapture;

// Puts every back end back to its default and forgets the process-wide
// state, so that each test starts as a fresh process would.
inline void resetPlatformServices() {
    pf::AlertPresenter::set(nullptr);
    pf::DevicePlatform::set(nullptr);
    pf::GameCenterPresenter::set(nullptr);
    pf::Keyboard::set(nullptr);
    pf::KeychainStore::set(nullptr);
    pf::Launcher::setProgramSchemes(std::nullopt);
    pf::LocaleSource::set(nullptr);
    pf::MotionSource::set(nullptr);
    pf::NotificationScheduler::set(nullptr);
    pf::PushRegistration::set(nullptr);
    pf::SimStore::set(nullptr);
    pf::StorePage::set(nullptr);
    pf::UrlOpener::set(nullptr);
    pf::UserDefaults::set(nullptr);
    flurry::AnalyticsSink::set(nullptr);
    pf::LocalNotifications::resetProcessState();
    pf::RemoteNotifications::resetProcessState();
    apprater::Apprater::resetProcessState();
    pf::WallClock::setSource(nullptr);
}

// Runs body(0) .. body(count - 1) in as many forked processes at once (each
// waits until all are forked, then they race) and returns their exit codes,
// or -1 for one that did not exit. A body returns its exit code.
inline std::vector<int> raceInChildren(int count, const std::function<int(int index)>& body) {
    int gate[2];
    if (::pipe(gate) != 0) return {};
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        pid_t child = ::fork();
        if (child == 0) {
            ::close(gate[1]);
            char c;
            while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
            }
            int code = 99;
            try {
                code = body(i);
            } catch (...) {
            }
            ::_exit(code);
        }
        if (child > 0) children.push_back(child);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // every child's read returns now
    std::vector<int> codes;
    for (pid_t child : children) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return codes;
}

// A test whose app-data, cache and bundle folders are fresh temporary ones
// and whose platform services start from scratch.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        appData = dir.file("appdata");
        cache = dir.file("cache");
        bundle = dir.file("bundle");
        for (const std::string& d : {appData, cache, bundle}) ASSERT_EQ(::mkdir(d.c_str(), 0700), 0) << d;
        io::setAppDataRoot(appData + "/");
        io::setCacheRoot(cache + "/");
        io::setBundleRoot(bundle + "/");
        resetPlatformServices();
    }
    void TearDown() override { resetPlatformServices(); }

    // From now on the wall clock is `now`, which the test moves.
    void useFakeClock(double start = 1.7e9) {
        now = start;
        pf::WallClock::setSource([this] { return now; });
    }

    testing_support::TempDir dir;
    std::string appData, cache, bundle;
    double now = 0;
};

}  // namespace pftest
