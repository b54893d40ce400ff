#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace apprater {

// Decides when to ask the player to rate the game, asks with a three-button
// alert (rate, decline, later), keeps the answer and the counters in the
// settings registry ("tessel" / "Apprater"), reports each answer as the
// analytics event "AppRater" and opens the store's rating page when the
// player agrees. Class-level operations over one process-wide state; main
// thread only. Time is pf::WallClock's.
class Apprater {
public:
    struct Config {
        std::string appId;
        double daysUntilPrompt = 3.0;
        double daysBeforeReminding = 7.0;
        int32_t usesUntilPrompt = 5;
        int32_t usesBeforeReminding = 10;
        int32_t storeUrlOnly = 0;  // non-zero: the rating page only by the store URL
    };
    enum Result { RATE = 0, DECLINE = 1, LATER = 2 };
    enum LaunchResult { SHOWN = 0, NOT_SHOWN = 1 };

    using AnswerCallback = std::function<void(Result)>;
    using LaunchResultCallback = std::function<void(LaunchResult)>;

    class Impl {
    public:
        // Opens the rating page; whether any store variant launched. Tells
        // the launch-result callback as the variant requires.
        static bool launchRating();
        static bool isVersionCheckEnabled() { return true; }
        // The application's short version: the build's, unless set.
        static std::string getAppVersion();
        // The game (or a test) names its own version; "" restores the build's.
        static void setAppVersion(const std::string& version);
    };

    // Counts one try and says whether to prompt now.
    static bool init(const Config& config);
    // Shows the alert with the message and the three titles. shownBecause is
    // reported with the answer, not shown.
    static void prompt(const std::string& message, const std::string& rateTitle, const std::string& declineTitle,
                       const std::string& laterTitle, AnswerCallback answer, const std::string& shownBecause,
                       LaunchResultCallback launchResult);

    static bool isPromptOpen();
    static const Config& getConfig();
    // Forgets the process-wide state (not the registry), as a new process
    // would start. For tests.
    static void resetProcessState();
};

}  // namespace apprater
