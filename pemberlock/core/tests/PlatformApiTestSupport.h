#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/pf/WallClock.h"
#include "engine/pf/tests/PlatformTestSupport.h"
#include "pemberlock/core/GameLua.h"
#include "pemberlock/core/tests/GameTestSupport.h"

namespace gametest {

// Sets (or clears, with null) an environment variable while it lives.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvVar() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Sets the process's time zone while it lives (a POSIX rule, so no zone
// database is needed) and puts the earlier one back.
class FixedTimeZone {
public:
    explicit FixedTimeZone(const char* rule) : m_tz(std::in_place, "TZ", rule) { ::tzset(); }
    ~FixedTimeZone() {
        m_tz.reset();
        ::tzset();
    }

private:
    std::optional<EnvVar> m_tz;
};

// A game over fresh folders and fresh platform services, in central European
// time, with a wall clock the test sets.
class PlatformApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        pftest::resetPlatformServices();
        pf::WallClock::setSource([this] { return now; });
    }
    void TearDown() override {
        game.reset();
        pftest::resetPlatformServices();
    }
    // Starts the game with extra game logic after the start scripts.
    void start(const std::string& extraGameLogic = std::string()) {
        folders.addStartScripts(extraGameLogic);
        game = std::make_unique<Game>();
    }

    FixedTimeZone zone{"CET-1CEST,M3.5.0,M10.5.0/3"};
    double now = 1373883630.0;  // 15 July 2013, 10:20:30 UTC
    GameFolders folders;
    std::unique_ptr<Game> game;
};

}  // namespace gametest
