#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qcs::ads {

class LoopTimer;

// What the ad networks' local stand-ins answer, declared in a JSON file:
// per network ("AdColony", "Vungle", "UnityAds", "MoPub", as ads name them)
// an object of placements (AdColony and Unity Ads zones, MoPub ad units, the
// Vungle app id), each an object with
//   "outcome": "ready" | "fail" | "stuck"  (required)
//   "delay":   seconds of main-loop time until the network answers (0)
//   "rewarded": whether the viewer watches to the end (true)
// "ready" placements load after the delay and play; "fail" ones report no ad
// after it; "stuck" ones load but their play attempt never shows (the
// placement is then hidden without completion). A placement the file does
// not name has no ad, as without a file.
//
// The file is "ad_networks.json" in the app-data folder, read on the first
// question; load() reads another. A file that cannot be read or holds
// anything else (an unknown network, member or outcome, a value of the wrong
// type, a delay below 0 or above a day) is logged with its reason and none
// of it is used: every placement fails. Main thread.
class AdNetworkScript {
public:
    static constexpr const char* FILE_NAME = "ad_networks.json";
    static constexpr double MAX_DELAY_SECONDS = 86400;
    static constexpr size_t MAX_FILE_BYTES = size_t(1) << 20;

    enum class Outcome { Ready, Fail, Stuck };
    struct Placement {
        Outcome outcome = Outcome::Fail;
        double delay = 0;
        bool rewarded = true;
    };
    using Placements = std::map<std::string, Placement>;

    // Replaces the script with the file's (a missing file is an empty
    // script). False with the reason in error when it is refused; the
    // script is then empty.
    static bool load(const std::string& path, std::string* error = nullptr);
    static bool parse(const std::string& text, std::string* error = nullptr);
    // No script, and the default file is read again on the next question;
    // pending answers are dropped (tests).
    static void clear();

    // The network's placement of that name, or null.
    static const Placement* find(const std::string& network, const std::string& placement);
    // Every placement of the network.
    static const Placements& placements(const std::string& network);

    // Runs task after seconds of main-loop time (on the next turn for 0);
    // clear() drops it.
    static void after(double seconds, std::function<void()> task);
};

}  // namespace qcs::ads
